/*
 * Feeds typed lines to the line assembler and carries out what it answers. Each submitted line,
 * and the exit, yields an echo that write() turns into status output, a macro record, an error
 * report and a code window refresh, in that order. Operand texts are trimmed and evaluated with
 * the parameters' default radix.
 */
#include "windows/hcs08/asm_window_model.h"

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

ui::LineAssemblerWindowModel::Texts AsmWindowModel::current_texts() {
    Texts t{assembler_.address_text(), assembler_.current_instruction()};
    // The match is on the assembler's exact wording, so the two texts must change together.
    t.read_only = t.instruction == "unimplemented";
    return t;
}

void AsmWindowModel::write(const AsmEcho& echo) {
    StatusOutput& status = loop_.status();
    if (!echo.status_text.empty()) status.write_status_text(echo.status_text);
    for (const auto& line : echo.status_lines) status.write_status_line(line);
    loop_.record_macro_line(echo.macro_line);
    if (echo.error_number != 0) status.report_error(static_cast<ErrorMessage>(echo.error_number));
    // The callback may be empty, so it is tested before the call.
    if (echo.refresh_code_windows && refresh_code_windows_) refresh_code_windows_();
}

bool AsmWindowModel::assemble_string(std::string_view input) {
    bool accepted = false;
    write(assembler_.AssembleString(input, accepted));
    return accepted;
}

void AsmWindowModel::exit() { write(assembler_.exit_echo()); }

}  // namespace varnok::hcs08
