#pragma once
// How a programmer build treats a failure. Every failure point of the engines calls
// fail(code, lines...): the windowed build shows the lines and carries on with the next
// command the user picks; the script build shows them and ends the run with the code as its
// exit status (ScriptFinished travels out to the script driver).
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/session_state.h"

namespace varnok::programmer {

// The script run ends with this exit code: thrown by the script policy, caught by the script
// driver. Code 0 is success.
class ScriptFinished : public CommandException {
public:
    explicit ScriptFinished(int code) : CommandException("ERROR " + std::to_string(code) + " during script!"), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Exit codes of the script build that the engines raise (the documented table; codes from
// 57 on are this system's own additions for failures the old table let pass as success).
namespace exit_code {
inline constexpr int success = 0;
inline constexpr int cancelled = 1;
inline constexpr int bad_srecord = 2;
inline constexpr int verify_difference = 3;
inline constexpr int verify_cancelled = 4;
inline constexpr int no_object_file = 5;
inline constexpr int start_outside_module = 6;
inline constexpr int end_outside_module = 7;
inline constexpr int upload_create = 8;
inline constexpr int upload_write = 9;
inline constexpr int upload_cancelled = 10;
inline constexpr int algorithm_open = 11;
inline constexpr int algorithm_read = 12;
inline constexpr int device_not_initialised = 13;
inline constexpr int algorithm_load = 14;
inline constexpr int module_enable = 15;
inline constexpr int file_missing = 16;
inline constexpr int programming = 18;
inline constexpr int pb_start_outside = 19;
inline constexpr int pb_readback = 20;
inline constexpr int pw_odd_start = 22;
inline constexpr int pw_readback = 23;
inline constexpr int word_not_erased = 25;
inline constexpr int no_byte_check = 26;
inline constexpr int byte_not_erased = 27;
inline constexpr int ew_odd_start = 28;
inline constexpr int ew_odd_end = 29;
inline constexpr int user_value_range = 30;
inline constexpr int user_routine = 31;
inline constexpr int inactive_command = 33;
inline constexpr int no_background = 34;
inline constexpr int no_processor_access = 35;
inline constexpr int invalid_algorithm = 36;
inline constexpr int init_cancelled = 38;
inline constexpr int bad_hex_parameter = 39;
inline constexpr int algorithm_missing = 41;
inline constexpr int bad_delay = 44;
inline constexpr int transfer_failed = 45;
inline constexpr int crc_no_data = 50;
inline constexpr int crc_mismatch = 51;
inline constexpr int crc_nosort = 52;
inline constexpr int serial_parse_or_range = 53;
inline constexpr int serial_write = 54;
inline constexpr int serial_advance = 55;
inline constexpr int serial_program = 56;
// Added: an erase that reports failure, and the target lost after a command.
inline constexpr int erase_failed = 57;
inline constexpr int target_lost = 58;
} // namespace exit_code

class FailurePolicy {
public:
    virtual ~FailurePolicy() = default;
    // Writes each line as a status line (an empty one is an empty line), then: the windowed
    // build returns, the script build throws ScriptFinished(code).
    virtual void fail(int code, std::initializer_list<std::string_view> lines = {}) = 0;
    // True for the script build: questions are not put to anyone; some answer themselves.
    virtual bool unattended() const = 0;
};

// The windowed build: report and carry on. Remembers the last code for the program's exit
// status and for tests.
class WindowedFailurePolicy final : public FailurePolicy {
public:
    explicit WindowedFailurePolicy(SessionState& state) : state_(state) {}
    void fail(int code, std::initializer_list<std::string_view> lines = {}) override;
    bool unattended() const override { return false; }
    int last_code() const { return last_code_; }
    int failures() const { return failures_; }
    void clear() { last_code_ = 0; failures_ = 0; }

private:
    SessionState& state_;
    int last_code_ = 0;
    int failures_ = 0;
};

// The script build: report and end the run with the code.
class ScriptFailurePolicy final : public FailurePolicy {
public:
    explicit ScriptFailurePolicy(SessionState& state) : state_(state) {}
    [[noreturn]] void fail(int code, std::initializer_list<std::string_view> lines = {}) override;
    bool unattended() const override { return true; }

private:
    SessionState& state_;
};

} // namespace varnok::programmer
