#pragma once
// The terminal window: the serial terminal's screen drawn in a fixed-pitch font on navy,
// keys typed there sent to the line, and the "Stop Execution (F1)" button. It is created
// at start-up with the port closed and owns the port: destroying the window closes it.
// While the target runs in serial terminal mode the run control shows it modally; its
// timer asks every 200 ms whether the target stopped, and F1, the button or the close box
// stop the run through the session's user break.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string_view>

#include "base/session_state.h"
#include "session/terminal/serial_terminal.h"

class QPushButton;

namespace varnok::ui {

// The screen of a serial terminal, painted cell by cell.
class TerminalView final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalView(const TerminalScreen& screen, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Repaints when the screen changed since the last paint; the cursor blinks on its own.
    void screen_changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TerminalScreen& screen_;
    QTimer blink_;
    bool cursor_on_ = true;
    std::uint64_t painted_revision_ = ~std::uint64_t{0};
};

class TerminalWindow final : public QDialog {
    Q_OBJECT
public:
    using StatusLine = std::function<void(std::string_view)>;
    // `status` receives the port's error lines ("COM Error (...).").
    TerminalWindow(SessionState& state, SerialPortProvider& provider, const SharedSettings* registry,
                   StatusLine status = {}, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    SerialTerminal& terminal() { return terminal_; }
    TerminalView* view() const { return view_; }
    QPushButton* stop_button() const { return stop_; }

    // Shows the window modally until `poll` answers true or the user stops the run; true
    // once it was shown.
    bool run_until_stopped(const std::function<bool()>& poll);
    // What arrived on the line goes to the screen (the window's receive timer calls it).
    void receive();
    // The user's stop: the session's user break, and the window closes.
    void stop_execution();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape belongs to the target's program, not to the dialog.
    void reject() override {}

private:
    void send(std::string_view bytes);
    void tick();

    SessionState& state_;
    StatusLine status_;
    SerialTerminal terminal_;
    TerminalView* view_;
    QWidget* bottom_;
    QPushButton* stop_;
    QTimer halt_timer_;
    QTimer receive_timer_;
    std::function<bool()> poll_;
};

}  // namespace varnok::ui
