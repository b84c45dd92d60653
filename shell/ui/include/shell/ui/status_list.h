#pragma once
// What every program's status window is made of: the rows over the status store, the
// painter of an echoed command in its own colour, the placement of a window from its layout
// record, and the character a key types.
#include <QAbstractListModel>
#include <QFont>
#include <QKeyEvent>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "base/status_output.h"
#include "shell/ini_access.h"

namespace varnok::ui {

// One row per status line, padded to the list's width.
class StatusLineModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit StatusLineModel(StatusOutput& status, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void line_added();
    // `added` lines appended to the store since the rows last followed it (the oldest ones
    // may have gone to make room), in one change.
    void lines_added(int added);
    void last_line_changed();
    void set_line_width(std::size_t width);
    std::size_t line_width() const { return line_width_; }

private:
    StatusOutput& status_;
    int rows_ = 0;
    std::size_t line_width_ = 0;
};

// Draws a status row in the response colour, and an echoed command from its colour marker
// on in the command colour. The colours are read at every paint.
class StatusRowDelegate final : public QStyledItemDelegate {
public:
    StatusRowDelegate(const QColor& command, const QColor& response, const QColor& selected_text,
                      QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QColor& command_;
    const QColor& response_;
    const QColor& selected_text_;
};

// The fixed-pitch font of the list windows (status lines, code, memory): its pitch is made a
// whole number of pixels, so that text drawn in one piece ends where columns counted in
// characters say it does.
QFont window_list_font();
// The pixels from one character of a fixed-pitch line to the next, as it is drawn.
int char_pitch(const QFont& font);

// The rows of `model` as wide as `list` shows them (one character kept spare).
void fit_line_width(StatusLineModel& model, const QListView& list);

// Placement of a top-level window from a layout record (state, position, size, visibility)
// and back.
void apply_layout(QWidget& window, const WindowLayout& layout);
WindowLayout capture_layout(const QWidget& window);

// A character typed in a window other than the command box, as the command loop wants it
// (0 when the key types nothing).
char typed_char(const QKeyEvent& event);

} // namespace varnok::ui
