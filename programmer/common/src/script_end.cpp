/*
 * Records how a script ended and decides whether the program exits or its window stays open.
 */
#include "programmer/common/script_end.h"

#include "base/status_output.h"

namespace varnok::programmer {

ScriptEndAction ScriptEnd::finish_script(int code, bool quit_requested, bool status_window_exists) {
    state_.key_waiting = true;
    state_.abort_requested = true;
    stored_code_ = code;
    finished_ = true;
    busy_.stop();
    if (code != 0) {
        if (status_window_exists) {
            result_text_ = "ERROR " + std::to_string(code) + " during script!";
            result_color_ = ResultColor::dark_red;
            if (StatusOutput* status = state_.status()) status->beep();
            state_.end_status_text();
            state_.write_status_line(result_text_);
        }
    } else {
        if (status_window_exists) {
            result_text_ = "SUCCESS - All programming steps completed.";
            result_color_ = ResultColor::dark_blue;
        }
        // On success a quit request wins over the keep flags; on failure it is ignored.
        if (quit_requested) return ScriptEndAction::exit_application;
    }
    // hidden overrides both keep flags. With only keep_on_failure set, code 32 keeps the window
    // and code 0 ends the process.
    const bool keep = !flags.hidden && (flags.keep_always || (flags.keep_on_failure && code != 0));
    if (!keep) return ScriptEndAction::exit_process;
    quit_button_ = true;
    return ScriptEndAction::keep_window;
}

void ScriptEnd::abort_pressed() {
    // Leaves the same waiting-key and abort marks as finish_script, but does not set finished_.
    state_.last_key = 27;
    state_.key_waiting = true;
    state_.abort_requested = true;
    quit_button_ = true;
    stored_code_ = 1;
}

} // namespace varnok::programmer
