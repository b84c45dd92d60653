/*
 * Turns the CPU registers into label texts, and label edits into command lines. refresh() compares
 * fresh register texts with the stored ones through set() and returns the fields that differ, so a
 * caller can repaint just those. Edits don't write the registers here: they return a command
 * prefix, or for the CCR go through CcrEditorModel, whose byte becomes a command in ok_command().
 * snapshot_lines() reads the stored texts, so it depends on an earlier refresh.
 */
#include "windows/hcs08/cpu_window_model.h"

#include "base/kstring.h"
#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

namespace {

struct FieldInfo {
    CpuField field;
    std::string_view name;
    std::string_view edit_name;  // in the input box's caption
    std::string_view command;
    std::string_view running;
};

// Rows must stay in the order of the CpuField values, because info() uses the enum value as the
// index and doesn't check the field column.
constexpr FieldInfo kFieldInfo[] = {
    {CpuField::acca, "ACCA", "ACCA", "A ", "--"},
    {CpuField::hreg, "HREG", "HREG", "HREG ", "--"},
    {CpuField::xreg, "XREG", "XREG", "X ", "--"},
    {CpuField::pc, "PC", "PC", "PC ", "----"},
    {CpuField::ccr, "CCR", "CCR", "CCR ", "-11-----"},
    {CpuField::sp, "SP", "SP", "SP ", "--"},
};

const FieldInfo& info(CpuField f) { return kFieldInfo[static_cast<std::size_t>(f)]; }

}  // namespace

const std::vector<CpuMenuItem>& cpu_menu_items() {
    // "Ser" is the item's caption as users know it.
    static const std::vector<CpuMenuItem> items = {
        {"Set &Accumulator", CpuField::acca},          {"Ser &HREG Index Register", CpuField::hreg},
        {"Set XREG Inde&x Register", CpuField::xreg},  {"Set Stack Pointer", CpuField::sp},
        {"Set &PC", CpuField::pc},                     {"Set Condition Codes", CpuField::ccr},
    };
    return items;
}

// Keeps a reference, so the registers must outlive the model. The texts start empty, which makes
// the first refresh report all six fields.
CpuWindowModel::CpuWindowModel(const TMCURegisters& regs) : regs_(regs) {}

std::string_view CpuWindowModel::name_text(CpuField field) const { return info(field).name; }

const std::string& CpuWindowModel::value_text(CpuField field) const {
    return values_[static_cast<std::size_t>(field)];
}

std::string& CpuWindowModel::value(CpuField field) { return values_[static_cast<std::size_t>(field)]; }

bool CpuWindowModel::set(CpuField field, std::string text) {
    if (value(field) == text) return false;
    value(field) = std::move(text);
    return true;
}

std::vector<CpuField> CpuWindowModel::show_running() {
    std::vector<CpuField> changed;
    for (CpuField f : kCpuFields)
        if (set(f, std::string(info(f).running))) changed.push_back(f);
    return changed;
}

std::vector<CpuField> CpuWindowModel::refresh(bool running) {
    if (running) return show_running();
    std::vector<CpuField> changed;
    // This order becomes the order of the returned list; the CCR comes last here, unlike in
    // kCpuFields.
    const std::pair<CpuField, std::string> texts[] = {
        {CpuField::acca, byte_to_hex(regs_.a)},
        {CpuField::hreg, byte_to_hex(static_cast<std::uint8_t>(regs_.h))},
        {CpuField::xreg, byte_to_hex(regs_.x)},
        {CpuField::pc, word_to_hex(static_cast<std::uint16_t>(regs_.pc))},
        {CpuField::sp, word_to_hex(static_cast<std::uint16_t>(regs_.sp))},
        {CpuField::ccr, ccr_text(regs_.GetCCR())},
    };
    for (const auto& [field, text] : texts)
        if (set(field, text)) changed.push_back(field);
    return changed;
}

bool CpuWindowModel::show_pc() { return set(CpuField::pc, word_to_hex(static_cast<std::uint16_t>(regs_.pc))); }

// An empty result has two meanings that error tells apart: 35 for a running target, 0 for the CCR,
// which has no input box. The running test comes first, so the CCR is refused too while the target
// runs.
std::optional<RegisterEdit> CpuWindowModel::begin_edit(CpuField field, bool running, int& error) const {
    error = 0;
    if (running) {
        error = static_cast<int>(ErrorMessage::invalid_while_running);
        return std::nullopt;
    }
    if (field == CpuField::ccr) return std::nullopt;
    return RegisterEdit{"Change " + std::string(info(field).edit_name) + " Value", "New Value",
                        std::string(info(field).command)};
}

std::vector<std::string> CpuWindowModel::snapshot_lines() const {
    std::string registers;
    // These are the label texts, not the registers: after show_running() the line holds
    // placeholders such as PC:----.
    for (CpuField f : {CpuField::pc, CpuField::acca, CpuField::hreg, CpuField::xreg, CpuField::sp, CpuField::ccr})
        registers += " " + std::string(info(f).name) + ":" + value_text(f);
    return {std::string(65, '*'), std::string(kCpuWindowCaption) + " - SNAPSHOT", registers};
}

// ---- the CCR editor ----

CcrEditorModel::CcrEditorModel(std::uint8_t ccr)
    : working_((ccr & 0x06) == 0x06 ? static_cast<std::uint8_t>(ccr & ~0x04) : ccr) {}

std::string CcrEditorModel::label_text() const { return "CCR : " + ccr_text(working_); }

std::string_view CcrEditorModel::bit_label(std::uint8_t bit) {
    switch (bit) {
    case 0x10: return "H bit";
    case 0x08: return "I bit";
    case 0x04: return "N bit";
    case 0x02: return "Z bit";
    case 0x01: return "C bit";
    case 0x80: return "V bit";
    default: return "";
    }
}

void CcrEditorModel::toggle(std::uint8_t bit) {
    // The partner bit is cleared just when the toggled bit turns on. From 0x62, toggling 0x04
    // gives 0x66, then clearing 0x02 gives 0x64; toggling 0x04 again gives 0x60, with both clear.
    working_ ^= bit;
    if ((working_ & bit) != 0) {
        if (bit == 0x04) working_ &= static_cast<std::uint8_t>(~0x02);
        else if (bit == 0x02) working_ &= static_cast<std::uint8_t>(~0x04);
    }
}

std::string CcrEditorModel::ok_command() const { return "CCR " + byte_to_hex(working_); }

}  // namespace varnok::hcs08
