/*
 * Feeds lines to the line assembler, typed in its window or read from a playing macro.
 * AsmCommand::run sets the start address and then plays macro lines or shows the window, while
 * enter handles one typed line and refreshes the displayed texts. In both ways a line holding only
 * "." ends the input.
 */
#include "windows/line_assembler_window.h"

#include "base/kstring.h"
#include "session/command/command_loop.h"
#include "session/command/command_sets.h"

namespace varnok::ui {

void LineAssemblerWindowModel::show() {
    // FormShow hides the error label.
    error_visible_ = false;
    read_texts();
}

void LineAssemblerWindowModel::read_texts() {
    Texts t = current_texts();
    address_text_ = std::move(t.address);
    current_ = std::move(t.instruction);
    read_only_ = t.read_only;
}

LineAssemblerWindowModel::Entered LineAssemblerWindowModel::enter_line(std::string_view input) {
    Entered e;
    // The closing "." goes to assemble_string as well; it is recognised here separately, with
    // blanks around it ignored.
    e.accepted = assemble_string(input);
    e.close = trim_blanks(input) == ".";
    return e;
}

bool LineAssemblerWindowModel::enter(std::string_view input) {
    const Entered e = enter_line(input);
    // "." closes the window without a further echo.
    if (e.close) return true;
    read_texts();
    error_visible_ = !e.accepted;
    return false;
}

void AsmCommand::run(CommandContext& context) {
    CommandLoop& loop = context.loop;
    StatusOutput& status = loop.status();
    const ParameterResult& p = context.parameters.result;
    const bool address_given = context.command.token_count >= 2;
    if (address_given && !p.not_evaluated) {
        auto address = static_cast<std::uint32_t>(p.value);
        const std::uint32_t mask = loop.state().parameter_mask();
        // An address beyond the mask is reported but still used: with mask 0xFFFF, 0x12345 becomes
        // 0x2345.
        if (address > mask) {
            status.report_error(ErrorMessage::value_masked);
            address &= mask;
        }
        window_.set_address(address);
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
    // All conditions are tested before each line, since handling messages can end the macro or the
    // program in between.
    while (loop.macro_level_count() > 0 && state.gui_status.macro_playing() && !state.terminating()) {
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

}  // namespace varnok::ui
