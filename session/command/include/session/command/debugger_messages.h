#pragma once
// The debugger's 72 numbered messages, with repeat suppression: a message repeated in a
// tight loop shows twice, then stays silent until a pause of at least 500 ms (unless a
// log file is being written, which gets every repeat).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "base/status_output.h"

namespace varnok {

inline constexpr int kDebuggerMessageCount = 72;

// The messages by name; each keeps the number it has always had.
enum class DebuggerMessage : int {
    improper_parameter = 1,
    no_background = 2,
    odd_breakpoint = 3,
    preset_breakpoint = 4,
    device_secure = 5,
    install_port = 6,
    cpu_reset = 7,
    address_error = 8,
    too_many_breakpoints = 9,
    macro_in_progress = 10,
    breakpoint_write_failed = 11,
    aborted_by_user = 12,
    hardware_breakpoint_signal = 13,
    too_many_counters = 14,
    counter_write_failed = 15,
    no_code_for_line = 16,
    odd_counter = 17,
    counter_at_breakpoint = 18,
    no_trace_memory = 19,
    no_pc_memory = 20,
    symbol_error = 21,
    invalid_map_file = 22,
    debugger_dsack = 23,
    chip_not_ready = 24,
    berr_terminated = 25,
    odd_word_access = 26,
    illegal_cpu_command = 27,
    no_source = 28,
    module_io_error = 29,
    module_read_error = 30,
    retrying_background = 31,
    module_close_error = 32,
    no_macro_files = 33,
    no_variable_room = 34,
    breakpoint_at_counter = 35,
    too_many_source_files = 36,
    odd_stack_pointer = 37,
    first_address_not_less = 38,
    data_not_word = 39,
    relative_not_word = 40,
    displacement_not_word = 41,
    illegal_operand = 42,
    data_not_byte = 43,
    range_1_to_8 = 44,
    odd_instruction = 45,
    macs_directory_error = 46,
    range_0_to_7 = 47,
    opcode_size_invalid = 48,
    macro_recording_active = 49,
    file_not_found = 50,
    not_for_360_340 = 51,
    hex_read_error = 52,
    odd_start_address = 53,
    bad_start_address = 54,
    bad_end_address = 55,
    terminated_by_operator = 56,
    capture_usage = 57,
    capture_closed = 58,
    shell_error = 59,
    cannot_enter_background = 60,
    source_not_showing = 61,
    no_symbols = 62,
    baud_rate_error = 63,
    com_port_error = 64,
    frequency_error = 65,
    sim_type_error = 66,
    invalid_command_line = 67,
    displacement_not_byte = 68,
    drive_not_ready = 69,
    invalid_path = 70,
    io_delay_needed = 71,
    device_reset = 72,
};

// Message n (1 to 72); empty outside.
std::string_view debugger_message(int n);
inline std::string_view debugger_message(DebuggerMessage m) { return debugger_message(static_cast<int>(m)); }

class DebuggerMessages {
public:
    DebuggerMessages(StatusOutput& status, Clock& clock) : status_(status), clock_(clock) {}

    // Off at start; the program turns it on once it begins reading its command line.
    bool output_enabled = false;

    // Writes the message as partial text; a message that ends in "." also ends the line
    // (invalid_map_file, "Invalid map file : ", is left open for the caller's file name).
    void show_debugger_message(DebuggerMessage message);

private:
    StatusOutput& status_;
    Clock& clock_;
    int last_number_ = 255;
    std::uint16_t repeat_count_ = 0;
    // When the last message was shown; nothing for a new message (never the clock's zero).
    std::optional<std::chrono::milliseconds> last_tick_;
};

} // namespace varnok
