#pragma once
// The HCS08 CPU window ("CPU08") and its condition-code editor ("Change CCR"): the label
// texts of the registers, their running placeholders, which labels a refresh changed, the
// register edits that become command lines, and the snapshot. The window only shows them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/hcs08/registers.h"
#include "windows/color_roles.h"

namespace varnok::hcs08 {

inline constexpr std::string_view kCpuWindowCaption = "CPU08";
inline constexpr std::string_view kCcrEditorCaption = "Change CCR";

enum class CpuField { acca, hreg, xreg, pc, ccr, sp };
inline constexpr std::array<CpuField, 6> kCpuFields = {CpuField::acca, CpuField::hreg, CpuField::xreg,
                                                       CpuField::pc,   CpuField::ccr,  CpuField::sp};

// The input box of a register edit and the command its answer becomes.
struct RegisterEdit {
    std::string caption;  // "Change ACCA Value"
    std::string prompt;   // "New Value"
    std::string command;  // "A " (the answer follows as typed)
};

// The pop-up menu: its items in order and the field each edits (CCR opens the editor).
struct CpuMenuItem {
    std::string_view caption;
    CpuField field;
};
const std::vector<CpuMenuItem>& cpu_menu_items();

class CpuWindowModel {
public:
    explicit CpuWindowModel(const TMCURegisters& regs);

    std::string_view caption() const { return kCpuWindowCaption; }
    std::string_view name_text(CpuField field) const;
    const std::string& value_text(CpuField field) const;

    // refresh_cpu_window: running shows the placeholders; otherwise each value label whose
    // text differs from the register model is rewritten. The fields rewritten (the only
    // labels repainted), CCR last.
    std::vector<CpuField> refresh(bool running);
    std::vector<CpuField> show_running();
    // cpu_window_show_pc.
    bool show_pc();

    // A click on a value or a menu item: while running error 35 (nothing else); otherwise
    // the input box of the field (CCR has none: it opens the editor instead).
    std::optional<RegisterEdit> begin_edit(CpuField field, bool running, int& error) const;

    // The three banner lines of SNAPSHOT (65 "*", caption + " - SNAPSHOT", the registers).
    std::vector<std::string> snapshot_lines() const;

private:
    std::string& value(CpuField field);
    bool set(CpuField field, std::string text);

    const TMCURegisters& regs_;
    std::array<std::string, 6> values_;
};

// The editor works on its own copy of the CCR: Cancel leaves the register model alone.
class CcrEditorModel {
public:
    // N and Z are never both shown set: the working byte starts with N clear then.
    explicit CcrEditorModel(std::uint8_t ccr);

    std::uint8_t working() const { return working_; }
    std::string label_text() const;  // "CCR : " + the CCR text
    // The buttons in the form's order: H, I, N, Z, C, V.
    static constexpr std::array<std::uint8_t, 6> kBits = {0x10, 0x08, 0x04, 0x02, 0x01, 0x80};
    static std::string_view bit_label(std::uint8_t bit);  // "H bit" ...
    std::string_view button_caption(std::uint8_t bit) const { return (working_ & bit) ? "1" : "0"; }
    // Setting N clears Z and setting Z clears N.
    void toggle(std::uint8_t bit);
    // OK: "CCR " + two hex digits.
    std::string ok_command() const;

private:
    std::uint8_t working_;
};

} // namespace varnok::hcs08
