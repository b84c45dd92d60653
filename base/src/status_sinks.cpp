#include <unistd.h>

#include <iostream>

#include "base/status_output.h"

namespace varnok {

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
    if (!flushed_.empty() && plain.compare(0, flushed_.size(), flushed_) == 0) {
        if (plain.size() > flushed_.size()) *out_ << std::string_view(plain).substr(flushed_.size()) << '\n';
    } else {
        *out_ << plain << '\n';
    }
    pending_.clear();
    flushed_.clear();
    line_open_ = false;
    out_->flush();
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
            *out_ << unwritten << '\n';
            flushed_ = pending_;
        }
    }
    out_->flush();
}

void StdoutStatusSink::beep() {
    if (audible_bell_) {
        *out_ << '\a';
        out_->flush();
    }
}

} // namespace varnok
