#pragma once
// Register-block files (*.REG): plain-text descriptions of on-chip peripheral registers,
// their bit fields and the named values of each field, and the texts the register window
// and the variables window show for them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::cpu {

inline constexpr int kMaxRegisterFields = 32;

struct RegisterBlockFile {
    std::filesystem::path path;
    std::string title;               // the first line, at most 120 characters
    std::vector<std::string> lines;  // every line after the title, each cut to 255 characters
    std::vector<std::size_t> register_lines;  // indexes into `lines` of the register lines
};

// Splits file text (LF, CRLF or CR line ends) into a block. Never fails: lines that fit no
// kind are ignored when a register is read.
RegisterBlockFile parse_register_block_text(std::string_view text);
// Reads a file found by case-insensitive lookup; empty with `error` set when it cannot.
std::optional<RegisterBlockFile> load_register_block_file(const std::filesystem::path& path,
                                                          std::string* error = nullptr);

struct RegisterFileEntry {
    std::string title;
    std::filesystem::path path;
};
// Which of the files found may be offered (none given: every one).
using RegisterFileFilter = std::function<bool(const std::filesystem::path&)>;
// Every "*.reg" file (any letter case) in the folders that `accept` lets through, first folder
// first; a name found in an earlier folder hides the same name (any case) in later ones.
// Sorted by name per folder.
std::vector<RegisterFileEntry> list_register_files(std::span<const std::filesystem::path> folders,
                                                   const RegisterFileFilter& accept = {});

struct RegisterFileChoice {
    int status = 0;  // 0 chosen, 2 no file, 98 pick ended without a choice, 99 cancelled/unreadable
    std::optional<RegisterBlockFile> file;
    std::string message;  // the error box text, if any
};
// The pick list: the entries in order; returns the chosen index, or empty when cancelled.
struct PickAnswer {
    bool cancelled = false;
    std::optional<std::size_t> index;
};
using RegisterFilePicker = std::function<PickAnswer(const std::vector<RegisterFileEntry>&)>;
// Takes the file named `preferred` (case-insensitive; with or without the extension) when
// there is one, else asks `picker` with the caption " Choose a Register Block or press ESC ".
RegisterFileChoice choose_register_file(std::span<const std::filesystem::path> folders,
                                        std::string_view preferred, const RegisterFilePicker& picker,
                                        const RegisterFileFilter& accept = {});

struct RegisterField {
    std::string line;        // the field line, at most 99 characters
    char access = ' ';       // B read/write, R read only, W write only
    int high = 0;
    int low = 0;
    std::string short_name;  // first word of the name
    std::vector<std::string> values;  // value lines, at most 120 characters each
    int width() const { return high - low + 1; }
};

struct RegisterRecord {
    std::string block_title;    // " " + file title + " "
    std::string register_line;  // type + " " + 8 hex address digits + columns 11 onward
    char type = 'B';            // B 8-bit, W 16-bit, L 32-bit, X 32-bit shown only
    std::uint32_t address = 0;
    std::string short_name;
    std::vector<RegisterField> fields;  // 1 to 32
    bool fields_dropped = false;        // the file had more field lines than the record holds
    std::uint32_t value_read = 0;
    std::uint32_t value = 0;            // the current (edited) value
    int width_bits() const { return type == 'B' ? 8 : (type == 'W' ? 16 : 32); }
};

// Pick-list entries of the registers: each register line from column (11 - digits).
std::vector<std::string> read_register_list(const RegisterBlockFile& file, int address_digits = 4);

// Register n (0-based among the register lines) with its fields and values; its address is
// relocated by (address and mask) + offset when column 2 is blank and the type is not X.
std::optional<RegisterRecord> read_register_block(const RegisterBlockFile& file, std::size_t n,
                                                  std::uint32_t mask = 0xFFFFFFFF, std::uint32_t offset = 0);

// Reads registers from the target by width (1, 2 or 4 bytes).
class RegisterAccess {
public:
    virtual ~RegisterAccess() = default;
    virtual std::uint32_t read_register(std::uint32_t address, int bytes) = 0;
};
// Reads the register's value (type X is never read) into value_read and value.
void read_register_value(RegisterRecord& record, RegisterAccess& access);

// Binary, hex and signed decimal of the register value, e.g. "11111111  $FF  -001T".
std::string register_value_text(const RegisterRecord& record);
std::uint32_t register_field_value(const RegisterRecord& record, int field);  // field from 0
// The register value with the field replaced by `field_value`; other bits are kept.
std::uint32_t with_field_value(const RegisterRecord& record, int field, std::uint32_t field_value);
// The field's value text, 8 characters: "%1010", "$123", "12345678" (32-bit fields).
std::string register_field_text(const RegisterRecord& record, int field);
// The same for the value of value line `value_line` (the value list of the window).
std::string register_value_line_text(const RegisterRecord& record, int field, std::size_t value_line);
// The value and the meaning of value line `value_line` (the register window's value list);
// no value for a scaled-number line or one whose value columns are not hex.
std::optional<std::uint32_t> register_value_line_value(const RegisterRecord& record, int field,
                                                       std::size_t value_line);
std::string register_value_line_meaning(const RegisterRecord& record, int field, std::size_t value_line);
// Whether the user may choose value line `value_line` ("N" in its third column forbids it).
bool value_line_selectable(const RegisterRecord& record, int field, std::size_t value_line);
// The meaning of the field's current value, 30 characters.
std::string register_field_description(const RegisterRecord& record, int field);
std::string register_access_text(const RegisterRecord& record, int field);
// For a watched field (1-based; empty for 0 or above 32): reads the register and gives the
// description + "(" + value text + ")".
std::string register_field_variable_text(RegisterRecord& record, int field, RegisterAccess& access);

inline constexpr std::string_view kNoRegisterFiles = "No register (.REG) files were found.";
inline constexpr std::string_view kChooseRegisterBlockCaption = " Choose a Register Block or press ESC ";

} // namespace varnok::cpu
