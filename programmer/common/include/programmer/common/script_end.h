#pragma once
// How a script programmer's run ends: the result text its window shows, the closing status
// line, and whether the process ends at once with the exit code or the window stays with a
// Quit button ("!" keeps it after a failure, "?" always). The window or the console front
// end carries out the decision; this holds the state both read.
#include <cstdint>
#include <string>

#include "base/session_state.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer {

// The command-line flags that decide the end.
struct ScriptEndFlags {
    bool keep_on_failure = false;  // "!"
    bool keep_always = false;      // "?"
    bool hidden = false;           // HIDEAPP without "?": there is no window to keep
};

enum class ScriptEndAction : std::uint8_t {
    exit_process,      // end the process now with stored_code()
    keep_window,       // the window stays; its button reads "Quit"
    exit_application,  // QU: the application ends normally (status 0)
};

enum class ResultColor : std::uint8_t { none, dark_red, dark_blue };

class ScriptEnd {
public:
    ScriptEnd(SessionState& state, BusyIndicator& busy) : state_(state), busy_(busy) {}

    ScriptEndFlags flags;

    // finish_script: every loop still running stops at its next key test, the code is kept
    // as the exit code, the busy indicator stops; a failure writes "ERROR n during script!"
    // (with a beep) and success shows "SUCCESS - All programming steps completed.". Without
    // a status window yet (a failure while the main window is made) no text is shown.
    // A hidden run never keeps its window: nobody could press Quit.
    ScriptEndAction finish_script(int code, bool quit_requested, bool status_window_exists = true);

    // The Abort button while a script runs: Esc for the running command, exit code 1 until
    // the command ends the run with its own code; the button then reads "Quit".
    void abort_pressed();

    int stored_code() const { return stored_code_; }
    bool finished() const { return finished_; }
    const std::string& result_text() const { return result_text_; }
    ResultColor result_color() const { return result_color_; }
    // The main window's button: "Abort" while the script runs, "Quit" once it is over or
    // was aborted.
    bool quit_button() const { return quit_button_; }

private:
    SessionState& state_;
    BusyIndicator& busy_;
    int stored_code_ = 0;
    bool finished_ = false;
    bool quit_button_ = false;
    std::string result_text_;
    ResultColor result_color_ = ResultColor::none;
};

} // namespace varnok::programmer
