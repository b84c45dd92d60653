#pragma once
// The numbered error messages of report_error, by name. The numbers are the ones the
// messages have always had (macro files and logs quote them), so each name keeps its value.

namespace varnok {

enum class ErrorMessage : int {
    improper_parameter = 1,        // "Unrecognizable or improper parameter value."
    undefined_opcode = 2,
    too_many_parameters = 3,       // "Too many parameters. See HELP."
    preset_breakpoint = 4,
    operator_interrupt = 5,
    gotil_address = 6,
    no_mapfile = 7,                // "No mapfile currently loaded."
    invalid_error_call = 8,        // what every number without a message shows
    ram_address_too_large = 9,
    counter_in_unimplemented = 10,
    skip_unspecified = 11,
    breakpoint_in_unimplemented = 12,
    data_not_word = 13,
    illegal_operand = 14,
    memory_while_running = 15,
    invalid_command = 16,          // "Invalid command or parameter."
    command_invalid = 17,
    map_also_loaded = 18,
    missing_file_name = 19,
    no_map_loaded = 20,
    open_capture_first = 21,
    second_address_not_greater = 22,
    data_not_byte = 23,
    range_1_to_8 = 24,
    odd_instruction_boundary = 25,
    opcode_form_invalid = 26,
    first_parameter_invalid = 27,  // "First parameter unrecognizable or invalid."
    second_parameter_invalid = 28,
    value_masked = 29,             // "Warning: input value is being masked to proper size."
    capture_file_missing = 30,
    macro_recording_active = 31,   // "Macro recording already in progress."
    macrostart_in_macro = 32,      // "Macrostart not allowed in a macro file."
    symbol_name_hex = 33,
    no_symbols = 34,               // "No symbols currently defined."
    invalid_while_running = 35,    // "Command invalid while in "running" mode."
    parameter_needed_in_macro = 36,
    range_0_to_7 = 37,
    macro_file_not_found = 38,
    z_and_n_both_set = 39,
    extra_parameters = 40,         // "Ignoring extra parameters."
    register_write_error = 41,
    breakpoints_before_load = 42,  // "Warning - Breakpoints set before load. Use NOBR to clear."
    third_parameter_invalid = 43,
    no_debug_information = 44,
    no_breakpoints = 45,
    register_while_running = 46,   // "Cannot access register while processor is running."
    uninitialized_memory = 47,
    snapshot_without_log = 48,
    opcode_size_invalid = 49,
    not_during_macro = 50,         // "Command not allowed during MACRO playback."
    relative_address_not_word = 51,
    displacement_not_word = 52,
    unknown_input = 53,
    not_while_running = 54,
    aborted_by_user = 55,          // "Command aborted by user."
    no_help_file = 56,
    no_source_line = 57,
    window_open_error = 58,
    s19_load_error = 59,
    user_abort = 60,
    no_object_code_for_line = 61,
    out_of_memory = 62,
    bad_start_address = 63,        // "Error in starting address."
    bad_end_address = 64,          // "Error in ending address."
    division_by_zero = 65,
    transmit_key_error = 66,
    // Not messages: both open the line "At location " + the error address + " - ".
    at_location = 98,
    at_location_too = 99,
};

inline constexpr int kErrorMessageCount = 66;

}  // namespace varnok
