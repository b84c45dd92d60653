#include "platform/ui/deferred_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <functional>
#include <memory>
#include <optional>

namespace varnok::ui {
namespace {

std::atomic<int> read_count{0};

// Hands every question to the icon the style gives, made at the first question. The calls
// arrive at the engine's level (device pixels), so each goes to the made icon at a device
// pixel ratio of 1, where QIcon passes it to its engine unchanged.
class DeferredIconEngine final : public QIconEngine {
public:
    using Make = std::function<QIcon()>;
    explicit DeferredIconEngine(std::shared_ptr<const Make> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // As the pixmap engine paints: its pixmap for the rectangle's device pixels, drawn
        // into the rectangle (QIcon::paint would align the rectangle a second time).
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap engine's pixmap is its best match scaled to fit, as actualSize() is.
        return icon().pixmap(size, 1.0, mode, state).size();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // QIcon asks its engine for (size / scale) * scale: the same device pixels when they
        // came from a size times the scale, as QIcon's own requests do.
        const QSize logical = scale > 1.0 ? size / scale : size;
        if (scale > 1.0 && logical * scale == size) return icon().pixmap(logical, scale, mode, state);
        return icon().pixmap(size, 1.0, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& file, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        icon().addFile(file, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(make_);
        copy->icon_ = icon_;
        return copy;
    }

private:
    QIcon& icon() {
        if (!icon_) {
            icon_ = (*make_)();
            ++read_count;
        }
        return *icon_;
    }

    std::shared_ptr<const Make> make_;
    std::optional<QIcon> icon_;
};

}  // namespace

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // What the style reads later is what it was given now: the option (its direction) and the
    // widget while it lives.
    const QStyleOption kept = option ? *option : QStyleOption();
    const bool had_option = option != nullptr;
    const QPointer<const QWidget> from(widget);
    const QPointer<QStyle> base(baseStyle());
    auto make = std::make_shared<const DeferredIconEngine::Make>([=] {
        if (!base) return QIcon();
        return base->standardIcon(icon, had_option ? &kept : nullptr, from.data());
    });
    return QIcon(new DeferredIconEngine(std::move(make)));
}

int DeferredIconStyle::icons_read() { return read_count.load(); }

void defer_toolbar_extension_icons() {
    QStyle* current = QApplication::style();
    if (!current || dynamic_cast<DeferredIconStyle*>(current)) return;
    QStyle* again = QStyleFactory::create(current->name());
    if (!again) return;
    QApplication::setStyle(new DeferredIconStyle(again));
}

}  // namespace varnok::ui
