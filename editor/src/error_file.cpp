/*
 * Turns the output file of a build tool into a status text and, where possible, a source file and
 * line to open. choose_error_format picks the line format and the scan direction, and
 * read_error_file passes both to parse_error_lines, where the first line that is recognised
 * decides the result. The line parsers end either in shown(), which carries text only, or in
 * located(), which also sets a file. read_error_file relies on that difference: only a result with
 * a file is looked up among the project members and in the search folders.
 */
#include "editor/error_file.h"

#include "base/kstring.h"
#include "editor/project_members.h"

namespace varnok::editor {

namespace {

constexpr std::string_view kNoErrorGcc = "No error found - Check compiler error output";
constexpr std::string_view kSuccess = "Success";
constexpr std::string_view kErrorNotFound = "Compiler error not found";
constexpr std::string_view kUnknownResponse = "Unknown compiler response.";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive prefix ("C:") is one letter and a colon. Linux paths have none; taking any text
// before a first colon for a drive would swallow a whole Linux file name.
std::size_t drive_length(std::string_view text) {
    const auto colon = text.find(':');
    // A digit after the colon means a one-letter file name, not a drive: "a:12: text" gives 0,
    // while "C:\x" gives 2.
    if (colon == 1 && is_letter(text[0]) && !(colon + 1 < text.size() && is_digit(text[colon + 1]))) return 2;
    return 0;
}

// The value passes through 16 bits, so a line number is at most 65535. On failure the caller's
// variable is not touched.
bool word_number(std::string_view text, int& line) {
    std::uint16_t v = 0;
    if (!text_to_word(text, v)) return false;
    line = v;
    return true;
}

// Leaves file unset, which tells read_error_file to display the text and open nothing.
ErrorScanResult shown(MatchKind kind, std::string_view line, StatusColour colour) {
    ErrorScanResult r;
    r.kind = kind;
    r.status = std::string(line);
    r.colour = colour;
    r.error_line = std::string(line);
    return r;
}

// The message doubles as the status text, while error_line keeps the complete line for the case
// that the source file cannot be found.
ErrorScanResult located(MatchKind kind, std::string_view line, std::string file, int number, std::string message) {
    ErrorScanResult r;
    r.kind = kind;
    r.colour = StatusColour::maroon;
    r.file = std::move(file);
    r.line = number;
    r.message = std::move(message);
    r.status = r.message;
    r.error_line = std::string(line);
    return r;
}

// "name(line): message". The number is the one in the brackets right before the "):"; a
// folder name holding brackets of its own ("/home/u/project (copy)/main.asm(12): ...") must
// not be taken for the line.
ErrorScanResult paren_line(MatchKind kind, std::string_view line) {
    std::size_t close = line.find("):");
    // Lines that have no colon after the bracket are accepted too, using the first closing
    // bracket.
    if (close == std::string_view::npos) close = line.find(')');
    const std::size_t open = close == std::string_view::npos ? std::string_view::npos : line.rfind('(', close);
    int number = 0;
    if (open == std::string_view::npos || !word_number(line.substr(open + 1, close - open - 1), number))
        return shown(kind, kErrorNotFound, StatusColour::maroon);
    // Skips "): " and keeps at most 72 characters. In "main.asm(12): Bad" the closing bracket is
    // at 11, so the message starts at 14 with "Bad". The size test matters because substr() throws
    // when the start lies beyond the end.
    const std::string message = close + 3 < line.size() ? std::string(line.substr(close + 3, 72)) : std::string();
    return located(kind, line, std::string(line.substr(0, open)), number, message);
}

// "ERROR   C:\x\main.c 25: E12: Undefined label".
ErrorScanResult prefix_line(std::string_view line) {
    // For the example above, the eight-character prefix is cut, the drive "C:" is set aside, and
    // the number is read between the last blank and the next colon, giving 25. The file becomes
    // "C:\x\main.c" and the message "Undefined label". A line that does not fit this pattern is
    // shown whole.
    const std::string rest_all = trim_blanks(line.size() > 8 ? line.substr(8) : std::string_view());
    const auto show = [&] { return shown(MatchKind::prefix, line, StatusColour::maroon); };
    if (!contains(rest_all, ":")) return show();
    // The drive is taken off first so that its colon is not mistaken for the one after the line
    // number.
    const std::size_t drive_len = drive_length(rest_all);
    const std::string drive = rest_all.substr(0, drive_len);
    const std::string rest = rest_all.substr(drive_len);
    const auto colon = rest.find(':');
    if (colon == std::string::npos) return show();
    // Searching backwards from the colon allows blanks in the path: in "\my dir\a.c 25:" only the
    // last blank separates the number.
    const auto blank = rest.rfind(' ', colon);
    if (blank == std::string::npos) return show();
    int number = 0;
    if (!word_number(std::string_view(rest).substr(blank + 1, colon - blank - 1), number)) return show();
    const std::string file = trim_blanks(drive + rest.substr(0, blank));
    std::string message = trim_blanks(std::string_view(rest).substr(colon + 1));
    // Text up to the first remaining colon, such as "E12:", is dropped; a message without a colon
    // is kept whole.
    if (const auto next = message.find(':'); next != std::string::npos)
        message = trim_blanks(std::string_view(message).substr(next + 1));
    return located(MatchKind::prefix, line, file, number, message);
}

// The file name at the start of a gcc line: Cygwin's "//c/dir" becomes "c:\dir"; "/" becomes
// "\"; the name ends at the first colon after an optional drive.
std::string gnu_file_name(std::string_view line) {
    std::string name(line);
    bool cygwin = false;
    // The slash at index 3 limits this to one-letter drives, so "//server/share" is not treated as
    // Cygwin. "//c/dir/a.c:12: x" becomes "c/dir/a.c:12: x", then "c\dir\a.c:12: x", gets its
    // colon back and is finally cut to "c:\dir\a.c".
    if (name.size() >= 4 && name.compare(0, 2, "//") == 0 && name[3] == '/') {
        name.erase(0, 2);
        cygwin = true;
    }
    for (char& c : name)
        if (c == '/') c = '\\';
    // Only a Cygwin name lost its drive colon; "a/b.c" is a relative name, not drive a.
    if (cygwin && name.size() >= 2 && name[1] == '\\' && name[0] != '\\') name.insert(1, ":");
    const std::size_t drive_len = drive_length(name);
    const std::string rest = name.substr(drive_len);
    return name.substr(0, drive_len) + rest.substr(0, rest.find(':'));
}

// Names the parser turned into "\" form read better with "/" on this system; a name with a
// drive stays as the tool wrote it.
std::string display_name(std::string name) {
    if (drive_length(name) == 0)
        for (char& c : name)
            if (c == '\\') c = '/';
    return name;
}

}  // namespace

// The direction decides which error is reported, because the scan stops at the first recognised
// line: forwards gives the earliest error in the file, backwards the last. The two GNU types
// ignore error_format, and a type not named here uses the Maker format.
ErrorFormatChoice choose_error_format(std::string_view type, std::string_view error_format) {
    if (type == "GNU m68k-elf" || type == "GNU powerpc-eabi") return {kErrorFormatGcc, ScanDirection::first_to_last};
    if (type == "Other Assembler/Compiler...") {
        if (error_format == kErrorFormatItems[2]) return {kErrorFormatByteCraft, ScanDirection::first_to_last};
        if (error_format == kErrorFormatItems[0]) return {kErrorFormatMaker, ScanDirection::last_to_first};
        if (error_format == kErrorFormatItems[3]) return {kErrorFormatGcc, ScanDirection::first_to_last};
        // An unrecognised setting selects the format that tries the recognisers one after another.
        return {kErrorFormatUnknown, ScanDirection::last_to_first};
    }
    return {kErrorFormatMaker, ScanDirection::last_to_first};
}

bool is_paren_error_line(std::string_view line) { return contains(line, "):"); }

// On a shorter line substr() returns what there is, so the comparison fails without an exception.
// prefix_line cuts the same eight characters.
bool is_error_prefix_line(std::string_view line) { return line.substr(0, 8) == "ERROR   "; }

// True with line_number 0 means an error without a usable position; callers then show the whole
// line instead of opening a file.
bool gnu_error_line(std::string_view line_in, int& line_number) {
    line_number = 0;
    const std::string upper = upper_case(line_in);
    // Runs before the tests for whole lines, so a linker warning containing "ld:" is not reported
    // as an error.
    if (contains(upper, "WARNING") || contains(upper, "IN FILE INCLUDED FROM")) return false;
    // gcc indents source excerpts and continuation lines, which are not errors of their own.
    if (!line_in.empty() && line_in.front() == ' ') return false;
    for (std::string_view whole : {" LD ", "AS.EXE", "CC1", "LD:", "READELF", "FILE NOT RECOGNIZED",
                                   "NO SUCH FILE OR DIRECTORY"})
        if (contains(upper, whole)) return true;
    std::string_view l = line_in;
    auto colon = l.find(':');
    if (colon == std::string_view::npos || colon + 1 == l.size()) return false;
    l.remove_prefix(colon + 1);
    // No digit after the first colon means it may have belonged to a drive, so the text is cut at
    // the next colon as well. "c:\a.c:12: x" is reduced to "\a.c:12: x", then to "12: x"; "a.c:12:
    // x" needs only the first cut.
    if (l.empty() || !is_digit(l.front())) {
        colon = l.find(':');
        // Headings such as "a.c: In function 'main':" end with this colon and are rejected here.
        if (colon == std::string_view::npos || colon + 1 == l.size()) return false;
        l.remove_prefix(colon + 1);
    }
    // Catches linker lines such as "a.o:(.text+0x10): undefined reference to `f'", which hold an
    // address instead of a line number.
    if (contains(upper_case(l), "UNDEFINED")) return true;
    colon = l.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::int32_t n = 0;
    // Only the text up to the next colon is converted, so in "12:5: error" the column 5 is
    // ignored.
    if (!text_to_long(l.substr(0, colon), n)) return false;
    line_number = n;
    return true;
}

ErrorScanResult parse_error_lines(const std::vector<std::string>& lines, ScanDirection scan, int format) {
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Scanning backwards mirrors the index: with three lines, i = 0 reads lines[2].
        const std::string line = trim_trailing(lines[scan == ScanDirection::first_to_last ? i : count - 1 - i]);
        // The missing first letter makes both "Success," and "success," match. The test applies to
        // all formats and comes before them, so a success line met first ends the scan even if
        // errors lie further on.
        if (contains(line, "uccess,")) return shown(MatchKind::success, line, StatusColour::navy);
        if (line.empty()) continue;
        int number = 0;
        switch (format) {
        case kErrorFormatMaker:
            if (is_paren_error_line(line)) return paren_line(MatchKind::paren, line);
            break;
        case kErrorFormatByteCraft:
            if (is_error_prefix_line(line)) return prefix_line(line);
            break;
        case kErrorFormatGcc:
            if (gnu_error_line(line, number)) {
                if (number == 0) return shown(MatchKind::gnu, line, StatusColour::maroon);
                return located(MatchKind::gnu, line, gnu_file_name(line), number, line);
            }
            break;
        // The order of the tests matters, since a line can satisfy more than one of them and the
        // first match returns.
        case kErrorFormatUnknown: {
            const std::string upper = upper_case(line);
            if (contains(upper, "SSFUL ASSEM")) return shown(MatchKind::result, line, StatusColour::navy);
            if (is_paren_error_line(line)) return paren_line(MatchKind::paren, line);
            if (is_error_prefix_line(line)) return prefix_line(line);
            // The three flags exclude each other in the order sim, aevm, mmds. Unlike the test
            // above, these searches are case-sensitive.
            const bool sim = contains(line, "SIM");
            const bool aevm = !sim && (contains(line, "AEVM05 :") || contains(line, "AEVM11 :"));
            const bool mmds = !sim && !aevm && contains(line, "MMDS");
            if (aevm) return shown(MatchKind::aevm, line, StatusColour::normal);
            if (sim || mmds) {
                const MatchKind kind = sim ? MatchKind::sim : MatchKind::mmds;
                if (contains(line, "error") || contains(line, "no source")) return shown(kind, line, StatusColour::normal);
                // Lines containing "):" have already returned above, so paren_line works with a
                // plain closing bracket here. Without a number in brackets it yields the "not
                // found" text.
                return paren_line(kind, line);
            }
            if (gnu_error_line(line, number)) {
                if (number == 0) return shown(MatchKind::gnu, line, StatusColour::maroon);
                return located(MatchKind::gnu, line, gnu_file_name(line), number, line);
            }
            if (contains(upper, ") ERROR :")) return paren_line(MatchKind::paren, line);
            break;
        }
        default:
            break;
        }
    }
    // Reached when no line was recognised, including when there are no lines. For gcc the text
    // asks the user to check the output; the other formats report success.
    ErrorScanResult none;
    none.status = std::string(format == kErrorFormatGcc ? kNoErrorGcc : kSuccess);
    none.colour = StatusColour::navy;
    return none;
}

// Failures are told apart by the report: a missing error file gives an error box, unreadable or
// non-text content only a status, and a missing source file an information box together with the
// complete error line.
ErrorReport read_error_file(std::string_view name, const ErrorFormatChoice& choice,
                            const std::vector<std::string>& members, const FileSearch& search) {
    ErrorReport report;
    const auto found = locate_file(name, search);
    if (!found) {
        // The status is not filled in on this path, and the flag tells the caller so.
        report.status_changed = false;
        report.box = MessageBox{MessageBox::Kind::error, "Compiler error file not found(" + std::string(name) + ")."};
        return report;
    }
    const TextFile file = read_text_file(*found, kMaxErrorFileSize);
    // A file that is no text (a tool wrote binary output, or the wrong file was named) holds
    // no error line the parser could trust.
    bool text = file.status == TextFile::Status::ok;
    for (std::size_t i = 0; text && i < file.text.size(); ++i) {
        // The cast is needed where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative and fail the test as control characters. An empty file passes as text.
        const auto c = static_cast<unsigned char>(file.text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A && c != 0x1B)
            text = false;
    }
    if (!text) {
        report.status = std::string(kUnknownResponse);
        report.colour = StatusColour::normal;
        return report;
    }
    report.scan = parse_error_lines(split_text_lines(file.text), choice.scan, choice.format);
    const ErrorScanResult& scan = report.scan;
    report.status = scan.status;
    report.colour = scan.colour;
    if (!scan.file) return report;

    // An error line names a source file: a bare name is first looked up among the members.
    std::string source = *scan.file;
    // A member's entry replaces the name from the error line, so the search below starts from the
    // project's own spelling of the path.
    if (auto member = find_project_file(source, members)) source = *member;
    report.colour = StatusColour::maroon;
    if (auto path = locate_file(source, search)) {
        report.open_file = *path;
        report.error_line = scan.line;
        report.status = scan.message;
        return report;
    }
    // open_file stays unset here. The name is shown in its display form, because gnu_file_name has
    // turned its slashes round.
    report.box = MessageBox{MessageBox::Kind::information,
                            "Could not find the source file '" + display_name(source) +
                                "' which has an error at line " + std::to_string(scan.line) +
                                ". Please add this file to your project."};
    report.status = scan.error_line;
    return report;
}

}  // namespace varnok::editor
