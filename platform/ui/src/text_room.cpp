/*
 * Works out sizes from the current style, font and screen, then sets them on the widgets. Reading
 * a field's room and setting its width take the same things into account: the style's frame, the
 * text margins and the line edit's own side margin. Lists and windows are instead measured by
 * their size hints and capped by the screen. Results hold for the font and style of the moment, so
 * a later change needs a new call.
 */
#include "platform/ui/text_room.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <QStyle>
#include <QStyleOption>

namespace varnok::ui {
namespace {

// QLineEdit's own margin on either side of its text.
constexpr int kSideMargin = 2;

// Rebuilds the style option by hand, as QLineEdit's own initStyleOption is protected.
QStyleOptionFrame frame_option(const QLineEdit& field) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    return option;
}

}  // namespace

int field_text_room(const QLineEdit& field) {
    const QStyleOptionFrame option = frame_option(field);
    const QRect room = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    return room.width() - margins.left() - margins.right() - 2 * kSideMargin;
}

void fit_field_to(QLineEdit& field, const QString& widest) {
    const QStyleOptionFrame option = frame_option(field);
    const QMargins margins = field.textMargins();
    // The frame on either side is what the contents rectangle leaves out of the field.
    const QRect whole(0, 0, 100, 30);
    QStyleOptionFrame sized = option;
    // The field may not be laid out yet, so the frame is measured on a made-up rectangle: if 94 of
    // its 100 pixels are left for contents, the frame is 6, and a text of 50 without margins needs
    // 50 + 4 + 6 = 60.
    sized.rect = whole;
    const QRect inner = field.style()->subElementRect(QStyle::SE_LineEditContents, &sized, &field);
    const int frame = whole.width() - inner.width();
    const int width = field.fontMetrics().horizontalAdvance(widest) + 2 * kSideMargin + margins.left() +
                      margins.right() + frame;
    // Only ever raises the minimum, so several texts can be fitted in turn and the widest wins.
    field.setMinimumWidth(std::max(field.minimumWidth(), width));
}

void fit_field_to_chars(QLineEdit& field, int count, QStringView alphabet) {
    // Starting from a blank means an empty alphabet still gives a usable width.
    QChar widest = QLatin1Char(' ');
    for (const QChar c : alphabet)
        if (field.fontMetrics().horizontalAdvance(c) > field.fontMetrics().horizontalAdvance(widest)) widest = c;
    fit_field_to(field, QString(count, widest));
}

void fit_list_to_rows(QAbstractItemView& list) {
    // The vertical bar takes its width from the rows once the list is long enough to scroll.
    const int wanted = list.sizeHintForColumn(0) + list.verticalScrollBar()->sizeHint().width() + 2 * list.frameWidth();
    const QScreen* screen = list.screen() ? list.screen() : QGuiApplication::primaryScreen();
    // Nine tenths leaves room for the window around the list: 1728 of a 1920 pixel screen.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : 920;
    list.setMinimumWidth(std::min(wanted, room));
}

void fit_window_to_contents(QWidget& window, bool grow_only) {
    // Pending layout changes must be applied first, or the hints below could be out of date.
    if (QLayout* layout = window.layout()) layout->activate();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    const int width = std::min(std::max(window.sizeHint().width(), window.minimumSizeHint().width()), room.width());
    int height = std::max(window.sizeHint().height(), window.minimumSizeHint().height());
    // Wrapped text gets taller as it gets narrower, so the height is asked for only once the width
    // is settled.
    if (window.hasHeightForWidth()) height = std::max(height, window.heightForWidth(width));
    const QSize wanted(width, std::min(height, room.height()));
    // expandedTo takes the larger of each side, so with grow_only neither width nor height
    // shrinks.
    window.resize(grow_only ? window.size().expandedTo(wanted) : wanted);
}

}  // namespace varnok::ui
