/*
 * Fills target memory, dumps it as bytes, words or longs, disassembles it and prints the
 * registers. Commands check their parameters before they touch the target. The register, dump and
 * disassembly commands refuse to work while the target runs, and the long operations can be
 * stopped with a key. A disassembly remembers where it stopped, so the next one can go on from
 * there without an address.
 */
#include "session/target_commands/memory_commands.h"

#include "base/kstring.h"
#include "session/command/command_numbers.h"

namespace varnok {

void MemoryCommands::fill(CommandContext& context, int unit) {
    // Each parameter is evaluated only if the one before it was valid, so a bad start skips the
    // rest and one message covers all three.
    const auto start = parameter(context, 2);
    const auto end = start ? parameter(context, 3) : std::nullopt;
    const auto value = end ? parameter(context, 4) : std::nullopt;
    if (!start || !end || !value) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    // Masked before the comparison, so the order and evenness tests see the addresses that are
    // really written.
    const std::uint32_t s = masked(*start);
    const std::uint32_t e = masked(*end);
    if (e < s) {
        message(DebuggerMessage::first_address_not_less);
        return;
    }
    // A long fill needs even addresses too, but not multiples of four.
    if (unit > 1 && ((s & 1) || (e & 1))) {
        message(DebuggerMessage::odd_word_access);
        return;
    }
    text("Filling .");
    std::uint32_t a = s;
    bool aborted = false;
    while (a <= e) {
        if (key_pressed()) {
            aborted = true;
            break;
        }
        // Whole units only: start and end of a word or long fill are even, so the end is
        // where the last word starts, and the last long may reach past it.
        if (unit == 1) session_.memory().write_memory_byte(a, static_cast<std::uint8_t>(*value));
        else if (unit == 2) session_.memory().write_memory_word(a, static_cast<std::uint16_t>(*value));
        else session_.memory().write_memory_long(a, *value);
        const std::uint32_t next = a + static_cast<std::uint32_t>(unit);
        // Prints a dot for each 256-byte boundary reached within the range. A long written at
        // 0x1FE checks 0x1FF to 0x202 and gives one dot for 0x200, which a test of the start
        // address alone would miss.
        for (std::uint32_t b = a + 1; b <= next && b <= e + 1; ++b)
            if ((b & 0xFF) == 0) text(".");
        a = next;
    }
    if (aborted) {
        // Takes the key that stopped the fill, so it is not left waiting for whatever reads the
        // keyboard next.
        read_key();
        line(" User aborted");
    } else {
        line(" done");
    }
    // Done after an abort too, because part of the range may already have been written.
    flags().follow_pc = true;
    after_run_code_refresh();
}

namespace {
const GuiRoutineRow<TargetGuiCommands> gui_routines[] = {
    {gui_cmd::kRegisterLine, &TargetGuiCommands::cmd_reg},
    {gui_cmd::kDumpBytes, &TargetGuiCommands::cmd_dump_bytes},
    {gui_cmd::kDumpWords, &TargetGuiCommands::cmd_dump_words},
    {gui_cmd::kDumpLongs, &TargetGuiCommands::cmd_dump_longs},
    {gui_cmd::kDisassemble, &TargetGuiCommands::cmd_dasm},
};
}  // namespace

const std::span<const GuiRoutineRow<TargetGuiCommands>> TargetGuiCommands::routines{gui_routines};

void TargetGuiCommands::cmd_reg(CommandContext& context) {
    if (context.loop.state().target_running) {
        context.loop.status().report_error(ErrorMessage::register_while_running);
        return;
    }
    for (const std::string& text : session_.register_lines()) context.loop.status().write_status_line(text);
}

// Both ends are inclusive, and an end equal to the start is accepted. Addresses above the mask are
// refused, not masked as in cmd_dasm. The outputs count only when the result is true, since start
// may be set before the end is found to be bad.
bool address_range(CommandContext& context, std::uint32_t& start, std::uint32_t& end) {
    StatusOutput& status = context.loop.status();
    const std::uint32_t mask = context.loop.state().parameter_mask();
    ParameterEvaluator& p = context.parameters;
    p.eval_command_parameter(context.command, 2);
    if (p.result.not_evaluated) {
        status.report_error(ErrorMessage::bad_start_address);
        return false;
    }
    start = static_cast<std::uint32_t>(p.result.value);
    if (start > mask) {
        status.report_error(ErrorMessage::first_parameter_invalid);
        return false;
    }
    p.eval_command_parameter(context.command, 3);
    if (p.result.not_evaluated) {
        status.report_error(ErrorMessage::bad_end_address);
        return false;
    }
    end = static_cast<std::uint32_t>(p.result.value);
    if (end > mask || end < start) {
        status.report_error(ErrorMessage::second_parameter_invalid);
        return false;
    }
    return true;
}

void TargetGuiCommands::dump(CommandContext& context, int size) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    if (state.target_running) {
        status.report_error(ErrorMessage::invalid_while_running);
        return;
    }
    std::uint32_t start = 0, end = 0;
    if (!address_range(context, start, end)) return;
    ParameterEvaluator& p = context.parameters;
    // The default is 16 bytes to a line for each size: 16 bytes, 8 words or 4 longs. A width given
    // by the user counts units, not bytes.
    std::uint32_t per_line = size == 1 ? 16 : size == 2 ? 8 : 4;
    if (context.command.token_count >= 4) {
        p.eval_command_parameter(context.command, 4);
        // A width of 0 would never start a line.
        if (p.result.not_evaluated || p.result.value <= 0) {
            status.write_error_line("Error in width specifier");
            return;
        }
        per_line = static_cast<std::uint32_t>(p.result.value);
    }
    if (context.command.token_count > 4) {
        status.report_error(ErrorMessage::too_many_parameters);
        return;
    }
    // Every byte comes from the target, not from a window's cached copy: the cache starts
    // empty and is filled afresh, a line (a block read) at a time instead of a transfer per
    // byte, and it is left empty again for the windows.
    TargetMemoryAccess& memory = session_.memory();
    const bool cached = memory.cache_enabled();
    memory.invalidate_cache();
    memory.set_cache_enabled(true);
    // The destructor also runs on the return after a key press and when a read throws, so the
    // cache setting is put back on those paths too. It empties the cache before restoring the
    // setting.
    struct Restore {
        TargetMemoryAccess& memory;
        bool cached;
        ~Restore() {
            memory.invalidate_cache();
            memory.set_cache_enabled(cached);
        }
    } restore{memory, cached};

    status.write_status_text("Dumping memory data, Press any key to abort.");
    std::string current;
    std::uint32_t in_line = 0;
    // The counter has 64 bits, so a dump up to 0xFFFFFFFF ends; a 32-bit one would wrap to 0 and
    // go on. A word or long that starts at or before the end is read whole, even if it reaches
    // past it.
    for (std::uint64_t a = start; a <= end; a += static_cast<std::uint64_t>(size)) {
        if (in_line == 0) {
            // Starting a new line writes out the one before it. The first time there is none, so
            // the prompt text is ended instead, and the last line is written after the loop.
            if (current.empty()) status.end_status_text();
            else status.write_status_line(current);
            current = long_to_hex(static_cast<std::uint32_t>(a));
            state.process_messages();
            // Keys are looked at only when a line starts, after the previous one is written, so an
            // abort loses no finished line.
            if (poll_keyboard(state)) {
                read_key_code(state);
                status.end_status_text();
                status.report_error(ErrorMessage::operator_interrupt);
                return;
            }
        }
        const auto address = static_cast<std::uint32_t>(a);
        current += ' ';
        if (size == 1) current += byte_hex_or_unknown(memory.read_memory_byte(address));
        else if (size == 2) current += word_to_hex(memory.read_memory_word(address));
        else current += long_to_hex(memory.read_memory_long(address));
        if (++in_line == per_line) in_line = 0;
    }
    if (!current.empty()) status.write_status_line(current);
}

void TargetGuiCommands::cmd_dasm(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    if (!session_.disassembles()) throw CommandException(std::string(kCommandNotAvailable));
    std::string listing;
    if (state.target_running) {
        status.report_error(ErrorMessage::invalid_while_running);
        return;
    }
    ParameterEvaluator& p = context.parameters;
    const bool start_given = context.command.token_count >= 2;
    p.eval_command_parameter(context.command, 2);
    std::uint32_t start = 0;
    if (!p.result.not_evaluated) {
        start = static_cast<std::uint32_t>(p.result.value) & state.parameter_mask();
    } else if (!dasm_next_ || start_given) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    } else {
        start = *dasm_next_;
    }
    std::uint32_t end = start;
    if (context.command.token_count >= 3) {
        p.eval_command_parameter(context.command, 3);
        if (p.result.not_evaluated) {
            status.report_error(ErrorMessage::second_parameter_invalid);
            return;
        }
        end = static_cast<std::uint32_t>(p.result.value) & state.parameter_mask();
    } else {
        // Without an end address, this call moves end past the instruction at start, so the loop
        // below lists exactly that one. The text it produces here is replaced in the loop.
        session_.disassemble_at(end, listing);
    }
    if (end < start) {
        status.report_error(ErrorMessage::second_address_not_greater);
        return;
    }
    std::uint32_t address = start;
    // The end is exclusive: an instruction that starts before it is listed whole, and an end equal
    // to the start lists nothing. disassemble_at itself advances the address.
    while (address < end) {
        session_.disassemble_at(address, listing);
        status.write_status_line(listing);
        state.process_messages();
        if (state.key_waiting) {
            read_key_char(state);
            status.report_error(ErrorMessage::operator_interrupt);
            break;
        }
    }
    // Set after a key press as well, so the next command without an address continues behind the
    // last line shown.
    dasm_next_ = address;
}

}  // namespace varnok
