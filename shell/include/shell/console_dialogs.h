#pragma once
// Dialogs and keyboard for a program that runs without a display: a modal dialog there
// would wait for ever, so every question is answered the safe way (Cancel, No) and every
// message box is written to the error stream instead; key presses come from stdin.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "shell/dialogs.h"
#include "base/session_state.h"

namespace varnok::ui {

class ConsoleDialogs final : public Dialogs {
public:
    // `before_writing` runs before each message (the console lines held before it go out
    // first).
    explicit ConsoleDialogs(std::ostream& err, std::function<void()> before_writing = {});
    std::optional<std::string> choose_file(const FileDialogRequest& request) override;
    void message_box(std::string_view caption, std::string_view text) override;
    int ask_three_buttons(std::string_view caption, std::string_view message,
                          std::string_view button1, std::string_view button2,
                          std::string_view button3) override;
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter,
                                                    const std::string& directory) override;

private:
    std::ostream& err();
    std::ostream& err_;
    std::function<void()> before_writing_;
    PlainLogfileDialogs plain_;
};

// Key presses read from a file descriptor (stdin) without blocking. End of input or a
// read error stops it for good; it never blocks the program. `on_end` hears once that no
// key will come any more.
class FdKeyboard final : public Keyboard {
public:
    explicit FdKeyboard(int fd = 0, std::function<void()> on_end = {}) : fd_(fd), on_end_(std::move(on_end)) {}
    std::optional<char> poll_key() override;
    bool ended() const override { return closed_; }

private:
    void close();
    int fd_;
    std::function<void()> on_end_;
    bool closed_ = false;
};

// While it lives, the terminal on `fd` hands over each key as it is typed (no line editing,
// no echo; Ctrl+C still sends its signal), so ESC reaches a running command at once instead
// of with the next Enter. The terminal's former mode comes back when it ends, when the
// program exits, and on SIGINT, SIGTERM, SIGHUP and SIGQUIT (whose former action then runs).
// Not a terminal: nothing changes. One at a time in a program.
class TerminalKeyMode {
public:
    explicit TerminalKeyMode(int fd = 0);
    ~TerminalKeyMode();
    TerminalKeyMode(const TerminalKeyMode&) = delete;
    TerminalKeyMode& operator=(const TerminalKeyMode&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

} // namespace varnok::ui
