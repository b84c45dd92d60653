#pragma once
// The register-block viewer: the user picks a register-block file (".REG", the files the
// debugger's register window reads), then a register of it, then sets each bit field from the
// values the file names or by typing digits; Enter gives a line of code with the register's
// value, which the editor inserts at the caret.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/common/register_block.h"

namespace varnok::editor {

// The editor shows register lines from column 11 - 8 = 3 (address and text).
inline constexpr int kViewerColumnShift = 8;

inline constexpr std::string_view kRegisterWindowCaption = "Register Window";
inline constexpr std::string_view kRegisterListHeader = "Bits\tDescription\tCurrent Value";
inline constexpr std::string_view kInsufficientMemory = "Insufficient memory for Register Display.";

// How the window draws the selected row, after the field's access.
enum class AccessColours : std::uint8_t { read_write, read_only, write_only, other };

// One register being edited field by field.
class RegisterViewerModel {
public:
    // `chosen_row` is the register's line from the start column, as the register list showed it.
    RegisterViewerModel(cpu::RegisterRecord record, std::string chosen_row);

    const cpu::RegisterRecord& record() const { return record_; }
    // The window's caption: the chosen row of the register list.
    const std::string& caption() const { return caption_; }

    std::size_t field_count() const { return record_.fields.size(); }
    // The current field, from 0.
    std::size_t current_field() const { return current_; }
    void select_field(std::size_t field);

    // Row i: high bit "-" low bit (two decimal digits each; only the high bit for a single
    // bit), the name, the value text and the description, separated by tabs.
    std::string row(std::size_t field) const;
    std::vector<std::string> rows() const;
    std::string value_label() const;
    std::string access_label() const;
    AccessColours access_colours() const;
    std::string description() const;

    // Left/Right (and a double click): the current field's value down or up by one, kept
    // within the field (wrapping). A read-only field keeps its value.
    void step(int delta);
    // A hex digit typed (0-9, A-F): value * 16 + digit, kept within the field.
    void type_digit(int digit);

    // Space or a right click: the pick list of the field's value lines.
    bool has_value_list() const;
    std::string value_list_title() const;
    std::vector<std::string> value_list_rows() const;
    // The value line that gave the present description (the list starts there).
    std::size_t value_list_start() const;
    // The user chose value line `line`: its value becomes the field's ("N" lines change
    // nothing). False when nothing changed.
    bool choose_value_line(std::size_t line);

    // Enter: "$", the value in 2, 4 or 8 hex digits, " ;" and the register line from the
    // start column.
    std::string code_line() const;

private:
    void set_field_value(std::uint32_t value);
    bool read_only() const;

    cpu::RegisterRecord record_;
    std::string caption_;
    std::size_t current_ = 0;
};

// The windows of a run: pick lists and the register window.
class RegisterViewerUi {
public:
    virtual ~RegisterViewerUi() = default;
    // A pick list; the chosen row, or nothing for Escape.
    virtual std::optional<std::size_t> pick(std::string_view title, const std::vector<std::string>& rows,
                                            std::size_t start) = 0;
    // Show the register window until Enter (true) or Escape or its close box (false).
    virtual bool edit_register(RegisterViewerModel& model) = 0;
    virtual void error(std::string_view text) = 0;
};

struct RegisterViewerResult {
    int status = 0;    // 0: the user pressed Enter; non-zero: the viewer was left or found no file
    std::string text;  // the code line; empty unless status is 0
};

// A whole run: file, register, fields; Escape in the register list returns to the file list,
// Escape in the file list ends the run. `folders` are searched for "*.reg" files in order.
RegisterViewerResult run_register_viewer(std::span<const std::filesystem::path> folders, RegisterViewerUi& ui,
                                         int column_shift = kViewerColumnShift, std::uint32_t mask = 0xFFFFFFFFu,
                                         std::uint32_t base = 0);

// What the editor inserts at the start of the caret's line for a result: eight blanks, the
// code line and a line end (nothing for an empty result).
std::string register_insert_text(std::string_view result, std::string_view line_end);

}  // namespace varnok::editor
