/*
 * Keeps the list of watched variables, applies the modify dialog to them, builds the tree of one
 * variable for the examine window, and carries out the commands that add or clear watches. Row
 * text comes from a shared formatter that also remembers its last evaluation. Code that writes a
 * value formats the row first and then takes location and type from that evaluation, so no other
 * row may be formatted in between. The list ends in a sentinel row with blank text, and new
 * variables normally go in at the selected row.
 */
#include "windows/variables_window_model.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "base/kstring.h"
#include "platform/ini_file.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"

namespace varnok::ui {

namespace {

constexpr char kPointerMarker = '\x05';
constexpr std::string_view kUsrVar = "USRVAR";

// These are the codes that expand handles: 79 and 80 are followed as pointers, 83 is listed by
// member and 90 by element. A code added here needs a case there as well, or its node stays
// without children.
bool expandable(int code) { return code == 79 || code == 80 || code == 83 || code == 90; }

WatchVariable sentinel() {
    WatchVariable v;
    v.expression = std::string(kSentinelExpression);
    return v;
}

// Row text may start with a marker byte below 10, such as kPointerMarker. At most one is removed.
// The unsigned cast matters where char is signed: a byte above 127 would be negative there and
// would be taken for a marker.
std::string strip_marker(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.front()) < 10) text.erase(0, 1);
    return text;
}

// With these two file types apply can write a variable whose display type is DEFAULT, and
// write_integer can change a register through a command. Both refuse other file types.
bool structured(debuginfo::LoadFileType t) {
    return t == debuginfo::LoadFileType::elf || t == debuginfo::LoadFileType::imagecraft;
}

}  // namespace

std::vector<ColorRole> variables_window_color_roles() {
    return {
        {"Variables Window - Variable Color", kColorBlackValue, kSystemWindow, 2, ColorKind::foreground},
        {"Variables Window - Realtime Variable", kColorNavy, kColorNavy, 3, ColorKind::foreground},
        {"Variables Window - Background Color", kSystemWindow, kSystemWindow, 4, ColorKind::background},
        {"Variables Window - Pointer Variable Color", kColorRedValue, kColorRedValue, 6, ColorKind::both},
        {"Variables Window - Selected Variable Color", kColorWhite, kSystemActiveCaption, 1, ColorKind::both},
    };
}

SymbolListControls symbol_list_controls(SymbolSource source) {
    switch (source) {
    case SymbolSource::map_file: return {true, true, false};
    case SymbolSource::debug_info: return {false, false, true};
    case SymbolSource::none: break;
    }
    // SymbolSource::none leaves the switch and ends here, as would a value outside the
    // enumeration, so each path returns a result.
    return {true, false, false};
}

// ---- the watch list ----

VariablesWindowModel::VariablesWindowModel(VariableFormatter& formatter, SessionState& state, WindowActions& actions)
    : formatter_(formatter), state_(state), actions_(actions) {
    // The sentinel is there from the start, so the last row and entries_.front() can be read
    // before a variable has been added.
    entries_.push_back({{}, sentinel()});
}

// Returns the new text without storing it, which lets refresh compare it with the old one. The old
// text is also passed to the formatter. The last row is the sentinel and gets an empty text
// without being evaluated.
std::string VariablesWindowModel::update_row(int i) {
    WatchEntry& e = entries_[static_cast<std::size_t>(i)];
    if (i == static_cast<int>(entries_.size()) - 1) return {};
    return formatter_.row_text(e.variable, e.text);
}

void VariablesWindowModel::add_variable(WatchVariable v) {
    if (v.display_type != kRegisterField) {
        v.register_record.reset();
        v.register_field = 1;
    }
    // A new row goes in above the selected one, or just before the sentinel when the selection is
    // out of range. With rows A, B, sentinel and selected_ at 1, adding C gives A, C, B, sentinel
    // and moves selected_ to 2, so B stays selected.
    int position = static_cast<int>(entries_.size()) - 1;
    if (v.expression == kSentinelExpression) position = 0;
    else if (selected_ >= 0 && selected_ < static_cast<int>(entries_.size())) position = selected_;
    entries_.insert(entries_.begin() + position, WatchEntry{{}, std::move(v)});
    entries_[static_cast<std::size_t>(position)].text = update_row(position);
    selected_ = position + 1;
    refresh();
    // The text of the new row was stored above, so refresh may find no difference and stay silent.
    // This call reports the insertion in that case too.
    changed();
}

bool VariablesWindowModel::add_from_dialog(const std::string& text, int type, int base, bool real_time) {
    if (state_.target_running) {
        actions_.status_line("Variables window : Can't add variable while RUNNING.");
        return false;
    }
    const std::string t = trim_blanks(text);
    if (t.empty()) return false;
    WatchVariable v;
    v.expression = t;
    v.display_type = type;
    v.base = base;
    v.real_time = real_time;
    // The type alone doesn't fix the length of a string, so the window's current default is used.
    // Other types get their size from display_type_bytes.
    v.length = type == kString ? default_length_ : display_type_bytes(type);
    add_variable(std::move(v));
    return true;
}

void VariablesWindowModel::delete_variable(int n) {
    if (state_.target_running) {
        actions_.status_line("Variables window : Can't delete variable while RUNNING.");
        return;
    }
    if (n < 0 || n >= variable_count()) return;
    entries_.erase(entries_.begin() + n);
    // The selection stays at the same index, which now holds the row that moved up. Deleting row 1
    // of A, B, sentinel leaves the sentinel selected.
    selected_ = n;
    changed();
}

void VariablesWindowModel::clear() {
    // The sentinel must be put back at once, because the other methods take the last entry for it.
    // The default string length is reset as well, so a length set earlier doesn't survive a clear.
    entries_.clear();
    entries_.push_back({{}, sentinel()});
    default_length_ = kDefaultStringLength;
    selected_ = 0;
    some_real_time_ = false;
    changed();
}

// Formats the rows again and returns the indexes of those whose text differs, so a caller can
// repaint just these. The real-time flag is rebuilt from false on each pass, otherwise it would
// stay set after the last real-time variable was deleted.
std::vector<int> VariablesWindowModel::refresh() {
    std::vector<int> changed_rows;
    some_real_time_ = false;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        std::string text = update_row(i);
        WatchEntry& e = entries_[static_cast<std::size_t>(i)];
        if (i < variable_count() && e.variable.real_time) some_real_time_ = true;
        if (text != e.text) {
            e.text = std::move(text);
            changed_rows.push_back(i);
        }
    }
    if (!changed_rows.empty()) changed();
    return changed_rows;
}

std::vector<std::string> VariablesWindowModel::snapshot_lines() const {
    std::vector<std::string> lines = {std::string(78, '*'), std::string(kVariablesCaption) + " - SNAPSHOT"};
    // The sentinel is included, so its blank text closes the block with an empty line. Marker
    // bytes are removed because they are meant for the window and not for a log.
    for (const auto& e : entries_) lines.push_back(strip_marker(e.text));
    return lines;
}

void VariablesWindowModel::snapshot(StatusOutput& status) const {
    for (const auto& line : snapshot_lines()) status.write_log_banner(line);
}

// Chooses what a double click opens. A blank row or one outside the variables leads to the add
// dialog, and a row whose text holds '&' does nothing. Otherwise structured debug information may
// lead to the examine window, and what remains is modified unless it is a pointer row.
VariableAction VariablesWindowModel::double_click(int row) {
    if (row < 0 || row >= variable_count()) return VariableAction::add_dialog;
    WatchEntry& e = entries_[static_cast<std::size_t>(row)];
    if (trim_blanks(e.text).empty()) return VariableAction::add_dialog;
    if (e.text.find('&') != std::string::npos) return VariableAction::none;
    const bool pointer_row = !e.text.empty() && e.text.front() == kPointerMarker;
    if (structured_debug_info && structured_debug_info()) {
        // Formatting this row again makes the last evaluation belong to it. Without this step the
        // type code below could come from whichever row was formatted last.
        e.text = update_row(row);
        const int code = formatter_.last_evaluation().type.code;
        // An array (90) whose text holds a '*' is not examined and falls through to the return
        // below, while codes 83, 79 and 80 qualify whatever the text says.
        if (code == 83 || code == 79 || code == 80 || (code == 90 && e.text.find('*') == std::string::npos))
            return VariableAction::examine;
    }
    return pointer_row ? VariableAction::none : VariableAction::modify;
}

void VariablesWindowModel::key_delete() {
    // With no variables the sentinel is row 0 and blank, so the key does nothing, not even showing
    // the message that deletion is refused while running.
    if (selected_ == 0 && trim_blanks(entries_.front().text).empty()) return;
    delete_selected();
}

VariableMenuState VariablesWindowModel::menu_state() const {
    VariableMenuState m;
    // Adding and removing depend on the target alone, so both stay available on a blank row, where
    // modify and examine are switched off.
    m.add = m.remove = !state_.target_running;
    const bool blank = selected_ < 0 || selected_ >= variable_count() ||
                       trim_blanks(entries_[static_cast<std::size_t>(selected_)].text).empty();
    if (blank) {
        m.modify = m.examine = false;
        return m;
    }
    const WatchEntry& e = entries_[static_cast<std::size_t>(selected_)];
    if (e.text.find('&') != std::string::npos) {
        m.modify = m.examine = false;
        return m;
    }
    m.modify = true;
    const int code = formatter_.last_evaluation().type.code;
    m.examine = structured_debug_info && structured_debug_info() &&
                (code == 83 || code == 79 || code == 80 || (code == 90 && e.text.find('*') == std::string::npos));
    return m;
}

void VariablesWindowModel::load_variables(IniAccess& ini, const std::string& desktop) {
    clear();
    // A missing count reads as -1, so the loop doesn't run and the list stays empty after the
    // clear.
    const int count = ini.ini_read_integer(desktop, kUsrVar, "NUMVAR", -1);
    for (int n = 0; n < count; ++n) {
        const std::string section = std::string(kUsrVar) + std::to_string(n);
        WatchVariable v;
        v.expression = ini.ini_read_string(desktop, section, "VSTRING", "");
        // The first entry that is missing or out of range ends the loading, and the entries before
        // it are kept. With NUMVAR 3 and a VBASE of 7 in USRVAR1, only USRVAR0 is loaded.
        if (v.expression.empty()) break;
        v.display_type = ini.ini_read_integer(desktop, section, "VKIND", -1);
        if (v.display_type < 0 || v.display_type > 12) break;
        v.base = ini.ini_read_integer(desktop, section, "VBASE", -1);
        if (v.base < 0 || v.base > 3) break;
        v.length = ini.ini_read_integer(desktop, section, "VLEN", -1);
        if (v.length < 0) break;
        // A string longer than the dialog allows would be read past what the user can set.
        if (v.display_type == kString) v.length = std::min(v.length, 255);
        v.real_time = ini.ini_read_bool(desktop, section, "VREALTIME", false);
        if (v.display_type == kRegisterField) continue;  // register fields live for one run
        // The clear above put the selection at 0 and each add moves it one down, so the variables
        // come back in their saved order.
        add_variable(std::move(v));
    }
}

void VariablesWindowModel::save_variables(IniAccess& ini, const std::string& desktop) const {
    const int old_count = ini.ini_read_integer(desktop, kUsrVar, "NUMVAR", -1);
    ini.ini_edit(desktop, [&](IniFile& file) {
        // The sections of the previous save are erased first, using the old count. Going from five
        // variables to three would otherwise leave USRVAR3 and USRVAR4 behind. An old count of -1
        // erases nothing.
        for (int n = 0; n < old_count; ++n) file.erase_section(std::string(kUsrVar) + std::to_string(n));
        file.write_string(kUsrVar, "NUMVAR", std::to_string(variable_count()));
        for (int n = 0; n < variable_count(); ++n) {
            const WatchVariable& v = entries_[static_cast<std::size_t>(n)].variable;
            const std::string section = std::string(kUsrVar) + std::to_string(n);
            file.write_string(section, "VSTRING", v.expression);
            file.write_string(section, "VKIND", std::to_string(v.display_type));
            file.write_string(section, "VBASE", std::to_string(v.base));
            file.write_string(section, "VLEN", std::to_string(v.length));
            file.write_bool(section, "VREALTIME", v.real_time);
        }
    });
}

// ---- modify-variable dialog ----

ModifyVariableModel::ModifyVariableModel(VariablesWindowModel& window, VariableFormatter& formatter,
                                         TargetMemoryAccess& memory, WindowActions& actions)
    : window_(window), formatter_(formatter), memory_(memory), actions_(actions) {}

std::optional<ModifyVariableForm> ModifyVariableModel::begin(int n) {
    if (window_.entries().empty()) return std::nullopt;
    if (n < 0 || n >= window_.variable_count()) return std::nullopt;
    row_ = n;
    window_.refresh();
    const WatchEntry& e = window_.entries()[static_cast<std::size_t>(n)];
    // The refresh leaves the last row's evaluation behind; the checks below need row n's.
    formatter_.row_text(e.variable, e.text);
    ModifyVariableForm f;
    f.expression = e.variable.expression;
    f.type = e.variable.display_type;
    f.base = e.variable.base;
    f.length_text = e.variable.display_type == kString ? std::to_string(e.variable.length) : std::string();
    f.real_time = true;
    std::string value = e.text;
    // The value is taken from after the last colon, since the expression itself may hold one. A
    // row without a colon gives an empty value.
    const std::size_t colon = value.rfind(':');
    value = colon == std::string::npos ? std::string() : trim_blanks(value.substr(colon + 1));
    // These marks are dropped because apply accepts only signs and digits of the chosen base for
    // integers. A value shown as $1F is offered as 1F and can be entered again unchanged.
    std::string cleaned;
    for (char c : value)
        if (c != '\'' && c != '!' && c != '@' && c != '$' && c != '%') cleaned += c;
    f.value_text = cleaned;
    const debuginfo::LoadFileType file = formatter_.source().file_type();
    const int code = formatter_.last_evaluation().type.code;
    if (file == debuginfo::LoadFileType::ieee695) {
        f.value_allowed = false;
    } else if (cleaned.find('[') != std::string::npos) {
        f.value_allowed = false;
    } else if (file == debuginfo::LoadFileType::srec_map) {
        f.value_allowed = f.type != kDefault;
    } else {
        static const int allowed[] = {2, 3, 4, 5, 6, 7, 10, 11, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 79, 80};
        // A display type other than DEFAULT is enough to allow a value. With DEFAULT the type code
        // must be in the list: 10 is accepted, while a structure (83) is not.
        bool ok = f.type != kDefault;
        for (int a : allowed) ok = ok || a == code;
        f.value_allowed = ok;
    }
    return f;
}

// Writes the bytes at rising addresses from the location of the last evaluation, so the caller
// must have formatted the row just before. A register variable is refused before anything is
// written.
ModifyResult ModifyVariableModel::write_bytes(const std::vector<std::uint8_t>& bytes) {
    const VariableEvaluation& ev = formatter_.last_evaluation();
    if (ev.in_register) return {false, "Can not modify non-DWARF register variable", ModifyResult::Focus::value};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        memory_.write_memory_byte(ev.location + static_cast<std::uint32_t>(i), bytes[i]);
    return {true, {}, ModifyResult::Focus::none};
}

ModifyResult ModifyVariableModel::write_integer(const WatchVariable& v, std::int64_t value) {
    const VariableEvaluation& ev = formatter_.last_evaluation();
    const debuginfo::LoadFileType file = formatter_.source().file_type();
    if (ev.in_register) {
        // For a register the location is handed to register_command, which may supply the start of
        // a command line. Without the callback, without an answer or with another file type the
        // change is refused.
        const auto command = structured(file) && register_command ? register_command(ev.location) : std::nullopt;
        if (!command) return {false, "Can not modify non-DWARF register variable", ModifyResult::Focus::value};
        // The cast keeps the low 32 bits, so -1 is passed on as 0xFFFFFFFF.
        actions_.execute_command(*command + " " + long_to_hex(static_cast<std::uint32_t>(value)));
        return {true, {}, ModifyResult::Focus::none};
    }
    int size = display_type_bytes(v.display_type, v.length);
    // With DEFAULT the size must come from the type. For imagecraft files the listed codes decide,
    // so code 4 gives two bytes and code 6 gives four. Codes not listed, and other file types, use
    // a recorded size of 2 or 4 and otherwise one byte.
    if (v.display_type == kDefault) {
        const int code = ev.type.code;
        if (file == debuginfo::LoadFileType::imagecraft && (code == 2 || code == 3 || code == 199)) size = 1;
        else if (file == debuginfo::LoadFileType::imagecraft &&
                 (code == 4 || code == 5 || code == 15 || code == 32 || code == 79 || code == 88))
            size = 2;
        else if (file == debuginfo::LoadFileType::imagecraft && code >= 6 && code <= 13) size = 4;
        else size = ev.type.byte_size == 2 || ev.type.byte_size == 4 ? ev.type.byte_size : 1;
    }
    // Limiting the size to 1, 2 or 4 keeps the shifts below within 32 bits, well inside the 64-bit
    // type.
    if (size != 1 && size != 2) size = 4;
    // A value that does not fit is refused, as the modify-memory dialog refuses it.
    const std::int64_t max = (std::int64_t{1} << (8 * size)) - 1;
    const std::int64_t min = -(std::int64_t{1} << (8 * size - 1));
    if (value > max || value < min)
        return {false, "Value does not fit in " + std::to_string(size) + (size == 1 ? " byte" : " bytes"),
                ModifyResult::Focus::value};
    const auto u = static_cast<std::uint32_t>(value);
    if (size == 1) memory_.write_memory_byte(ev.location, static_cast<std::uint8_t>(u));
    else if (size == 2) memory_.write_memory_word(ev.location, static_cast<std::uint16_t>(u));
    else memory_.write_memory_long(ev.location, u);
    return {true, {}, ModifyResult::Focus::none};
}

ModifyResult ModifyVariableModel::apply(const ModifyVariableForm& form) {
    using Focus = ModifyResult::Focus;
    // A row number that no longer names a variable counts as done, so the dialog can close without
    // an error.
    if (row_ < 0 || row_ >= window_.variable_count()) return {true, {}, Focus::none};
    auto& entry = const_cast<WatchEntry&>(window_.entries()[static_cast<std::size_t>(row_)]);
    WatchVariable& v = entry.variable;
    // The display settings are stored before the value is handled, so the value text is read with
    // the new type and base. They stay in place if the value is then refused.
    if (form.modify_display) {
        if (form.type == kString) {
            const std::string t = trim_blanks(form.length_text);
            // At most three digits reach std::stoi, so it can't throw on a blank or oversized
            // number. Other text becomes 0, which the range check below refuses.
            const bool digits = !t.empty() && t.size() <= 3 && t.find_first_not_of("0123456789") == std::string::npos;
            const int n = digits ? std::stoi(t) : 0;
            if (n < 1 || n > kMaxStringLength) return {false, "Enter a string length (1-30)", Focus::length};
            v.length = n;
        }
        v.display_type = form.type;
        // Floating types are stored with the decimal base whatever the form asks for.
        v.base = form.type == kFloat || form.type == kDouble ? kDecimal : form.base;
        v.real_time = form.real_time;
        if (v.display_type != kString && v.display_type != kRegisterField) v.length = display_type_bytes(v.display_type);
    }
    if (form.modify_value) {
        const std::string text = form.value_text;
        // A blank field means there is no number to write. Strings are let through because blanks
        // are valid characters in them.
        if (v.display_type != kString && trim_blanks(text).empty()) return {true, {}, Focus::none};
        // The write methods take their location from the last evaluation, so this row is formatted
        // again after its display settings may have changed.
        entry.text = formatter_.row_text(v, entry.text);
        const VariableEvaluation& ev = formatter_.last_evaluation();
        const debuginfo::LoadFileType file = formatter_.source().file_type();
        if (!structured(file) && v.display_type == kDefault)
            return {false, "Can not modify MAP variable with display type DEFAULT", Focus::value};
        const int code = ev.type.code;
        const bool is_default = v.display_type == kDefault;
        ModifyResult written;
        if (v.display_type == kFloat || v.display_type == kDouble || (is_default && (code == 10 || code == 11))) {
            const std::string t = trim_blanks(text);
            char* end = nullptr;
            // std::strtod sets errno on a range error but doesn't clear it on success, so an older
            // error would look like an overflow.
            errno = 0;
            const double d = std::strtod(t.c_str(), &end);
            // The end pointer must reach the end of the text, which refuses input such as 1.5x.
            // The word nan is valid for std::strtod and needs its own test.
            if (t.empty() || end != t.c_str() + t.size() || std::isnan(d))
                return {false,
                        "For real types, use a format such as \n\n\r12.345\n\r-67.89\n\r1.23E+045\n\r6.789E-01",
                        Focus::value};
            // Type code 10 in a structured file is written as four bytes even when shown as
            // double, which keeps the write from running into the data behind it. A value such as
            // 1E39 fits a double but exceeds FLT_MAX, so it is refused for single precision.
            const bool single = v.display_type == kFloat || (code == 10 && structured(file));
            if (errno == ERANGE || std::isinf(d) || (single && std::fabs(d) > FLT_MAX))
                return {false, "Real overflow error", Focus::value};
            std::vector<std::uint8_t> bytes;
            if (single) {
                const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(d));
                // The most significant byte goes first: 1.0 has the bits 0x3F800000 and is written
                // as 3F 80 00 00.
                for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            } else {
                const auto bits = std::bit_cast<std::uint64_t>(d);
                for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            }
            written = write_bytes(bytes);
        } else if (v.display_type == kString) {
            // The text is not trimmed, and its size must match exactly: a string of length 5 needs
            // five characters, blanks included. No terminator is added.
            if (static_cast<int>(text.size()) != v.length)
                return {false, "Number of input characters does not match string length field", Focus::value};
            written = write_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
        } else if (v.display_type == kBoolean || (is_default && code == 150)) {
            const std::string t = upper_case(trim_blanks(text));
            if (t == "TRUE" || t == "T") written = write_bytes({1});
            else if (t == "FALSE" || t == "F") written = write_bytes({0});
            else return {false, "For boolean types, use ''True'' or ''False''", Focus::value};
        } else {
            struct Rule {
                const char* allowed;
                const char* message;
                const char* failure;
                int radix;
            };
            // The display base is the index, so the rows must stay in the order of the base values
            // 0 to 3: hexadecimal, decimal, octal, binary.
            static const Rule rules[] = {
                {"+-0123456789AaBbCcDdEeFf",
                 "Use only the following characters for hexadecimal values: \n\n\r+ - 0 1 2 3 4 5 6 7 8 9 A B C D E F",
                 "Error processing hexadecimal input", 16},
                {"+-0123456789", "Use only the following characters for decimal integer values: \n\n\r+ - 0 1 2 3 4 5 6 7 8 9",
                 "Error processing decimal input", 10},
                {"+-01234567", "Use only the following characters for octal values: \n\n\r+ - 0 1 2 3 4 5 6 7",
                 "Error processing octal input", 8},
                {"+-01", "Use only the following characters for binary values: \n\n\r+ - 0 1",
                 "Error processing binary input", 2},
            };
            const Rule& r = rules[std::clamp(v.base, 0, 3)];
            const std::string t = trim_blanks(text);
            if (t.empty() || t.find_first_not_of(r.allowed) != std::string::npos) return {false, r.message, Focus::value};
            std::string digits = t;
            bool negative = false;
            // One leading sign is taken off so that the magnitude can be checked by itself. A
            // second sign, as in 1-2 or --5, is refused below. In hexadecimal, -80 gives a
            // magnitude of 128 and the value -128, which still fits in one byte.
            if (digits.front() == '-' || digits.front() == '+') {
                negative = digits.front() == '-';
                digits.erase(0, 1);
            }
            if (digits.empty() || digits.size() > 32 || digits.find_first_of("+-") != std::string::npos)
                return {false, r.failure, Focus::value};
            // The limit of 32 digits leaves room for a full 32-bit binary number. Longer
            // hexadecimal input can exceed 64 bits, in which case std::strtoull returns its
            // maximum and the next check refuses it.
            const std::uint64_t magnitude = std::strtoull(digits.c_str(), nullptr, r.radix);
            if (magnitude > 0xFFFFFFFFull) return {false, r.failure, Focus::value};
            const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
            written = write_integer(v, value);
        }
        if (!written.done) return written;
    }
    if (refresh_all) refresh_all();
    return {true, {}, Focus::none};
}

// ---- examine window ----

bool ExamineModel::add_child(int parent, const std::string& expression, int pointer_depth, int depth,
                             std::string_view limit) {
    // The limit is tested before the expression is evaluated. The false result travels up through
    // the callers to build, which drops the whole tree but keeps this message.
    if (nodes_.size() >= kExamineNodeLimit) {
        message_ = std::string(limit);
        return false;
    }
    const VariableEvaluation ev = formatter_.source().evaluate(expression);
    // A child that can't be evaluated or has no type also fails the whole tree, but sets no
    // message here.
    if (!ev.evaluated || !ev.has_type) return false;
    std::string text = strip_marker(formatter_.build_variable_tree(expression, ev));
    if (trim_blanks(text).empty()) return false;
    ExamineNode node;
    node.text = std::move(text);
    node.expression = expression;
    node.parent = parent;
    nodes_.push_back(std::move(node));
    // Nodes are addressed by index, because the recursion below appends to nodes_ and may move its
    // elements, which would break a pointer or reference.
    const int index = static_cast<int>(nodes_.size()) - 1;
    nodes_[static_cast<std::size_t>(parent)].children.push_back(index);
    if (expandable(ev.type.code)) return expand(index, ev, pointer_depth, depth + 1);
    return true;
}

// Adds an array's elements in index order, with one recursion level for each dimension. For a with
// dimensions 2 and 3 the elements run from a[0][0] to a[1][2], and all six become direct children
// of the same node. The list of dimensions must not be empty, which expand checks first.
bool ExamineModel::expand_array(int node, const std::string& expression, const VariableType& type, std::size_t level,
                                int pointer_depth, int depth) {
    const std::uint32_t count = type.dimensions[level];
    const bool last = level + 1 == type.dimensions.size();
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::string child = expression + "[" + std::to_string(k) + "]";
        if (last) {
            if (!add_child(node, child, pointer_depth, depth, kArrayLimitMessage)) return false;
        } else if (!expand_array(node, child, type, level + 1, pointer_depth, depth)) {
            return false;
        }
    }
    return true;
}

bool ExamineModel::expand(int node, const VariableEvaluation& ev, int pointer_depth, int depth) {
    // A copy is needed, since adding children can move the nodes while the expression is still in
    // use.
    const std::string e = nodes_[static_cast<std::size_t>(node)].expression;
    switch (ev.type.code) {
    case 83: {
        // Member access binds tighter than '*', so *p is put in brackets: member m of it becomes
        // (*p).m and not *p.m.
        const std::string base = e.starts_with("*") ? "(" + e + ")" : e;
        for (const std::string& m : ev.type.member_names)
            if (!add_child(node, base + "." + m, pointer_depth, depth, kStructureLimitMessage)) return false;
        return true;
    }
    case 90:
        if (ev.type.dimensions.empty() || !ev.type.dimensions_known) return false;
        return expand_array(node, e, ev.type, 0, pointer_depth, depth);
    case 79:
    case 80:
        // A chain of pointers that leads back to itself ends here, as a full tree would.
        if (pointer_depth >= kExaminePointerDepth) {
            message_ = std::string(kStructureLimitMessage);
            return false;
        }
        // The count rises only here, while members and elements pass it on unchanged. The limit
        // therefore applies to the pointers followed on one path, not to the depth of the tree.
        return add_child(node, "*" + e, pointer_depth + 1, depth, kStructureLimitMessage);
    default: return true;
    }
}

// Starts again with a root whose parent is -1 and fills in everything below it. On failure no
// partial tree is left, and message() text set by a limit remains for the caller to show.
bool ExamineModel::build(const std::string& expression, const VariableEvaluation& evaluation) {
    nodes_.clear();
    message_.clear();
    nodes_.push_back(ExamineNode{expression, expression, -1, {}});
    if (expandable(evaluation.type.code) && !expand(0, evaluation, 0, 0)) {
        nodes_.clear();
        return false;
    }
    return true;
}

// Makes a watch entry from a tree node, shown in hexadecimal with the DEFAULT type. A node number
// out of range gives an empty expression.
WatchVariable ExamineModel::watch_record(int node) const {
    WatchVariable v;
    if (node >= 0 && node < static_cast<int>(nodes_.size())) v.expression = nodes_[static_cast<std::size_t>(node)].expression;
    v.display_type = kDefault;
    v.base = kHex;
    v.length = 1;
    v.real_time = false;
    return v;
}

// ---- GUI commands ----

namespace {
// Ten command numbers share cmd_var, which tells them apart by the command code. A new variant
// needs a row here and a case in its switch, or it is added with the DEFAULT type.
const GuiRoutineRow<VariableCommands> variable_routines[] = {
    {gui_cmd::kVarByte, &VariableCommands::cmd_var},     {gui_cmd::kVarWord, &VariableCommands::cmd_var},
    {gui_cmd::kVarLong, &VariableCommands::cmd_var},     {gui_cmd::kVarString, &VariableCommands::cmd_var},
    {gui_cmd::kRtVarByte, &VariableCommands::cmd_var},   {gui_cmd::kRtVarWord, &VariableCommands::cmd_var},
    {gui_cmd::kRtVarLong, &VariableCommands::cmd_var},   {gui_cmd::kRtVarString, &VariableCommands::cmd_var},
    {gui_cmd::kVar, &VariableCommands::cmd_var},         {gui_cmd::kRtVar, &VariableCommands::cmd_var},
    {gui_cmd::kClearVar, &VariableCommands::cmd_clearvar}, {gui_cmd::kFindVar, &VariableCommands::cmd_findvar},
    {gui_cmd::kGuiMap, &VariableCommands::cmd_guimap},   {gui_cmd::kTraceRefresh, &VariableCommands::cmd_register_file},
};
}  // namespace

const std::span<const GuiRoutineRow<VariableCommands>> VariableCommands::routines{variable_routines};

void VariableCommands::cmd_var(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    const ParsedCommand& c = context.command;
    const std::string name = c.token_count >= 2 ? trim_blanks(c.token(2)) : std::string();
    // Without a name the command would end in a window or a dialog waiting for the user, so during
    // a macro it is refused first.
    if (state.gui_status.macro_playing() && name.empty()) {
        status.report_error(ErrorMessage::parameter_needed_in_macro);
        return;
    }
    // A hidden window is shown even while the target runs, because that check comes later. Without
    // a name the command stops there, and only a repeat with the window visible opens the add
    // dialog.
    if (!window_.visible) {
        if (hooks_.show_window) hooks_.show_window();
        window_.visible = true;
        if (name.empty()) return;
    }
    if (state.target_running) {
        status.report_error(ErrorMessage::not_while_running);
        return;
    }
    int type = kDefault, size = 1;
    switch (c.command_code) {
    case gui_cmd::kVarByte: case gui_cmd::kRtVarByte: type = kUnsignedByte; size = 1; break;
    case gui_cmd::kVarWord: case gui_cmd::kRtVarWord: type = kUnsignedWord; size = 2; break;
    case gui_cmd::kVarLong: case gui_cmd::kRtVarLong: type = kUnsignedLong; size = 4; break;
    case gui_cmd::kVarString: case gui_cmd::kRtVarString: type = kString; break;
    default: break;
    }
    if (name.empty()) {
        if (hooks_.add_dialog) hooks_.add_dialog(type);
        return;
    }
    if (type == kString) {
        size = window_.default_string_length();
        if (c.token_count >= 3) {
            // The third token gives the string length. If it can't be evaluated or isn't positive
            // the default length stays, and one above the maximum is cut with a status message.
            context.parameters.eval_command_parameter(c, 3);
            if (!context.parameters.result.not_evaluated && context.parameters.result.value > 0)
                size = context.parameters.result.value;
        }
        if (size > kMaxStringLength) {
            status.write_status_line("String truncated to maximum of " + std::to_string(kMaxStringLength) +
                                     " characters.");
            size = kMaxStringLength;
        }
    }
    WatchVariable v;
    v.expression = name;
    v.display_type = type;
    v.length = size;
    v.real_time = true;
    window_.add_variable(std::move(v));
}

void VariableCommands::cmd_clearvar(CommandContext&) { window_.clear(); }

void VariableCommands::cmd_findvar(CommandContext& context) {
    const std::string name = context.command.token_count >= 2 ? trim_blanks(context.command.token(2)) : std::string();
    // A missing hook counts as a failed evaluation, so the command still reports FALSE.
    const bool ok = hooks_.traced_evaluate && hooks_.traced_evaluate(name);
    context.loop.status().write_status_line(ok ? "TRUE. Symbol has evaluated." : "FALSE. Failure evaluating symbol.");
}

void VariableCommands::cmd_guimap(CommandContext&) {
    if (hooks_.symbol_list) hooks_.symbol_list();
}

void VariableCommands::cmd_register_file(CommandContext& context) {
    if (context.loop.state().gui_status.macro_playing()) {
        context.loop.status().report_error(ErrorMessage::not_during_macro);
        return;
    }
    // The order matters: register_display runs first, and only if it returns true are the windows
    // refreshed.
    if (hooks_.register_display && hooks_.register_display() && hooks_.refresh_all) hooks_.refresh_all();
}

}  // namespace varnok::ui
