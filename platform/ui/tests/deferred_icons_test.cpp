/*
 * Checks that putting off the toolbar extension icons changes when they are read and nothing that
 * is seen. The style is installed once on the application that the tests share, and the count of
 * icons read runs on through the whole process, so tests compare it with a value taken at their
 * start. Drawing is checked by asking the deferring style and the style it wraps for the same icon
 * and comparing the pixels.
 */
#include "platform/ui/deferred_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include "testing/ui/test_application.h"

namespace varnok::ui {
namespace {

QApplication& app() { return test::test_application("deferred_icons_test"); }

// Can be called from every test in any order: once the style is in place, installing it again does
// nothing. The application owns the style returned.
DeferredIconStyle& deferred_style() {
    app();
    defer_toolbar_extension_icons();
    auto* style = dynamic_cast<DeferredIconStyle*>(QApplication::style());
    EXPECT_NE(style, nullptr);
    return *style;
}

QImage painted(const QIcon& icon, const QRect& rect, QIcon::Mode mode, QIcon::State state, qreal ratio) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    // At a ratio of 2 the 96 pixels span 48 units, enough for the largest rectangle used below,
    // which ends at 1 + 45 = 46. The ratio has to be set before the painter starts, as it fixes
    // the painter's scale.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, which would make equal drawings compare as different.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, rect, Qt::AlignCenter, mode, state);
    return image;
}

TEST(DeferredIcons, TheApplicationKeepsItsKindOfStyleAndItsPalette) {
    app();
    // Name and palette are noted before the style is asked for, since installing it is what might
    // change them.
    const QString name = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    DeferredIconStyle& style = deferred_style();
    ASSERT_NE(style.baseStyle(), nullptr);
    EXPECT_EQ(style.baseStyle()->name(), name);
    EXPECT_EQ(QApplication::palette(), palette);
    // Asking again wraps nothing twice.
    defer_toolbar_extension_icons();
    EXPECT_EQ(QApplication::style(), &style);
}

TEST(DeferredIcons, AToolBarReadsItsExtensionIconOnlyWhenItRunsOutOfRoom) {
    deferred_style();
    const int before = DeferredIconStyle::icons_read();
    QMainWindow window;
    QToolBar* bar = window.addToolBar("Tools");
    for (int i = 0; i < 12; ++i) bar->addAction(QStringLiteral("Action %1").arg(i));
    window.resize(1600, 300);
    window.show();
    // Grabbing draws the toolbar at once, without waiting for a paint event; the hidden button is
    // left out, so its icon stays unread.
    bar->grab();
    auto* extension = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(extension, nullptr);
    EXPECT_FALSE(extension->isVisible());
    EXPECT_EQ(DeferredIconStyle::icons_read(), before) << "a toolbar with room drew its extension icon";
    window.resize(120, 300);
    // The button appears only when the toolbar has been laid out again at the new width, which
    // takes a round of events.
    QApplication::processEvents();
    ASSERT_TRUE(extension->isVisible());
    bar->grab();
    // The engine keeps the icon after its first question, so the count goes up by one however
    // often the button is drawn.
    EXPECT_EQ(DeferredIconStyle::icons_read(), before + 1);
}

TEST(DeferredIcons, DrawsAndMeasuresAsTheWrappedStylesOwnIcon) {
    DeferredIconStyle& style = deferred_style();
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            // The direction has to outlive the call: the deferred icon passes a copy of this
            // option on when it is first read, and the arrow may depend on it.
            option.direction = direction;
            const QIcon deferred = style.standardIcon(which, &option);
            const QIcon own = style.baseStyle()->standardIcon(which, &option);
            SCOPED_TRACE(testing::Message() << "icon " << which << " direction " << direction);
            // This question already makes the deferred icon read the real one, so everything after
            // it compares icons that are loaded.
            EXPECT_EQ(deferred.isNull(), own.isNull());
            EXPECT_FALSE(own.isNull());
            for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                EXPECT_EQ(deferred.availableSizes(QIcon::Normal, state), own.availableSizes(QIcon::Normal, state));
                for (const QIcon::Mode mode : modes) {
                    for (const int side : {6, 8, 12, 16, 24, 32, 40}) {
                        const QSize size(side, side);
                        SCOPED_TRACE(testing::Message() << "mode " << mode << " state " << state << " side " << side);
                        EXPECT_EQ(deferred.actualSize(size, mode, state), own.actualSize(size, mode, state));
                        // Broken ratios test the rounding: a side of 6 at 1.25 is 7.5, so 8 device
                        // pixels are asked for; the engine divides back to 6, finds that 6 times
                        // 1.25 rounds to 8 again, and passes on the size and ratio first meant.
                        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
                            const QPixmap a = deferred.pixmap(size, ratio, mode, state);
                            const QPixmap b = own.pixmap(size, ratio, mode, state);
                            EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio()) << "ratio " << ratio;
                            EXPECT_EQ(a.toImage(), b.toImage()) << "ratio " << ratio;
                        }
                        // Wider and taller than the icon, on plain and doubled pixels.
                        for (const QRect rect : {QRect(3, 2, side, side + 3), QRect(1, 4, side + 5, side)})
                            for (const qreal ratio : {1.0, 2.0})
                                EXPECT_EQ(painted(deferred, rect, mode, state, ratio), painted(own, rect, mode, state, ratio))
                                    << "ratio " << ratio;
                    }
                }
            }
        }
    }
}

TEST(DeferredIcons, OtherIconsComeFromTheWrappedStyleAsTheyAre) {
    DeferredIconStyle& style = deferred_style();
    const int before = DeferredIconStyle::icons_read();
    for (const auto which : {QStyle::SP_DialogOkButton, QStyle::SP_ArrowUp, QStyle::SP_TitleBarCloseButton}) {
        const QIcon through = style.standardIcon(which);
        const QIcon own = style.baseStyle()->standardIcon(which);
        EXPECT_EQ(through.pixmap(16).toImage(), own.pixmap(16).toImage()) << which;
    }
    // These icons are handed through without a deferring engine, so even drawing them leaves the
    // count alone.
    EXPECT_EQ(DeferredIconStyle::icons_read(), before);
}

}  // namespace
}  // namespace varnok::ui
