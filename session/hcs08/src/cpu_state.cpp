// The one-line CPU state of REG and STATUS, the CCR text of the CPU window, and DUMP.
#include "base/kstring.h"
#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

std::string ccr_text(std::uint8_t ccr) {
    std::string t;
    t += (ccr & 0x80) ? 'V' : '.';
    t += "11";
    t += (ccr & 0x10) ? 'H' : '.';
    t += (ccr & 0x08) ? 'I' : '.';
    t += (ccr & 0x04) ? 'N' : '.';
    t += (ccr & 0x02) ? 'Z' : '.';
    t += (ccr & 0x01) ? 'C' : '.';
    return t;
}

std::string cpu_state_text(const TMCURegisters& regs, Hcs08Disassembler& disassembler) {
    std::string t = "PC:" + word_to_hex(static_cast<std::uint16_t>(regs.pc)) + " A:" + byte_to_hex(regs.a) +
                    " HX:" + byte_to_hex(static_cast<std::uint8_t>(regs.h)) + byte_to_hex(regs.x) +
                    " SP:" + word_to_hex(static_cast<std::uint16_t>(regs.sp)) + " CCR:" + ccr_text(regs.GetCCR()) +
                    " [";
    std::uint32_t address = regs.pc & 0xFFFF;
    const std::string listing = disassembler.disassemble_at(address);
    std::string field = listing.size() >= kListingTextColumn ? listing.substr(kListingTextColumn - 1) : std::string();
    // The listing pads its text with blanks; the bracket closes right after the instruction.
    field = trim_trailing(field);
    constexpr std::size_t kMaxBeforeBracket = 75;
    if (t.size() + field.size() > kMaxBeforeBracket)
        field.resize(t.size() < kMaxBeforeBracket ? kMaxBeforeBracket - t.size() : 0);
    return t + field + "]";
}

const GuiRoutineRow<Hcs08GuiCommands> Hcs08GuiCommands::routines[] = {
    {gui_cmd::kRegisterLine, &Hcs08GuiCommands::cmd_reg},
    {gui_cmd::kDumpBytes, &Hcs08GuiCommands::cmd_dump_bytes},
    {gui_cmd::kDumpWords, &Hcs08GuiCommands::cmd_dump_words},
    {gui_cmd::kDumpLongs, &Hcs08GuiCommands::cmd_dump_longs},
};

bool Hcs08GuiCommands::execute_gui_command(CommandContext& context) {
    if (run_gui_routine(*this, routines, context)) return true;
    return next_ && next_->execute_gui_command(context);
}

void Hcs08GuiCommands::cmd_reg(CommandContext& context) {
    if (context.loop.state().target_running) {
        context.loop.status().report_error(ErrorMessage::register_while_running);
        return;
    }
    context.loop.status().write_status_line(target_.cpu_state_text());
}

void Hcs08GuiCommands::cmd_dump(CommandContext& context, int size) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    if (state.target_running) {
        status.report_error(ErrorMessage::invalid_while_running);
        return;
    }
    const std::uint32_t mask = state.parameter_mask();
    ParameterEvaluator& p = context.parameters;
    p.eval_command_parameter(context.command, 2);
    if (p.result.not_evaluated) {
        status.report_error(ErrorMessage::bad_start_address);
        return;
    }
    const auto start = static_cast<std::uint32_t>(p.result.value);
    if (start > mask) {
        status.report_error(ErrorMessage::first_parameter_invalid);
        return;
    }
    p.eval_command_parameter(context.command, 3);
    if (p.result.not_evaluated) {
        status.report_error(ErrorMessage::bad_end_address);
        return;
    }
    const auto end = static_cast<std::uint32_t>(p.result.value);
    if (end > mask || end < start) {
        status.report_error(ErrorMessage::second_parameter_invalid);
        return;
    }
    std::uint32_t per_line = size == 1 ? 16 : size == 2 ? 8 : 4;
    if (context.command.token_count >= 4) {
        p.eval_command_parameter(context.command, 4);
        // A width of 0 would never start a line.
        if (p.result.not_evaluated || p.result.value <= 0) {
            status.write_status_line("Error in width specifier");
            return;
        }
        per_line = static_cast<std::uint32_t>(p.result.value);
    }
    if (context.command.token_count > 4) {
        status.report_error(ErrorMessage::too_many_parameters);
        return;
    }
    // Every byte comes from the target, not from a window's cached copy.
    Hcs08MemoryAccess& memory = target_.memory();
    const bool cached = memory.cache_enabled();
    memory.set_cache_enabled(false);
    struct Restore {
        Hcs08MemoryAccess& memory;
        bool cached;
        ~Restore() { memory.set_cache_enabled(cached); }
    } restore{memory, cached};

    status.write_status_text("Dumping memory data, Press any key to abort.");
    std::string current;
    std::uint32_t in_line = 0;
    for (std::uint64_t a = start; a <= end; a += static_cast<std::uint64_t>(size)) {
        if (in_line == 0) {
            if (current.empty()) status.end_status_text();
            else status.write_status_line(current);
            current = long_to_hex(static_cast<std::uint32_t>(a));
            state.process_messages();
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

}  // namespace varnok::hcs08
