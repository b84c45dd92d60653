// Error files, settings and project files, parameter templates and source lines come from
// tools, other machines and users: none may crash the editor, and what the readers give back
// must hold together.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/kstring.h"
#include "editor/error_file.h"
#include "editor/files.h"
#include "editor/placeholders.h"
#include "editor/project_file.h"
#include "editor/project_import.h"
#include "editor/settings.h"
#include "editor/syntax.h"
#include "platform/command_line.h"
#include "platform/ini_file.h"

using namespace varnok;
using namespace varnok::editor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = split_text_lines(text);

    for (int format : {kErrorFormatMaker, kErrorFormatByteCraft, kErrorFormatGcc, kErrorFormatUnknown}) {
        for (auto scan : {ScanDirection::first_to_last, ScanDirection::last_to_first}) {
            const ErrorScanResult r = parse_error_lines(lines, scan, format);
            // The line number is checked only when the scan found a file.
            if (r.file && r.line < 0) std::abort();
            // Kinds other than gnu must keep the line within 16 bits: 65535 passes, 65536 aborts.
            if (r.file && r.kind != MatchKind::gnu && r.line > 0xFFFF) std::abort();
        }
    }

    const IniFile ini = IniFile::parse(text);
    EditorSettings settings;
    read_settings(ini, settings, LoadOptions{"/cfg", {}, {}});
    if (settings.editor.file_filters.size() > 10) std::abort();
    const ProjectDesktop desktop = read_project_sections(ini, "/p", FileSearch{}, ScreenInfo{});
    if (desktop.members.size() > kMaxProjectMembers || desktop.windows.size() > kMaxDesktopWindows) std::abort();
    // Splits the input between two uses: with 7 bytes, the first 3 go to the import and later
    // serve as a template, and the last 4 become the placeholder value.
    const std::size_t half = size / 2;
    (void)plan_import(ini, text.substr(0, half), "/new/place");

    // A value put in by a placeholder reads back as one word.
    std::string templ = "-x %FILE% -y";
    const std::string value(text.substr(half));
    // The template holds %FILE% whatever the input, so this result is required even for an empty
    // value.
    if (substitute_file_parameters(templ, value, false) != PlaceholderResult::file) std::abort();
    // A value of blanks alone is exempt, since the check below demands exactly three words.
    if (!trim_blanks(value).empty()) {
        const auto words = split_command_line(templ, nullptr);
        // The middle word must match byte for byte: the value "a b" has to come back as one word
        // with its space.
        if (!words || words->size() != 3 || (*words)[1] != value) std::abort();
    }
    std::string any(text.substr(0, half));
    (void)substitute_file_parameters(any, value, true);

    for (const auto& line : lines) {
        // The spans must cover the line without gap or overlap. For 10 characters, 0+3 then 3+7
        // passes, while 0+3 then 4+6 aborts; an empty line passes with no spans.
        std::size_t end = 0;
        for (const AsmSpan& s : assembly_spans(line)) {
            if (s.start != end || s.start + s.length > line.size()) std::abort();
            end = s.start + s.length;
        }
        if (end != line.size()) std::abort();
    }
    // The end may equal the size but not pass it, so empty text must give 0.
    if (preprocessor_token_end(text, 0) > size) std::abort();
    return 0;
}
