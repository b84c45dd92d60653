#pragma once
// The editor's six syntaxes and what of their highlighting has no window: the parser list
// (display names in the order the editor windows number them), the C preprocessor line that
// runs on over backslash-continued lines, the token spans of the assembly syntax, and the
// syntax preferences dialog's model.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::editor {

class EditorStateFile;

// Parsers 1 to 6 of every editor window, in this order; 6 is plain text.
inline constexpr std::array<std::string_view, 6> kParserNames = {"VNK Assembly", "Pascal", "C/C++",
                                                                 "Java",         "HTML",   "Plain Text"};

// The filter a syntax has while the state file holds no filter section for it, so that a new
// installation highlights the usual file kinds.
std::string_view default_parser_filter(std::size_t parser_index);
// A syntax's filter: the state file's section, else the default above.
std::string parser_filter(const EditorStateFile& state, std::string_view display_name);

// The end of a C preprocessor line starting at `start`: up to the line end or the end of the
// text; a run of backslashes right before a line end (LF, CR or CR LF) carries it on to the
// next line.
std::size_t preprocessor_token_end(std::string_view text, std::size_t start);

// Token kinds of the assembly syntax.
enum class AsmStyle : std::uint8_t { text, comment, label, operation, number, string, operand };

struct AsmSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    AsmStyle style = AsmStyle::text;
    bool operator==(const AsmSpan&) const = default;
};

// Spans of one source line of our assemblers: comment lines begin with "*" or ";"; a label
// starts in the first column; the operation follows blanks; in the operands numbers ("$1F",
// "%101", "@17", "!10", "10", "1FH") and quoted texts stand out; ";" starts a comment outside
// quotes.
std::vector<AsmSpan> assembly_spans(std::string_view line);

// The syntax preferences dialog ("Syntax Preferences..."): each syntax with its filter text,
// and the default syntax (1 to 6; 0 none).
struct SyntaxPreferences {
    std::vector<std::string> names;
    std::vector<std::string> filters;
    int default_syntax = 6;

    static SyntaxPreferences load(const EditorStateFile& state, int default_syntax);
    // The default syntax's item in the combo box (-1: none).
    int combo_index() const;
    // Row i as the list shows it: name, a tab, filter.
    std::string row(std::size_t i) const;
    // OK: every syntax's filter written, and the default syntax from the combo box's item.
    bool apply(EditorStateFile& state, int combo_item, int& default_syntax) const;
};

}  // namespace varnok::editor
