#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/status_output.h"

namespace varnok {

namespace {

// The lines a sink holds for a pipe or a file. Plain data a signal handler may write out as
// it stands: the size grows only after the bytes are in, and `written` marks what a flush
// under way has already written.
struct HeldLines {
    static constexpr std::size_t kCapacity = 64 * 1024;
    char bytes[kCapacity];
    volatile sig_atomic_t size = 0;
    volatile sig_atomic_t written = 0;
    volatile sig_atomic_t fd = -1;
};
HeldLines held;
StdoutStatusSink* holder = nullptr;

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction former_actions[std::size(kHeldSignals)];

// Writes what is held and not written yet; safe in a signal handler.
void write_held() {
    const int fd = held.fd;
    if (fd < 0) return;
    while (held.written < held.size) {
        const ssize_t n = ::write(fd, held.bytes + held.written, static_cast<std::size_t>(held.size - held.written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the reader is gone: nothing more can reach it
        held.written = held.written + static_cast<sig_atomic_t>(n);
    }
    held.size = 0;
    held.written = 0;
}

// Text too long for the buffer, straight to the descriptor.
void write_through(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(held.fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

extern "C" void write_held_on_signal(int signal) {
    write_held();
    // The signal then does what it did before (ends the program, or reaches its own handler).
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
        if (kHeldSignals[i] == signal) ::sigaction(signal, &former_actions[i], nullptr);
    ::raise(signal);
}

extern "C" void write_held_at_exit() { write_held(); }

void install_held_handlers() {
    static const bool at_exit = std::atexit(write_held_at_exit) == 0;
    (void)at_exit;
    struct sigaction action{};
    action.sa_handler = write_held_on_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
        ::sigaction(kHeldSignals[i], &action, &former_actions[i]);
}

void remove_held_handlers() {
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i) {
        struct sigaction now{};
        // A handler installed after ours (which calls ours in turn) stays.
        if (::sigaction(kHeldSignals[i], nullptr, &now) == 0 && now.sa_handler == write_held_on_signal)
            ::sigaction(kHeldSignals[i], &former_actions[i], nullptr);
    }
}

} // namespace

void CallbackStatusSink::line_added(std::string_view text, bool open) {
    if (!open && callback_) callback_(strip_color_markers(text));
}

void CallbackStatusSink::last_line_changed(std::string_view text, bool open) {
    if (!open && callback_) callback_(strip_color_markers(text));
}

bool StdoutStatusSink::stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

StdoutStatusSink::StdoutStatusSink() : StdoutStatusSink(std::cout, false, stdout_is_terminal()) {}

StdoutStatusSink::StdoutStatusSink(std::ostream& out, bool audible_bell, bool terminal)
    : out_(&out), audible_bell_(audible_bell), terminal_(terminal) {}

StdoutStatusSink::~StdoutStatusSink() {
    if (terminal_ && line_open_) *out_ << '\n';
    flush();
    if (holding_) {
        remove_held_handlers();
        held.fd = -1;
        holder = nullptr;
    }
}

bool StdoutStatusSink::hold_lines(int fd, std::function<void()> on_held, std::chrono::milliseconds hold_for,
                                  std::chrono::microseconds pause) {
    if (terminal_ || fd < 0 || (holder && holder != this)) return false;
    on_held_ = std::move(on_held);
    hold_for_ = hold_for;
    pause_ = pause;
    if (holding_) return true;
    out_->flush();
    held.size = 0;
    held.written = 0;
    held.fd = fd;
    holder = this;
    holding_ = true;
    install_held_handlers();
    return true;
}

void StdoutStatusSink::write_held_lines() { write_held(); }

void StdoutStatusSink::flush_output() {
    out_->flush();
    if (!holding_ || held.size == 0) return;
    write_held();
    last_write_ = time_source();
}

void StdoutStatusSink::put(std::string_view text) {
    if (!holding_) {
        *out_ << text;
        return;
    }
    if (static_cast<std::size_t>(held.size) + text.size() > HeldLines::kCapacity) flush_output();
    if (text.size() > HeldLines::kCapacity) {
        // Longer than the buffer: it goes out as it comes.
        write_through(text);
        return;
    }
    std::memcpy(held.bytes + held.size, text.data(), text.size());
    held.size = held.size + static_cast<sig_atomic_t>(text.size());
}

void StdoutStatusSink::line_done() {
    if (!holding_) {
        out_->flush();
        return;
    }
    if (held.size == 0) return;
    const auto now = time_source();
    const bool after_pause = !last_line_ || now - *last_line_ >= pause_;
    last_line_ = now;
    if (after_pause || !last_write_ || now - *last_write_ >= hold_for_) {
        flush_output();
    } else if (on_held_) {
        on_held_();
    }
}

void StdoutStatusSink::show(std::string_view text, bool open) {
    const std::string plain = strip_color_markers(text);
    if (line_open_ && plain.compare(0, shown_.size(), shown_) == 0) {
        *out_ << std::string_view(plain).substr(shown_.size());
    } else if (line_open_) {
        // The line was edited (a progress mark taken back): redraw it in place.
        *out_ << '\r' << plain;
        if (plain.size() < shown_.size()) {
            *out_ << std::string(shown_.size() - plain.size(), ' ') << '\r' << plain;
        }
    } else {
        *out_ << plain;
    }
    if (open) {
        shown_ = plain;
        line_open_ = true;
    } else {
        *out_ << '\n';
        shown_.clear();
        line_open_ = false;
    }
    out_->flush();
}

void StdoutStatusSink::keep(std::string_view text, bool open) {
    std::string plain = strip_color_markers(text);
    if (open) {
        pending_ = std::move(plain);
        line_open_ = true;
        return;
    }
    // The line ends: write it, less what a flush already wrote of it.
    plain += '\n';
    if (!flushed_.empty() && plain.compare(0, flushed_.size(), flushed_) == 0) {
        if (plain.size() > flushed_.size() + 1) put(std::string_view(plain).substr(flushed_.size()));
    } else {
        put(plain);
    }
    pending_.clear();
    flushed_.clear();
    line_open_ = false;
    line_done();
}

void StdoutStatusSink::line_added(std::string_view text, bool open) {
    if (!terminal_) {
        // A new line ends the open one as it stands.
        if (line_open_) keep(pending_, false);
        keep(text, open);
        return;
    }
    if (line_open_) {
        *out_ << '\n';
        shown_.clear();
        line_open_ = false;
    }
    show(text, open);
}

void StdoutStatusSink::last_line_changed(std::string_view text, bool open) {
    if (terminal_)
        show(text, open);
    else
        keep(text, open);
}

void StdoutStatusSink::flush() {
    if (!terminal_ && line_open_) {
        std::string_view unwritten = pending_;
        if (!flushed_.empty() && pending_.compare(0, flushed_.size(), flushed_) == 0)
            unwritten.remove_prefix(flushed_.size());
        if (!unwritten.empty()) {
            put(unwritten);
            put("\n");
            flushed_ = pending_;
        }
    }
    flush_output();
}

void StdoutStatusSink::beep() {
    if (audible_bell_) {
        put("\a");
        flush_output();
    }
}

} // namespace varnok
