#pragma once
// After a build: find the first error line in the file a tool left (an assembler's ".ERR" file,
// a gcc build's error log, another compiler's error file) and say where it points.
//
// parse_error_lines is a pure function of the lines, the scan direction and the format;
// read_error_file adds reading the file and finding the source file the error names. Neither
// shows anything: the caller puts the result into the status bar, message boxes and editor.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/files.h"

namespace varnok::editor {

enum class StatusColour : std::uint8_t { normal, navy, maroon };

enum class ScanDirection : std::uint8_t { first_to_last, last_to_first };

// Line formats, numbered as the parser takes them.
inline constexpr int kErrorFormatMaker = 0;      // "name(line): message", our assemblers
inline constexpr int kErrorFormatByteCraft = 7;  // "ERROR   file line: Enn: message"
inline constexpr int kErrorFormatGcc = 8;        // "file:line: ..."
inline constexpr int kErrorFormatUnknown = 9;    // a set of tests for unknown tools

// The entries of the Error Format drop-down list of the "other" assembler type, in order.
inline constexpr std::array<std::string_view, 4> kErrorFormatItems = {
    "VNK Compatible", "UnKnown", "ByteCraft Compatible", "GCC Compatible"};

struct ErrorFormatChoice {
    int format = kErrorFormatMaker;
    ScanDirection scan = ScanDirection::last_to_first;
};

// Format and scan direction for an assembler type (the text of `Compiler_type`) and the
// Error Format text of the "other" type (compared exactly with the list entries).
ErrorFormatChoice choose_error_format(std::string_view compiler_type, std::string_view error_format);

enum class MatchKind : std::uint8_t { none, success, paren, prefix, gnu, result, sim, aevm, mmds };

// What one scan found.
struct ErrorScanResult {
    MatchKind kind = MatchKind::none;
    // The status-bar text and colour when no source file is to be opened.
    std::string status;
    StatusColour colour = StatusColour::navy;
    // Set when the line names a source file and line: the file as the line writes it.
    std::optional<std::string> file;
    int line = -1;
    std::string message;     // the status text once the file is open
    std::string error_line;  // the whole line that matched
};

// Visit the lines in the scan direction and find the first success or error line.
ErrorScanResult parse_error_lines(const std::vector<std::string>& lines, ScanDirection scan, int format);

// The line tests, each on one line with trailing blanks and control characters removed.
bool is_paren_error_line(std::string_view line);
bool is_error_prefix_line(std::string_view line);
// An error line of the gcc tools; `line_number` is 0 for errors of the whole build (linker,
// assembler, missing files).
bool gnu_error_line(std::string_view line, int& line_number);

// Error files larger than this are no error file the editor can use.
inline constexpr std::uintmax_t kMaxErrorFileSize = 32u * 1024 * 1024;

struct MessageBox {
    enum class Kind : std::uint8_t { error, information };
    Kind kind = Kind::error;
    std::string text;
};

// Everything the caller shows after reading an error file.
struct ErrorReport {
    bool status_changed = true;  // false: the status bar keeps what it showed
    std::string status;
    StatusColour colour = StatusColour::navy;
    // Set when the source file was found: open it at `error_line` with the error marker.
    std::optional<std::filesystem::path> open_file;
    int error_line = -1;  // the main window's error line number (-1: none)
    std::optional<MessageBox> box;
    ErrorScanResult scan;  // what the parser found, for the caller's records
};

// Read the error file `name` (looked up as the editor looks files up) and parse it with
// `choice`. A bare source-file name in an error line is first looked up among the project's
// `members`, then found like any other file.
ErrorReport read_error_file(std::string_view name, const ErrorFormatChoice& choice,
                            const std::vector<std::string>& members, const FileSearch& search);

}  // namespace varnok::editor
