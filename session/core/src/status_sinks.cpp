/*
 * Delivers status lines to a callback or an output stream, with color markers stripped. The
 * callback gets a line only once it is closed. The stream also shows open lines and remembers the
 * printed text, so a change that extends it prints just the new tail and any other change redraws
 * the line. Closing a line writes the newline and clears that memory.
 */
#include <iostream>

#include "session/core/status_output.h"

namespace varnok {

void CallbackStatusSink::line_added(std::string_view text, bool open) {
    if (!open && callback_) callback_(strip_color_markers(text));
}

void CallbackStatusSink::last_line_changed(std::string_view text, bool open) {
    if (!open && callback_) callback_(strip_color_markers(text));
}

StdoutStatusSink::StdoutStatusSink() : StdoutStatusSink(std::cout) {}

StdoutStatusSink::StdoutStatusSink(std::ostream& out, bool audible_bell) : out_(&out), audible_bell_(audible_bell) {}

void StdoutStatusSink::show(std::string_view text, bool open) {
    const std::string plain = strip_color_markers(text);
    if (line_open_ && plain.compare(0, shown_.size(), shown_) == 0) {
        *out_ << std::string_view(plain).substr(shown_.size());
    } else if (line_open_) {
        // The line was edited (a progress mark taken back): redraw it in place.
        *out_ << '\r' << plain;
        // Going from 10 columns to 7 needs 3 blanks over the old tail; printing again leaves the
        // cursor behind the text.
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

void StdoutStatusSink::line_added(std::string_view text, bool open) {
    // Ends a line still open, so show() does not take the new text for an edit of it.
    if (line_open_) {
        *out_ << '\n';
        shown_.clear();
        line_open_ = false;
    }
    show(text, open);
}

void StdoutStatusSink::last_line_changed(std::string_view text, bool open) { show(text, open); }

void StdoutStatusSink::beep() {
    if (audible_bell_) {
        *out_ << '\a';
        out_->flush();
    }
}

} // namespace varnok
