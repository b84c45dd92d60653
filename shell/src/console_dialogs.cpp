/*
 * Answers dialog requests on a run without a display, and reads single keys from a descriptor.
 * Questions come back cancelled with a line on the error stream, while output file names go to
 * plain_ for completion. TerminalKeyMode switches a terminal to unbuffered, unechoed input for its
 * lifetime and shares saved_terminal with a signal handler and an exit handler, so the former mode
 * comes back on those paths too. FdKeyboard polls its descriptor without waiting.
 */
#include "shell/console_dialogs.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ostream>

namespace varnok::ui {

ConsoleDialogs::ConsoleDialogs(std::ostream& err, std::function<void()> before_writing)
    : err_(err), before_writing_(std::move(before_writing)) {}

// Runs before_writing_ ahead of the text of each message, so whatever it writes or finishes comes
// first; an empty function is skipped.
std::ostream& ConsoleDialogs::err() {
    if (before_writing_) before_writing_();
    return err_;
}

std::optional<std::string> ConsoleDialogs::choose_file(const FileDialogRequest& request) {
    err() << request.title << ": no file dialog without a display - cancelled." << std::endl;
    return std::nullopt;
}

void ConsoleDialogs::message_box(std::string_view caption, std::string_view text) {
    err() << caption << ": " << text << std::endl;
}

int ConsoleDialogs::ask_three_buttons(std::string_view caption, std::string_view message,
                                      std::string_view, std::string_view, std::string_view) {
    err() << caption << ": " << message << " - no display to ask, cancelled." << std::endl;
    return -1;
}

std::optional<std::string> ConsoleDialogs::complete_output_file(std::string_view name, std::string_view title,
                                                                std::string_view filter,
                                                                const std::string& directory) {
    return plain_.complete_output_file(name, title, filter, directory);
}

// closed_ is set before the callback, so on_end_ runs once even if it leads back here. The
// descriptor itself stays open.
void FdKeyboard::close() {
    if (closed_) return;
    closed_ = true;
    if (on_end_) on_end_();
}

std::optional<char> FdKeyboard::poll_key() {
    if (closed_) return std::nullopt;
    if (fd_ < 0) {
        close();
        return std::nullopt;
    }
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes this return at once. With VMIN 0 a read without a waiting key would
    // give 0, the same as end of input, so readiness is asked first.
    const int n = ::poll(&p, 1, 0);
    if (n <= 0) {
        if (n < 0 && errno != EINTR) close();
        return std::nullopt;
    }
    if (p.revents & (POLLERR | POLLNVAL)) {
        close();
        return std::nullopt;
    }
    char c = 0;
    const ssize_t got = ::read(fd_, &c, 1);
    if (got == 1) return c;
    if (got == 0 || errno != EINTR) close();  // end of input: no more keys
    return std::nullopt;
}

namespace {

// What a signal handler may touch: plain data, set before the handlers are installed.
struct SavedTerminal {
    int fd = -1;
    termios mode{};
    volatile sig_atomic_t changed = 0;
};
SavedTerminal saved_terminal;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction former_actions[sizeof(kRestoringSignals) / sizeof(kRestoringSignals[0])];

void restore_terminal() {
    if (!saved_terminal.changed) return;
    saved_terminal.changed = 0;
    ::tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.mode);
}

void restore_former_actions() {
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
        ::sigaction(kRestoringSignals[i], &former_actions[i], nullptr);
}

// The signal is blocked while its handler runs, so the raised one is delivered after the return,
// to the former action just put back.
extern "C" void restore_terminal_on_signal(int signal) {
    restore_terminal();
    // The signal then does what it did before (ends the program, or reaches its own handler).
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
        if (kRestoringSignals[i] == signal) ::sigaction(signal, &former_actions[i], nullptr);
    ::raise(signal);
}

extern "C" void restore_terminal_at_exit() { restore_terminal(); }

}  // namespace

TerminalKeyMode::TerminalKeyMode(int fd) {
    // saved_terminal holds one mode, so a second object made while the first is active stays
    // inactive and its destructor does nothing.
    if (saved_terminal.changed || ::isatty(fd) != 1) return;
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) return;
    saved_terminal.fd = fd;
    saved_terminal.mode = mode;
    static const bool at_exit = std::atexit(restore_terminal_at_exit) == 0;
    (void)at_exit;
    struct sigaction action{};
    action.sa_handler = restore_terminal_on_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
        ::sigaction(kRestoringSignals[i], &action, &former_actions[i]);
    // ISIG stays as it was, so Ctrl-C can still raise SIGINT.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    // Set before the change: a signal arriving right after tcsetattr must already find something
    // to restore.
    saved_terminal.changed = 1;
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
        saved_terminal.changed = 0;
        restore_former_actions();
        return;
    }
    active_ = true;
}

TerminalKeyMode::~TerminalKeyMode() {
    if (!active_) return;
    restore_terminal();
    restore_former_actions();
}

} // namespace varnok::ui
