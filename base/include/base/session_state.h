#pragma once
// What one debugger or programmer session shares above the wire layer's host: the session
// flags and values, the file checks, and the abort of the whole application.
//
// One SessionState per program (and one per test case); nothing here is global.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error_messages.h"
#include "base/probe_host.h"
#include "base/program_identity.h"

namespace varnok {

// The three public session flags: a log file is open, a macro file is recorded, one plays.
// Each changes only through its setter; a setter that changes the value tells the observer
// (the main window brings its controls up to date there).
class Tgui_status {
public:
    using Observer = std::function<void()>;

    bool logging() const { return logging_; }
    bool macro_recording() const { return macro_recording_; }
    bool macro_playing() const { return macro_playing_; }

    void SetLogging(bool on);
    void SetMacroRecording(bool on);
    void SetMacroPlaying(bool on);

    void set_observer(Observer observer) { observer_ = std::move(observer); }

private:
    void changed();
    bool logging_ = false;
    bool macro_recording_ = false;
    bool macro_playing_ = false;
    Observer observer_;
};

class SessionState : public ProbeHost {
public:
    using ProbeHost::ProbeHost;

    // ---- session flags ----
    bool macro_abort_requested = false;
    bool status_output_stopped = false;
    bool quiet = false;                // QUIET: no target reads for display
    bool target_running = false;
    Tgui_status gui_status;
    // Errors the commands of the session reported (error messages, failed loads, unknown
    // commands; not warnings or the user's own aborts). A run without a display ends with a
    // non-zero code when there was one.
    std::uint32_t errors_reported = 0;

    // ---- session values ----
    // Files given without a directory are looked for here first. Starts as the program
    // directory (a program sets it to the folder it was started in).
    std::string working_directory;
    // Where file dialogs open: the folder the desktop saved, then the folder of the last file
    // chosen in one. Empty: the working directory.
    std::string dialog_directory;
    // The program's own folder for the file searches of the session. Programs set it to
    // their config folder (AppPaths); `data_directory` is the shipped data folder, searched
    // after it.
    std::string program_directory;
    std::string data_directory;
    // True when program_directory existed at start; with checks off, path_valid passes.
    bool path_checks_enabled = true;
    // The program's names and files (the shell sets it from what the program passes in).
    ProgramIdentity program;
    // The user's desktop file; the shell starts it from program.desktop_file.
    std::string desktop_file_name;
    // Shown by report_error at_location as its last address_digits() hex digits.
    std::uint32_t error_address = 0;

    // Parameter mask (0000FFFF at start); sets the address-digit count too.
    std::uint32_t parameter_mask() const { return parameter_mask_; }
    void set_parameter_mask(std::uint32_t mask);
    // 4 up to FFFF, 5 up to FFFFF, 6 up to FFFFFF, 7 up to FFFFFFF, else 8.
    int address_digits() const { return address_digits_; }
    static int address_digits_for_mask(std::uint32_t mask);

    // Set program_directory (and working_directory, when that is still empty) and decide
    // path_checks_enabled: off when the folder does not exist.
    void set_program_directory(const std::string& dir);

    // Forward to status() when a status output is attached; nothing otherwise.
    void report_error(ErrorMessage message);

    // ESC also ends a playing macro file.
    void key_pressed(char key) override;
    // A playing macro file stops, and the main window's debug hints go off.
    void session_ending() override;

    // Hooks the windows fill in.
    std::function<void()> on_debug_hints_off;         // main window: hints off
    std::function<void()> on_begin_application_exit;  // clear map, user symbols

private:
    std::uint32_t parameter_mask_ = 0x0000FFFF;
    int address_digits_ = 4;
};

// Sets status_output_stopped and runs the on_begin_application_exit hook (the loaded map
// and user symbols are cleared there).
void begin_application_exit(SessionState& state);

// True when the name contains neither "*" nor "?" and names an existing file (not a
// folder). Lookup through resolve_path: "\" or "/", any letter case; relative names
// start at `base` (the current folder when empty).
bool file_exists(std::string_view name, const std::string& base = {});

// Linux has no drives: a drive prefix is ignored, so this is always true.
bool drive_ready(SessionState& state, std::string_view name, bool verbose);
// With path checks on: true when the name has no directory part or its directory
// exists; otherwise false, writing "Error : Invalid Path.(" + name + ")" when verbose.
bool path_valid(SessionState& state, std::string_view name, bool verbose);

// Finds a file the user named: a name without a directory part is tried in the working
// directory, then the program directory, then the data directory; the first existing
// file replaces `name` (cut to max_length) and the result is true. Otherwise the result
// is file_exists(name) with the name unchanged, relative names taken in the working
// directory. A working directory that no longer exists is first replaced by the program
// directory. A found name longer than max_length is passed over, never cut.
bool locate_file(SessionState& state, std::string& name, std::size_t max_length = 255);

// value AND the parameter mask; a value above the mask first reports error 29.
std::uint32_t mask_value(SessionState& state, std::uint32_t value);

} // namespace varnok
