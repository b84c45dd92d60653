#pragma once
// The status window: the list of status lines, the command box with its history and the
// state panel, all over the command loop's model (this widget shows, the loop decides).
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include "session/command/command_loop.h"
#include "shell/ini_access.h"
#include "shell/ui/status_list.h"
#include "windows/color_roles.h"

namespace varnok::ui {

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

} // namespace varnok::ui
