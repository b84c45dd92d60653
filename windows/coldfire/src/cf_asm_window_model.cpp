/*
 * Every line entered or passed in goes through the line assembler, which returns an echo of what
 * happened. The shared write step replays that echo, and only then does the caller learn whether
 * the line was accepted. The exit path replays its echo the same way, so status output, macro
 * recording and redraws behave alike for each.
 */
#include "windows/coldfire/cf_asm_window_model.h"

#include "session/command/command_loop.h"

namespace varnok::coldfire {

CfAsmWindowModel::CfAsmWindowModel(CfLineAssembler& assembler, CommandLoop& loop, std::function<void()> memory_changed)
    : assembler_(assembler), loop_(loop), memory_changed_(std::move(memory_changed)) {}

ui::LineAssemblerWindowModel::Texts CfAsmWindowModel::current_texts() {
    return {assembler_.address_text(), assembler_.current_instruction()};
}

void CfAsmWindowModel::write(const CfAsmEcho& echo) {
    StatusOutput& status = loop_.status();
    for (const CfStatusItem& item : echo.status) {
        switch (item.kind) {
        case CfStatusItem::Kind::kText: status.write_status_text(item.text); break;
        case CfStatusItem::Kind::kLine: status.write_status_line(item.text); break;
        case CfStatusItem::Kind::kDebuggerMessage:
            loop_.messages().show_debugger_message(static_cast<DebuggerMessage>(item.number));
            break;
        case CfStatusItem::Kind::kErrorMessage: status.report_error(static_cast<ErrorMessage>(item.number)); break;
        }
    }
    // Recorded even when the assembler did not accept the input, since acceptance is not checked
    // here.
    loop_.record_macro_line(echo.macro_line);
    // An empty callback is skipped because calling an empty std::function throws.
    if (echo.memory_changed && memory_changed_) memory_changed_();
}

bool CfAsmWindowModel::assemble_string(std::string_view input) {
    const CfAsmEcho echo = assembler_.AssembleString(input);
    write(echo);
    return echo.accepted;
}

ui::LineAssemblerWindowModel::Entered CfAsmWindowModel::enter_line(std::string_view input) {
    const CfAsmEcho echo = assembler_.enter(input);
    write(echo);
    return {echo.accepted, echo.close};
}

}  // namespace varnok::coldfire
