/*
 * Runs an interactive line assembler: each entered line is turned into code words, written to
 * target memory at the current address and echoed as status items. AssembleString cuts off the
 * comment, cf_assemble_and_write encodes and writes, and the address moves on past what was
 * written. The address is state shared by all calls, so lines must be entered in the order they
 * are to lie in memory. A rejected line leaves the address where it was.
 */
#include "cpu/coldfire/line_assembler.h"
#include "platform/text.h"

namespace varnok::coldfire {

namespace {

std::string trim(std::string_view s) { return std::string(text::trim(s)); }

std::string hex8(std::uint32_t v) { return text::hex(v, 8); }

CfStatusItem text_item(std::string text) { return {CfStatusItem::Kind::kText, 0, std::move(text)}; }
CfStatusItem line_item(std::string text) { return {CfStatusItem::Kind::kLine, 0, std::move(text)}; }

} // namespace

CfLineAssembler::CfLineAssembler(WritableCodeMemory& memory, CfValueEvaluator& evaluator, const AddressNamer* namer,
                                 std::uint32_t address_mask)
    : memory_(memory), evaluator_(evaluator), disassembler_(memory, namer), mask_(address_mask) {}

std::string CfLineAssembler::address_text() const { return "$" + hex8(address_); }

std::string CfLineAssembler::current_instruction() {
    std::uint32_t a = address_;
    return std::string(cf_instruction_text(disassembler_.cf_disassemble(a)));
}

std::string CfLineAssembler::listing40(std::uint32_t address) {
    std::string line = disassembler_.cf_disassemble(address);
    // Pads a short listing and cuts a long one, so the text that follows starts in the same
    // column.
    line.resize(40, ' ');
    return line;
}

int CfLineAssembler::cf_assemble_and_write(std::string_view line, std::vector<CfStatusItem>& status) {
    const CfAsmResult result = cf_assemble_line(line, address_, evaluator_);
    status.insert(status.end(), result.messages.begin(), result.messages.end());
    if (!result.ok()) return 0;
    memory_.invalidate_cache();
    int written = 0;
    // Words go out in order, two bytes apart, and the mask wraps a line that crosses the end of
    // the address space.
    for (std::uint16_t w : result.words) {
        if (!memory_.write_code_word((address_ + static_cast<std::uint32_t>(written)) & mask_, w)) {
            // A word the target refused is reported and the line counts as not written; the
            // words before it did change target memory, so the windows are redrawn.
            status.push_back({CfStatusItem::Kind::kDebuggerMessage, asm_message::kBusCycle, {}});
            partial_write_ = written > 0;
            return 0;
        }
        written += 2;
    }
    return written;
}

CfAsmEcho CfLineAssembler::AssembleString(std::string_view input) {
    CfAsmEcho echo;
    const std::string trimmed = trim(input);
    echo.status.push_back(text_item(">" + listing40(address_) + ">"));
    echo.status.push_back(line_item("\x01" + trimmed));
    echo.macro_line = trimmed;

    if (trimmed.empty()) {
        std::uint32_t a = address_;
        echo.status.push_back(line_item(" " + listing40(a)));
        // This call is made for its effect on a, which it moves to the next instruction; an empty
        // line thus steps over code without changing it.
        disassembler_.cf_disassemble(a);
        address_ = a & mask_;
        echo.accepted = true;
        return echo;
    }
    const std::size_t semi = trimmed.find(';');
    const std::string text = trim(std::string_view(trimmed).substr(0, semi));
    const std::uint32_t start = address_;
    partial_write_ = false;
    const int written = cf_assemble_and_write(text, echo.status);
    // A refused second word still counts as a change, though the address stays and the line is not
    // accepted.
    echo.memory_changed = partial_write_;
    if (written > 0) {
        address_ = (address_ + static_cast<std::uint32_t>(written)) & mask_;
        echo.status.push_back(line_item(" " + listing40(start)));
        echo.memory_changed = true;
        echo.accepted = true;
        return echo;
    }
    // A lone "." ends the session in enter, so it gets no error although it assembles to nothing.
    if (trimmed != ".") echo.status.push_back({CfStatusItem::Kind::kErrorMessage, kUnknownInputError, {}});
    return echo;
}

CfAsmEcho CfLineAssembler::enter(std::string_view edit_text) {
    CfAsmEcho echo = AssembleString(edit_text);
    if (trim(edit_text) == ".") echo.close = true;
    return echo;
}

CfAsmEcho CfLineAssembler::exit_echo() const {
    CfAsmEcho echo;
    echo.status.push_back(text_item(">" + hex8(address_) + ">"));
    echo.status.push_back(line_item("\x01."));
    echo.macro_line = ".";
    echo.close = true;
    return echo;
}

} // namespace varnok::coldfire
