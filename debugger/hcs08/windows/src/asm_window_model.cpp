/*
 * Feeds lines to the HCS08 line assembler, typed in the assembler window or read from a playing
 * macro, and passes the resulting echo to the status output, the macro recording and the code
 * windows. AsmCommand settles the start address and then picks one of the two sources. Both go
 * through assemble_string, so a line is echoed alike from either. A lone "." ends both kinds of
 * input.
 */
#include "debugger/hcs08/windows/asm_window_model.h"

#include "base/kstring.h"

namespace varnok::hcs08 {

std::optional<std::int64_t> ParameterOperands::evaluate(std::string_view text) {
    const auto value = parameters_.evaluate_word(trim_blanks(text), parameters_.default_radix);
    if (!value) return std::nullopt;
    return *value;
}

AsmWindowModel::AsmWindowModel(Hcs08LineAssembler& assembler, CommandLoop& loop,
                               std::function<void()> refresh_code_windows)
    : assembler_(assembler), loop_(loop), refresh_code_windows_(std::move(refresh_code_windows)) {}

void AsmWindowModel::show() {
    address_text_ = assembler_.address_text();
    current_ = assembler_.current_instruction();
    edit_ = current_;
    read_only_ = current_ == "unimplemented";
}

void AsmWindowModel::write(const AsmEcho& echo) {
    StatusOutput& status = loop_.status();
    if (!echo.status_text.empty()) status.write_status_text(echo.status_text);
    for (const auto& line : echo.status_lines) status.write_status_line(line);
    loop_.record_macro_line(echo.macro_line);
    if (echo.error_number != 0) status.report_error(static_cast<ErrorMessage>(echo.error_number));
    if (echo.refresh_code_windows && refresh_code_windows_) refresh_code_windows_();
}

bool AsmWindowModel::assemble_string(std::string_view input) {
    bool accepted = false;
    write(assembler_.AssembleString(input, accepted));
    return accepted;
}

// The "." line is assembled first, so its echo is still written, and error_visible_ then keeps its
// old value. After other input show() reloads address and instruction, which also replaces a
// rejected text in edit_.
bool AsmWindowModel::enter(std::string_view input) {
    const bool accepted = assemble_string(input);
    if (trim_blanks(input) == ".") return true;
    error_visible_ = !accepted;
    show();
    return false;
}

void AsmWindowModel::exit() { write(assembler_.exit_echo()); }

void AsmCommand::run(CommandContext& context) {
    CommandLoop& loop = context.loop;
    StatusOutput& status = loop.status();
    const ParameterResult& p = context.parameters.result;
    // The command word counts as a token, so two tokens mean an address was typed. Without one the
    // command resumes at the assembler's address, provided an earlier run has set started_.
    const bool address_given = context.command.token_count >= 2;
    if (address_given && !p.not_evaluated) {
        auto address = static_cast<std::uint32_t>(p.value);
        const std::uint32_t mask = loop.state().parameter_mask();
        // An address beyond the mask is reported but still used: with a mask of 0xFFFF, 0x12345
        // becomes 0x2345.
        if (address > mask) {
            status.report_error(ErrorMessage::value_masked);
            address &= mask;
        }
        window_.assembler().set_address(address);
    } else if (!started_ || address_given) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    started_ = true;
    if (loop.state().gui_status.macro_playing()) play_macro_lines(loop);
    else if (show_window_) show_window_();
    if (refresh_all_) refresh_all_();
}

void AsmCommand::play_macro_lines(CommandLoop& loop) {
    SessionState& state = loop.state();
    while (loop.macro_level_count() > 0 && state.gui_status.macro_playing() && !state.terminating()) {
        // The count before the read tells a blank line inside the macro, which is assembled, from
        // the empty result at the end of a level.
        const int levels = loop.macro_level_count();
        const std::string line = loop.read_macro_line();
        // The end of the file closed its level: there is no line to assemble.
        if (line.empty() && loop.macro_level_count() < levels) break;
        window_.assemble_string(line);
        if (trim_blanks(line) == ".") break;
        state.process_messages();
        if (state.key_waiting || state.macro_abort_requested) break;
    }
}

}  // namespace varnok::hcs08
