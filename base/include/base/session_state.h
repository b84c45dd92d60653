#pragma once
// What one debugger or programmer session shares: the exception that ends a command, the
// session flags and values, the abort of the whole application, file checks and the
// keyboard and delay helpers that long-running commands poll.
//
// One SessionState per program (and one per test case); nothing here is global.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "base/error_messages.h"
#include "base/program_identity.h"
#include "base/timer.h"

namespace varnok {

class StatusOutput;

// Ends a command (the command loop prints its message as a status line) or, with the
// message kExitingApplication, the whole session. Carries nothing but its message.
class CommandException : public std::runtime_error {
public:
    explicit CommandException(const std::string& message = {}) : std::runtime_error(message) {}
};

inline constexpr std::string_view kExitingApplication = "Exiting Application...";

// The enabled state of the main window's controls that mirror the session flags.
struct GuiControlState {
    bool record_logfile = true;   // "Record Logfile" button, "&Open Logfile" item
    bool stop_logfile = false;    // "Stop Recording Logfile" button, "&Close Logfile" item
    bool record_macro = true;     // "Record Macro" button, "Record &Macro" item
    bool play_macro = true;       // "Play Macro" button, "&Play Macro" item
    bool stop_macro = false;      // "Stop Macro Function" button, "&Stop Macro" item
    bool operator==(const GuiControlState&) const = default;
};

// The three session flags that the main window mirrors. Each changes only through its
// setter; a setter that changes the value tells the observer the new control state.
class Tgui_status {
public:
    using Observer = std::function<void(const GuiControlState&)>;

    bool logging() const { return logging_; }
    bool macro_recording() const { return macro_recording_; }
    bool macro_playing() const { return macro_playing_; }

    void SetLogging(bool on);
    void SetMacroRecording(bool on);
    void SetMacroPlaying(bool on);

    // The control state for the present flags. "Stop Macro Function" stays enabled while
    // a recording or a playback is on, so either can always be stopped.
    GuiControlState control_state() const;
    void set_observer(Observer observer) { observer_ = std::move(observer); }

private:
    void changed();
    bool logging_ = false;
    bool macro_recording_ = false;
    bool macro_playing_ = false;
    Observer observer_;
};

// Where key presses come from for loops that wait for the user. A windowed program
// delivers keys from its key handler through SessionState::key_pressed and may leave
// the keyboard unset; command-line tools and tests plug one in.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Called on every message-processing step; a key typed since the last call, if any.
    virtual std::optional<char> poll_key() = 0;
    // True once no key can come any more (standard input at its end): a wait for a key
    // then takes its safe answer instead of waiting for ever.
    virtual bool ended() const { return false; }
};

// Test keyboard: keys are delivered at given poll counts.
class ScriptedKeyboard final : public Keyboard {
public:
    // Deliver `key` on the poll_key call that makes `poll_number` calls in all (from 1).
    void press_at_poll(std::uint64_t poll_number, char key);
    // Deliver `key` on the next poll.
    void press(char key) { press_at_poll(polls_ + 1, key); }
    std::optional<char> poll_key() override;
    std::uint64_t polls() const { return polls_; }

private:
    std::uint64_t polls_ = 0;
    std::deque<std::pair<std::uint64_t, char>> script_;
};

// One source file known to the debug-information map: its name and line count (0 while
// not yet counted).
struct SourceFileEntry {
    std::string name;
    std::uint16_t line_count = 0;
};

// The session's table of source files, numbered from 1 to kCapacity.
class SourceFileTable {
public:
    static constexpr std::size_t kCapacity = 20000;
    SourceFileTable();
    // Entry n, 1 <= n <= kCapacity; std::out_of_range otherwise.
    SourceFileEntry& entry(std::size_t n);
    const SourceFileEntry& entry(std::size_t n) const;
    // Every entry back to empty and 0.
    void clear();

private:
    std::vector<SourceFileEntry> entries_;
};

class SessionState {
public:
    // Uses the process clock and no event pump (command-line tools).
    SessionState();
    // The clock and pump must outlive the session.
    SessionState(Clock& clock, EventPump& pump);
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;
    ~SessionState();

    // ---- session flags ----
    bool abort_requested = false;
    bool command_running = false;
    bool key_waiting = false;
    bool macro_abort_requested = false;
    char last_key = ' ';               // the last character typed in the command box
    bool status_output_stopped = false;
    bool quiet = false;                // QUIET: no target reads for display
    bool target_running = false;
    Tgui_status gui_status;
    // Errors the commands of the session reported (error messages, failed loads, unknown
    // commands; not warnings or the user's own aborts). A run without a display ends with a
    // non-zero code when there was one.
    std::uint32_t errors_reported = 0;
    // Times the link to the target was lost and brought back (through the connection dialog):
    // a command during which this grows did not do what it was asked.
    std::uint32_t link_losses = 0;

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
    SourceFileTable source_file_table;

    // Parameter mask (0000FFFF at start); sets the address-digit count too.
    std::uint32_t parameter_mask() const { return parameter_mask_; }
    void set_parameter_mask(std::uint32_t mask);
    // 4 up to FFFF, 5 up to FFFFF, 6 up to FFFFFF, 7 up to FFFFFFF, else 8.
    int address_digits() const { return address_digits_; }
    static int address_digits_for_mask(std::uint32_t mask);

    // Set program_directory (and working_directory, when that is still empty) and decide
    // path_checks_enabled: off when the folder does not exist.
    void set_program_directory(const std::string& dir);

    // ---- services ----
    Clock& clock() const { return *clock_; }
    EventPump& pump() const { return *pump_; }
    HiresTimer& timer() { return timer_; }
    void set_keyboard(Keyboard* keyboard) { keyboard_ = keyboard; }
    Keyboard* keyboard() const { return keyboard_; }
    // The status output of this session (attached by StatusOutput itself); may be null.
    StatusOutput* status() const { return status_; }
    void attach_status(StatusOutput* status) { status_ = status; }
    // Forward to status() when a status output is attached; nothing otherwise.
    void write_status_line(std::string_view text);
    void write_status_text(std::string_view text);
    void end_status_text();
    void report_error(ErrorMessage message);

    // True once the program is ending (asked by abort_application or by the pump).
    bool terminating() const;
    // Asks the program to end: sets the flag that terminating() reports and calls the
    // hook (a windowed program quits its event loop there).
    void request_terminate();

    // A key typed while a command runs, from whatever keyboard (the status window's key
    // handler, a program's keyboard through process_messages): it is waiting for the command,
    // and ESC also ends a playing macro file.
    void key_pressed(char key);
    // One message-processing step: the event pump, then the keyboard.
    void process_messages();

    // Hooks the higher layers fill in.
    std::function<void()> on_terminate_request;   // quit the event loop
    std::function<void()> on_debug_hints_off;     // main window: hints off
    std::function<void()> on_begin_application_exit;  // clear map, user symbols

private:
    std::unique_ptr<NullEventPump> own_pump_;
    Clock* clock_;
    EventPump* pump_;
    HiresTimer timer_;
    Keyboard* keyboard_ = nullptr;
    StatusOutput* status_ = nullptr;
    bool terminate_requested_ = false;
    std::uint32_t parameter_mask_ = 0x0000FFFF;
    int address_digits_ = 4;
};

// Ends the session from any depth: sets abort_requested, key_waiting and
// macro_abort_requested, switches the debug hints off, asks the program to terminate
// (unless it already is) and throws CommandException(kExitingApplication).
[[noreturn]] void abort_application(SessionState& state);
// Ends the session from any depth because a command asked for it (GOEXIT): as
// abort_application, but abort_requested is left alone, so the end does not count as a
// failure.
[[noreturn]] void end_application(SessionState& state);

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

// ---- keyboard and delays for commands that loop until a key is pressed ----
// Process messages; when the program is terminating, abort_application; return
// key_waiting (not cleared).
bool poll_keyboard(SessionState& state);
// Process messages; last_key when a key is waiting, else a blank; clears key_waiting.
char read_key_char(SessionState& state);
// Process messages; last_key + 256 when a key is waiting, else 32; clears key_waiting.
std::uint16_t read_key_code(SessionState& state);
// Process messages; copy last_key to `key`; return key_waiting (not cleared).
bool peek_key(SessionState& state, char& key);
// Wait n milliseconds on the session clock (0 returns at once). It does not process
// messages: it is used inside target transactions that must not be interleaved.
void delay_milliseconds(SessionState& state, std::uint32_t n);

} // namespace varnok
