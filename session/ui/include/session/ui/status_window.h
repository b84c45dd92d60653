#pragma once
// The status window: the list of status lines, the command box with its history and the
// state panel, all over the command loop's model (this widget shows, the loop decides).
#include <QAbstractListModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include "session/command/command_loop.h"
#include "session/settings/ini_access.h"
#include "session/ui/color_roles.h"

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

class CommandBox final : public QLineEdit {
    Q_OBJECT
public:
    CommandBox(CommandLoop& loop, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CommandLoop& loop_;
};

// Status lines can come by the thousand in a second (a download's progress, a long DUMP):
// the rows follow the store at most once a frame, and not at all while nobody can see them
// (a run without a display), until someone looks (the accessors, a grab).
class StatusWindow final : public QWidget, public CommandView, public StatusSink {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    StatusWindow(CommandLoop& loop, QWidget* parent = nullptr);

    // CommandView
    void state_text_changed(std::string_view text) override;
    void command_box_changed(std::string_view text) override;
    void show_status_window() override;
    // StatusSink
    void line_added(std::string_view text, bool open) override;
    void last_line_changed(std::string_view text, bool open) override;
    void beep() override;

    // The rows and the list, brought up to date with the store first.
    QListView* list() {
        follow_store();
        return list_;
    }
    CommandBox* command_box() const { return box_; }
    QLabel* state_panel() const { return panel_; }
    StatusLineModel* lines() {
        follow_store();
        return model_;
    }
    // The rows take in what the store got since they last did, and the list shows its end.
    void follow_store();
    // False where nothing is ever shown (the offscreen platform): no repaint is scheduled.
    bool paints() const { return paints_; }
    void set_paints(bool on) { paints_ = on; }
    // Rows the list has taken in so far (without bringing it up to date).
    int shown_rows() const { return model_->rowCount(); }

    QColor command_colour{0, 0, 128};
    QColor response_colour{0, 0, 0};
    QColor selected_text_colour{0, 0, 0};
    // The colours of the roles of status_window_color_roles() on the list, the command box
    // and the state panel.
    void apply_colors(const ColorRoleSet& roles);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void update_line_width();
    void schedule();

    CommandLoop& loop_;
    StatusLineModel* model_;
    QListView* list_;
    CommandBox* box_;
    QLabel* panel_;
    QTimer frame_;
    int pending_lines_ = 0;
    bool pending_last_ = false;
    bool paints_ = true;
};

// Placement of a top-level window from a layout record (state, position, size, visibility)
// and back.
void apply_layout(QWidget& window, const WindowLayout& layout);
WindowLayout capture_layout(const QWidget& window);

// A character typed in a window other than the command box, as the command loop wants it
// (0 when the key types nothing).
char typed_char(const QKeyEvent& event);

} // namespace varnok::ui
