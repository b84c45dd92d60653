/*
 * Lets the user pick a register description and build a value for it field by field, ending in one
 * line with the hex value and a caption. run_register_viewer drives the lists through the UI,
 * reads the chosen block and hands a RegisterViewerModel to the edit window. The model keeps one
 * record and the index of the current field; stepping, typing a digit and choosing a listed value
 * all end in set_field_value. Labels and rows are worked out from that record on each call, so an
 * edit leaves nothing stale. Description lines have fixed columns, counted from 1.
 */
#include "editor/register_viewer.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::editor {

namespace {

// Columns count from 1, so c must not be 0; past the end of a short line the column reads as
// blank.
char column(std::string_view line, std::size_t c) { return c <= line.size() ? line[c - 1] : ' '; }

std::string_view from_column(std::string_view line, std::size_t c) {
    return c <= line.size() ? line.substr(c - 1) : std::string_view();
}

// Both ends are inclusive and the last one is clipped to the line. On a line of 8 characters,
// columns 3 to 10 give 8 - 3 + 1 = 6 characters.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    if (first > line.size()) return {};
    return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// A narrow line leaves column 7 blank after its value, so a character there means the value runs
// on to column 10.
bool wide_value_line(std::string_view line) { return line.size() >= 7 && column(line, 7) != ' '; }

// The value of a value line (columns 3-6, or 3-10 on a wide line); nothing when they hold
// no hex number (an "N" line, a scaled description).
std::optional<std::uint32_t> value_of_line(std::string_view line) {
    // Text with its own sign or radix mark is refused because "$" is put in front below, and more
    // than 8 hex digits would not fit in 32 bits.
    const std::string digits = trim_blanks(wide_value_line(line) ? columns(line, 3, 10) : columns(line, 3, 6));
    if (digits.empty() || digits.size() > 8 || digits.find_first_of("+-$hHxX") != std::string::npos) return std::nullopt;
    std::uint32_t v = 0;
    if (!text_to_long("$" + digits, v)) return std::nullopt;
    return v;
}

// Shifting a 32-bit value by 32 is undefined, so full width has its own case. A width of 3 gives 8
// - 1 = 7.
std::uint32_t mask_of(int width) { return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u); }

std::string two_digits(int n) { return pad_left_with(std::to_string(n), '0', 2); }

}  // namespace

RegisterViewerModel::RegisterViewerModel(cpu::RegisterRecord record, std::string chosen_row)
    : record_(std::move(record)), caption_(std::move(chosen_row)) {
    // Editing starts from zero, whatever value the record came with.
    record_.value = 0;
}

// An index past the last field is ignored and the earlier selection stays.
void RegisterViewerModel::select_field(std::size_t field) {
    if (field < record_.fields.size()) current_ = field;
}

// Four parts joined by tabs: bit range, name columns, value text and description. Bits 7 to 4 show
// as "07-04", a single bit 7 as "07". An index out of range gives seven blanks without tabs.
std::string RegisterViewerModel::row(std::size_t field) const {
    if (field >= record_.fields.size()) return std::string(7, ' ');
    const cpu::RegisterField& f = record_.fields[field];
    std::string bits = two_digits(f.high);
    if (f.low != f.high) bits += "-" + two_digits(f.low);
    const int i = static_cast<int>(field);
    return bits + "\t" + trim_blanks(columns(f.line, 5, 35)) + "\t" + cpu::register_field_text(record_, i) + "\t" +
           trim_trailing(cpu::register_field_description(record_, i));
}

std::vector<std::string> RegisterViewerModel::rows() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < record_.fields.size(); ++i) out.push_back(row(i));
    return out;
}

std::string RegisterViewerModel::value_label() const { return cpu::register_value_text(record_); }

std::string RegisterViewerModel::access_label() const {
    std::string text = cpu::register_access_text(record_, static_cast<int>(current_));
    // Pads or cuts to exactly ten characters, so the label keeps its width from field to field.
    text.resize(10, ' ');
    return text;
}

AccessColours RegisterViewerModel::access_colours() const {
    if (current_ >= record_.fields.size()) return AccessColours::other;
    switch (record_.fields[current_].access) {
    case 'B': return AccessColours::read_write;
    case 'R': return AccessColours::read_only;
    case 'W': return AccessColours::write_only;
    default: return AccessColours::other;
    }
}

std::string RegisterViewerModel::description() const {
    return cpu::register_field_description(record_, static_cast<int>(current_));
}

// Also true when there is no current field, so the editing methods that test it first can index
// fields[current_] without a check of their own.
bool RegisterViewerModel::read_only() const {
    return current_ >= record_.fields.size() || record_.fields[current_].access == 'R';
}

// After construction, record_.value changes only here. The value is passed on unmasked; step,
// type_digit and choose_value_line cut it to the field width first.
void RegisterViewerModel::set_field_value(std::uint32_t value) {
    if (read_only()) return;
    record_.value = cpu::with_field_value(record_, static_cast<int>(current_), value);
}

void RegisterViewerModel::step(int delta) {
    if (read_only()) return;
    const std::uint32_t mask = mask_of(record_.fields[current_].width());
    const std::uint32_t v = cpu::register_field_value(record_, static_cast<int>(current_));
    // Unsigned arithmetic and the mask make the value wrap at both ends. In a 3-bit field 7 + 1
    // gives 8 & 7 = 0, and 0 - 1 gives 7.
    set_field_value((v + static_cast<std::uint32_t>(delta)) & mask);
}

void RegisterViewerModel::type_digit(int digit) {
    if (read_only() || digit < 0 || digit > 15) return;
    const std::uint32_t mask = mask_of(record_.fields[current_].width());
    const std::uint32_t v = cpu::register_field_value(record_, static_cast<int>(current_));
    // Digits shift in from the right and the oldest drop out at the top. In an 8-bit field holding
    // $12, typing 3 gives $123 & $FF = $23.
    set_field_value(((v << 4) | static_cast<std::uint32_t>(digit)) & mask);
}

bool RegisterViewerModel::has_value_list() const {
    return current_ < record_.fields.size() && !record_.fields[current_].values.empty();
}

std::string RegisterViewerModel::value_list_title() const {
    if (current_ >= record_.fields.size()) return {};
    return " " + std::string(columns(record_.fields[current_].line, 5, 34)) + " ";
}

// Each row is the formatted value followed by the rest of the stored line, which begins after the
// value columns: at 11 on a wide line, at 7 otherwise.
std::vector<std::string> RegisterViewerModel::value_list_rows() const {
    std::vector<std::string> out;
    if (current_ >= record_.fields.size()) return out;
    const auto& values = record_.fields[current_].values;
    for (std::size_t k = 0; k < values.size(); ++k)
        out.push_back(cpu::register_value_line_text(record_, static_cast<int>(current_), k) +
                      std::string(from_column(values[k], wide_value_line(values[k]) ? 11 : 7)));
    return out;
}

std::size_t RegisterViewerModel::value_list_start() const {
    if (current_ >= record_.fields.size()) return 0;
    const auto& values = record_.fields[current_].values;
    const std::uint32_t v = cpu::register_field_value(record_, static_cast<int>(current_));
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto value = value_of_line(values[k]);
        if (!value || *value == v) return k;
    }
    return 0;
}

// True only when the register value really changed; choosing the value already set returns false,
// as does a line that cannot be chosen.
bool RegisterViewerModel::choose_value_line(std::size_t line) {
    if (read_only() || !cpu::value_line_selectable(record_, static_cast<int>(current_), line)) return false;
    const auto value = value_of_line(record_.fields[current_].values[line]);
    if (!value) return false;
    const std::uint32_t before = record_.value;
    set_field_value(*value & mask_of(record_.fields[current_].width()));
    return record_.value != before;
}

std::string RegisterViewerModel::code_line() const {
    const std::uint32_t v = record_.value;
    // Type 'B' keeps the low 8 bits and 'W' the low 16; other types print all 32.
    const std::string hex = record_.type == 'B'   ? byte_to_hex(static_cast<std::uint8_t>(v))
                            : record_.type == 'W' ? word_to_hex(static_cast<std::uint16_t>(v))
                                                  : long_to_hex(v);
    return "$" + hex + " ;" + caption_;
}

// Status 0 comes with the finished text, 1 means the file list was left, 2 that there are no
// register files, and 3 that a file or block could not be read. The last two have already been
// reported through ui.error.
RegisterViewerResult run_register_viewer(std::span<const std::filesystem::path> folders, RegisterViewerUi& ui,
                                         int column_shift, std::uint32_t mask, std::uint32_t base) {
    RegisterViewerResult result;
    const int shift = std::clamp(column_shift, 1, 8);
    while (true) {
        // Read again on each return to the file list. Titles are built in the same order, so a
        // picked index serves both vectors.
        const std::vector<cpu::RegisterFileEntry> files = cpu::list_register_files(folders);
        if (files.empty()) {
            ui.error(cpu::kNoRegisterFiles);
            result.status = 2;
            return result;
        }
        std::vector<std::string> titles;
        for (const auto& f : files) titles.push_back(f.title);
        const auto chosen_file = ui.pick(cpu::kChooseRegisterBlockCaption, titles, 0);
        if (!chosen_file || *chosen_file >= files.size()) {
            result.status = 1;
            return result;
        }
        std::string error;
        const auto file = cpu::load_register_block_file(files[*chosen_file].path, &error);
        if (!file) {
            ui.error(error);
            result.status = 3;
            return result;
        }
        // The register list; Escape there goes back to the file list.
        const std::vector<std::string> registers = cpu::read_register_list(*file, shift);
        bool back_to_files = false;
        while (!back_to_files) {
            const auto chosen = ui.pick(" " + file->title + " ", registers, 0);
            if (!chosen || *chosen >= registers.size()) {
                back_to_files = true;
                break;
            }
            auto record = cpu::read_register_block(*file, *chosen, mask, base);
            if (!record) {
                ui.error(kInsufficientMemory);
                result.status = 3;
                return result;
            }
            // The picked row doubles as the caption that code_line puts after the semicolon.
            RegisterViewerModel model(std::move(*record), registers[*chosen]);
            if (ui.edit_register(model)) {
                result.status = 0;
                result.text = model.code_line();
                return result;
            }
            // Escape in the register window goes back to the file list.
            back_to_files = true;
        }
    }
}

// A blank result inserts nothing, not even the line end; otherwise the text is indented by eight
// blanks.
std::string register_insert_text(std::string_view result, std::string_view line_end) {
    if (trim_blanks(result).empty()) return {};
    return "        " + std::string(result) + std::string(line_end);
}

}  // namespace varnok::editor
