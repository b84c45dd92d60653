/*
 * Answers dialog requests in a run without a display and reads single keys from a file descriptor.
 * File and button questions are written to the error stream and answered as cancelled, while
 * completing an output file name is passed on to the plain implementation. The keyboard is polled
 * without waiting, and once its input ends or fails it stays closed and reports the end through a
 * callback.
 */
#include "session/ui/console_dialogs.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

namespace varnok::ui {

ConsoleDialogs::ConsoleDialogs(std::ostream& err) : err_(err) {}

std::optional<std::string> ConsoleDialogs::choose_file(const FileDialogRequest& request) {
    err_ << request.title << ": no file dialog without a display - cancelled." << std::endl;
    return std::nullopt;
}

void ConsoleDialogs::message_box(std::string_view caption, std::string_view text) {
    err_ << caption << ": " << text << std::endl;
}

int ConsoleDialogs::ask_three_buttons(std::string_view caption, std::string_view message,
                                      std::string_view, std::string_view, std::string_view) {
    err_ << caption << ": " << message << " - no display to ask, cancelled." << std::endl;
    return -1;
}

std::optional<std::string> ConsoleDialogs::complete_output_file(std::string_view name, std::string_view title,
                                                                std::string_view filter,
                                                                const std::string& directory) {
    return plain_.complete_output_file(name, title, filter, directory);
}

void FdKeyboard::close() {
    if (closed_) return;
    // Set before the callback, so a callback that comes back to close() or poll_key() returns at
    // once and the end is reported once.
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
    const int n = ::poll(&p, 1, 0);
    if (n <= 0) {
        if (n < 0 && errno != EINTR) close();
        return std::nullopt;
    }
    // A bare hang-up is not tested here: a pipe may still hold characters after it, and read()
    // below returns 0 when they are used up.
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

} // namespace varnok::ui
