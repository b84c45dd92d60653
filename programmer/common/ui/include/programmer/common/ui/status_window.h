#pragma once
// The programmers' status window (" Status Window"): every status line of the engine, the
// packet layer and the windows, echoed commands in the command colour, and the state panel
// that reads "Ready" or "Executing command (ESC to Abort)...". It has no command box: Esc
// typed here while a command runs asks the command to stop; other keys go to the pick list.
#include <QLabel>
#include <QListView>
#include <QWidget>
#include <functional>

#include "base/status_output.h"
#include "shell/ui/status_list.h"

namespace varnok::programmer::ui {

class ProgrammerStatusWindow final : public QWidget, public StatusSink {
    Q_OBJECT
public:
    ProgrammerStatusWindow(StatusOutput& status, QWidget* parent = nullptr);

    // set_status_state.
    void set_status_state(std::string_view text);
    // The panel's text and colour as they are (the script build's result).
    void set_panel(std::string_view text, const QColor& colour);

    // A key typed in this window or handed on by another (Edit1KeyPress): while a command
    // runs Esc asks it to stop; otherwise the key goes on through forward_key.
    void key_typed(char c);

    // ---- StatusSink ----
    void line_added(std::string_view text, bool open) override;
    void last_line_changed(std::string_view text, bool open) override;
    void beep() override;
    // How often the status text rang the bell.
    int beeps() const { return beeps_; }

    QListView* list() const { return list_; }
    QLabel* state_panel() const { return panel_; }
    varnok::ui::StatusLineModel* lines() const { return model_; }

    // Whether a command runs (Esc then asks it to stop), and where other typed keys go.
    std::function<bool()> command_running;
    std::function<void(char)> forward_key;

    QColor command_colour{0, 0, 128};
    QColor response_colour{0, 0, 0};
    QColor selected_text_colour{0, 0, 0};

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle_key(QKeyEvent* event);
    void update_line_width();

    StatusOutput& status_;
    varnok::ui::StatusLineModel* model_;
    QListView* list_;
    QLabel* panel_;
    int beeps_ = 0;
};

} // namespace varnok::programmer::ui
