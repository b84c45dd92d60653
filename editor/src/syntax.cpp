/*
 * Supplies the editor's syntax support: which file patterns belong to each parser, how an assembly
 * line divides into styled spans, and where a preprocessor directive ends. Filters come from
 * EditorStateFile when a section is stored there and from built-in defaults otherwise.
 * SyntaxPreferences loads them into lists for editing, and apply writes them back. The scanning
 * functions work on the text passed in and keep no state between lines.
 */
#include "platform/text.h"
#include "editor/syntax.h"

#include "editor/state_file.h"

namespace varnok::editor {

std::string_view default_parser_filter(std::size_t parser_index) {
    // The order must match kParserNames, since parser_filter uses one index for both.
    static constexpr std::array<std::string_view, 6> kDefaults = {
        "*.asm;*.inc;*.s", "*.pas;*.dpr;*.pp", "*.c;*.cpp;*.cc;*.h;*.hpp", "*.java", "*.htm;*.html", "*.txt"};
    return parser_index < kDefaults.size() ? kDefaults[parser_index] : std::string_view();
}

std::string parser_filter(const EditorStateFile& state, std::string_view display_name) {
    // Tests for the section, not for empty text, so a filter the user cleared stays empty and does
    // not revert to the default.
    if (state.has_section(filter_section_header(display_name))) return state.filter_for_parser(display_name);
    for (std::size_t i = 0; i < kParserNames.size(); ++i)
        if (kParserNames[i] == display_name) return std::string(default_parser_filter(i));
    return {};
}

std::size_t preprocessor_token_end(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\r' || c == '\n') {
            // Backslashes right before the line end continue the line.
            if (pos > 0 && text[pos - 1] == '\\') {
                // CR LF is skipped as a pair; otherwise the LF would follow a CR, not a backslash,
                // and end the token. In "A\", CR, LF, "B", LF the scan jumps from 2 to 4 and
                // returns 5.
                pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
                continue;
            }
            return pos;
        }
        ++pos;
    }
    return pos;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

bool label_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("._?!$@").find(c) != std::string_view::npos;
}

constexpr bool hex_digit(char c) { return text::is_hex_digit(c); }

// A number of the assemblers' forms at `pos`; its length, or 0.
std::size_t number_length(std::string_view s, std::size_t pos) {
    std::size_t i = pos;
    // After a prefix any hex digits are taken, whatever the prefix; a prefix alone is no number.
    if (i < s.size() && std::string_view("$%@!").find(s[i]) != std::string_view::npos) {
        ++i;
        const std::size_t digits = i;
        while (i < s.size() && hex_digit(s[i])) ++i;
        return i > digits ? i - pos : 0;
    }
    // Without a prefix a decimal digit must come first, so "0FFh" has length 4 while "FFh" gives 0
    // and can be a name.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
    while (i < s.size() && (hex_digit(s[i]) || std::string_view("HhOoQqTt").find(s[i]) != std::string_view::npos)) ++i;
    return i - pos;
}

void push(std::vector<AsmSpan>& spans, std::size_t start, std::size_t end, AsmStyle style) {
    // Empty ranges are dropped here, so callers can push without checking.
    if (end > start) spans.push_back({start, end - start, style});
}

}  // namespace

// The spans come in order and cover the line without gaps or overlaps. " move.b #$1F,d0 ; x" gives
// text " ", operation "move.b", operand " #", number "$1F", operand ",d0 " and comment "; x".
std::vector<AsmSpan> assembly_spans(std::string_view line) {
    std::vector<AsmSpan> spans;
    if (line.empty()) return spans;
    if (line[0] == '*' || line[0] == ';') {
        push(spans, 0, line.size(), AsmStyle::comment);
        return spans;
    }
    std::size_t i = 0;
    if (!blank(line[0])) {
        while (i < line.size() && label_char(line[i])) ++i;
        if (i < line.size() && line[i] == ':') ++i;
        push(spans, 0, i, AsmStyle::label);
    }
    std::size_t ws = i;
    while (i < line.size() && blank(line[i])) ++i;
    push(spans, ws, i, AsmStyle::text);
    if (i < line.size() && line[i] == ';') {
        push(spans, i, line.size(), AsmStyle::comment);
        return spans;
    }
    const std::size_t op = i;
    while (i < line.size() && !blank(line[i]) && line[i] != ';') ++i;
    push(spans, op, i, AsmStyle::operation);
    // Operands: numbers and texts stand out; ";" outside quotes starts the comment.
    std::size_t plain = i;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ';') break;
        if (c == '\'' || c == '"') {
            push(spans, plain, i, AsmStyle::operand);
            const std::size_t close = line.find(c, i + 1);
            // An unclosed quote runs to the end of the line, so a ";" inside it starts no comment.
            const std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
            push(spans, i, end, AsmStyle::string);
            i = plain = end;
            continue;
        }
        // Both neighbours must be outside a word, so the 0 in "d0" and the 12 in "12xy" stay
        // operand text.
        const bool starts_word = i == 0 || !label_char(line[i - 1]);
        if (const std::size_t n = starts_word ? number_length(line, i) : 0; n > 0 && (i + n == line.size() || !label_char(line[i + n]))) {
            push(spans, plain, i, AsmStyle::operand);
            push(spans, i, i + n, AsmStyle::number);
            i = plain = i + n;
            continue;
        }
        ++i;
    }
    push(spans, plain, i, AsmStyle::operand);
    push(spans, i, line.size(), AsmStyle::comment);
    return spans;
}

SyntaxPreferences SyntaxPreferences::load(const EditorStateFile& state, int default_syntax) {
    SyntaxPreferences p;
    // Names and filters are filled together; row and apply rely on equal indexes.
    for (auto name : kParserNames) {
        p.names.emplace_back(name);
        p.filters.push_back(parser_filter(state, name));
    }
    p.default_syntax = default_syntax;
    return p;
}

int SyntaxPreferences::combo_index() const {
    const int n = static_cast<int>(names.size());
    // Zero means no parser and gives -1; 1 to n give 0 to n-1. Other values wrap, the second
    // modulo handling negatives: with six parsers 3 gives 2, 7 gives -1 and -1 gives 5.
    return ((default_syntax % (n + 1)) + (n + 1)) % (n + 1) - 1;
}

std::string SyntaxPreferences::row(std::size_t i) const { return names.at(i) + "\t" + filters.at(i); }

bool SyntaxPreferences::apply(EditorStateFile& state, int combo_item, int& default_syntax) const {
    bool ok = true;
    // The call stands before "&& ok" so that the remaining filters are still written after one
    // fails.
    for (std::size_t i = 0; i < names.size(); ++i) ok = state.set_filter_for_parser(names[i], filters[i]) && ok;
    // Reverses combo_index; an item outside the list, such as -1, leaves the default unchanged.
    if (combo_item >= 0 && combo_item < static_cast<int>(names.size())) default_syntax = combo_item + 1;
    return ok;
}

}  // namespace varnok::editor
