#include "editor/placeholders.h"

#include <cctype>

#include "base/kstring.h"
#include "platform/command_line.h"

namespace varnok::editor {

namespace {

// The value without its extension: the file-name part is cut at its first dot, so that a
// dotted folder ("/home/u/.local/x.asm", "C:\my.work\main.asm") stays whole.
std::string without_extension(std::string_view value) {
    const std::string name = just_file_name(value);
    const std::size_t dir_len = value.size() - name.size();
    const auto dot = name.find('.');
    return std::string(value.substr(0, dir_len)) + (dot == std::string::npos ? name : name.substr(0, dot));
}

// The value as text that reads back as exactly itself at a point of the template where the
// quote state is `quote` (0, '"' or '\'').
std::string quoted_value(std::string_view value, bool add_quotes, char quote) {
    if (quote == '"') {
        std::string out;
        for (char c : value) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        return out;
    }
    if (quote == '\'') {
        // Single quotes know no escapes: close them, put the value in, open them again.
        return "'" + quote_command_word(value, true) + "'";
    }
    return quote_command_word(value, add_quotes);
}

}  // namespace

std::optional<std::string> substituted_file_name(std::string_view name_template, std::string_view file_value) {
    std::string name = trim_blanks(name_template);
    const PlaceholderResult r = substitute_file_parameters(name, file_value, false);
    if (r == PlaceholderResult::illegal) return std::nullopt;
    // A value put in was quoted where it needed it; the name is that one word again. A name
    // typed with blanks and no quotes stays as typed.
    if (r != PlaceholderResult::none)
        if (auto words = split_command_line(name, nullptr); words && words->size() == 1) return words->front();
    return name;
}

bool has_file_placeholder(std::string_view text) { return upper_case(text).find("%FILE") != std::string::npos; }

namespace {

bool own_placeholder(std::string_view word) {
    const std::string upper = upper_case(word);
    std::string_view w = upper;
    if (w == "%FILE%") return true;
    if (w.starts_with("%FILE.")) w.remove_prefix(6);
    else if (w.starts_with("%PRJFILE.")) w.remove_prefix(9);
    else return false;
    if (!w.ends_with('%')) return false;
    w.remove_suffix(1);
    for (char c : w)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return !upper.starts_with("%PRJFILE.") || !w.empty();
}

}  // namespace

bool only_own_placeholders(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (!own_placeholder(text.substr(i, end - i))) return false;
        i = end;
    }
    return true;
}

PlaceholderResult substitute_file_parameters(std::string& text, std::string_view file_value, bool add_quotes) {
    const std::string upper = upper_case(text);
    const std::string value = trim_blanks(file_value).empty() ? std::string() : std::string(file_value);
    std::string out;
    PlaceholderResult result = PlaceholderResult::none;
    char quote = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (upper.compare(i, 5, "%FILE") != 0) {
            const char c = text[i];
            if (quote == 0 && (c == '"' || c == '\'')) quote = c;
            else if (quote == c) quote = 0;
            else if (c == '\\' && quote != '\'' && i + 1 < text.size() &&
                     (text[i + 1] == '"' || text[i + 1] == '\'' || text[i + 1] == '\\')) {
                // An escaped character never opens or closes a quote.
                out.push_back(c);
                out.push_back(text[++i]);
                ++i;
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        const std::size_t after = i + 5;
        std::string put;
        std::size_t end = 0;
        if (after < text.size() && text[after] == '%') {
            put = value;
            end = after + 1;
            result = PlaceholderResult::file;
        } else if (after < text.size() && text[after] == '.') {
            const auto close = text.find('%', after + 1);
            if (close == std::string::npos) return PlaceholderResult::illegal;
            if (close == after + 1) put = value.empty() ? value : without_extension(value);
            else put = value.empty() ? value : force_extension(value, text.substr(after + 1, close - after - 1));
            end = close + 1;
            result = PlaceholderResult::extension;
        } else {
            return PlaceholderResult::illegal;
        }
        if (!put.empty()) out += quoted_value(put, add_quotes, quote);
        i = end;
    }
    if (result != PlaceholderResult::none) text = std::move(out);
    return result;
}

}  // namespace varnok::editor
