#pragma once
// The frame every programmer command runs in: the command slots, the current command, the
// busy and "Ready" framing around the dispatcher, the check that the command is active, the
// steps after every command, and the small commands that need no target (help, quit,
// delay). A family's engine (HCS08, ColdFire) supplies the commands that touch the target.
//
// The engine knows no windows: what the windows show reaches them through ProgrammerView,
// what a command asks for comes from Answers, and every failure goes to the FailurePolicy.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "programmer/common/answers.h"
#include "programmer/common/command_slots.h"
#include "programmer/common/failure_policy.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer {

// Lines of the configuration window.
enum class ConfigField : std::uint8_t { module, base, object_file, serial_file, next_serial };

// What the windows show of the engine. Every member has a do-nothing default, so a run
// without windows (scripts, tests) needs none of them.
class ProgrammerView {
public:
    virtual ~ProgrammerView() = default;
    // The status window's panel ("Executing command (ESC to Abort)...", "Ready").
    virtual void panel_text(std::string_view) {}
    virtual void config_text(ConfigField, std::string_view) {}
    // Comment lines 1 to 6 of the configuration window.
    virtual void comment_text(int, std::string_view) {}
    // "Un-Secured = No" in maroon when secured, "Yes" in navy otherwise.
    virtual void security_caption(bool) {}
    virtual void trim_button_visible(bool) {}
    // The lines of the chosen algorithm file, for its source window; and the window itself.
    virtual void algorithm_source(const std::vector<std::string>&) {}
    virtual void show_algorithm_source() {}
    // The memory window over object addresses low..high, positioned on `address`; chip
    // address = object address - offset.
    virtual void show_memory(std::uint32_t address, std::uint32_t low, std::uint32_t high, std::int64_t offset) {
        (void)address;
        (void)low;
        (void)high;
        (void)offset;
    }
    // Opens the help file at its contents; false when there is none.
    virtual bool open_help() { return false; }
};

// Esc and Ctrl+C as read_key_code gives them.
inline constexpr std::uint16_t kEscapeKey = 0x011B;
inline constexpr std::uint16_t kCtrlCKey = 0x2E03;
inline bool cancel_key(std::uint16_t code) { return code == kEscapeKey || code == kCtrlCKey; }

class CommandEngine {
public:
    CommandEngine(SessionState& state, FailurePolicy& policy, Answers& answers, ProgrammerView& view,
                  std::string stem, CommandSlotsOptions slot_options = {});
    virtual ~CommandEngine() = default;
    CommandEngine(const CommandEngine&) = delete;
    CommandEngine& operator=(const CommandEngine&) = delete;

    // Runs the command of pick-list row `row` (from 1).
    void execute_programming_command(int row);
    // Runs command n: it becomes the current command, the panel reads "Executing", the
    // dispatcher runs it, the panel reads "Ready" again (also when it failed).
    void execute_command(int n);

    CommandSlots& slots() { return slots_; }
    int current_command() const { return current_command_; }
    void set_current_command(int n) { current_command_ = n; }
    bool busy() const { return busy_; }
    bool quit_requested() const { return quit_requested_; }
    // Answers come from here from now on (a script engine sets each line's answers).
    void set_answers(Answers& answers) { answers_ = &answers; }
    BusyIndicator& busy_indicator() { return busy_indicator_; }
    SessionState& state() { return state_; }
    FailurePolicy& policy() { return policy_; }
    ProgrammerView& view() { return view_; }

protected:
    // The family's commands: everything but HE, QU and DE.
    virtual void run_command(int n) = 0;
    // After every command (also an inactive one): the family drops cached target bytes and
    // tests that the target still answers.
    virtual void after_command(int n) = 0;

    // Status output and questions for the commands.
    void line(std::string_view text) { state_.write_status_line(text); }
    void text(std::string_view text) { state_.write_status_text(text); }
    void end_line() { state_.end_status_text(); }
    void fail(int code, std::initializer_list<std::string_view> lines = {}) { policy_.fail(code, lines); }
    bool unattended() const { return policy_.unattended(); }
    Answers& answers() { return *answers_; }
    // A key waiting: read it; true when it was Esc or Ctrl+C.
    bool cancel_pressed();
    // Drops every key waiting.
    void consume_keys();

    // The small commands.
    void help();
    void quit();
    void delay_command();

private:
    void dispatch_programming_command();

    SessionState& state_;
    FailurePolicy& policy_;
    Answers* answers_;
    ProgrammerView& view_;
    CommandSlots slots_;
    BusyIndicator busy_indicator_;
    int current_command_ = command::CM;
    bool busy_ = false;
    bool quit_requested_ = false;
};

} // namespace varnok::programmer
