/*
 * Finds and replaces text in an editor buffer and keeps the state of the find and replace dialogs.
 * A TextSearch is built once from a pattern and options and can then be asked repeatedly; find
 * picks the plain or the regular expression search, forwards from a position or backwards before
 * it. Matches are byte offsets into the searched text, with the end exclusive, so they hold only
 * while that text is unchanged. FindDialogModel loads the histories in open, adds the used texts
 * in remember_texts and stores them in close, in that order.
 */
#include "editor/search.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "base/kstring.h"
#include "editor/state_file.h"

namespace varnok::editor {

namespace {

// The longest selection, in bytes, that is taken over into the find dialog.
constexpr std::size_t kShortString = 255;

// Folds ASCII letters only; bytes from 0x80 up compare as they are.
unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Bytes from 0x80 up count as word characters, so an accented letter in UTF-8 does not look like a
// word boundary.
bool word_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool line_end(char c) { return c == '\n' || c == '\r'; }

// Gives the offset just after the nearest line end before pos, or 0 on the first line. pos may
// equal the text size but not exceed it.
std::size_t line_start_of(std::string_view text, std::size_t pos) {
    while (pos > 0 && !line_end(text[pos - 1])) --pos;
    return pos;
}

// Stops on the first line end character at or after pos, or at the text size on the last line.
std::size_t line_end_of(std::string_view text, std::size_t pos) {
    while (pos < text.size() && !line_end(text[pos])) ++pos;
    return pos;
}

// The start of the next line after the line end at `pos`.
std::size_t next_line(std::string_view text, std::size_t pos) {
    // CR LF is taken as one line end, so it moves by two; a lone CR or LF moves by one, and the
    // end of the text by none.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    return pos;
}

}  // namespace

// Only these four bits are read, and word() writes the same four, so other bits do not survive a
// round trip. 0x50 means case-sensitive whole words.
SearchOptions SearchOptions::from_word(std::uint32_t word) {
    SearchOptions o;
    o.case_sensitive = word & 0x10;
    o.regular_expression = word & 0x20;
    o.whole_words = word & 0x40;
    o.backwards = word & 0x80;
    return o;
}

std::uint32_t SearchOptions::word() const {
    return (case_sensitive ? 0x10u : 0u) | (regular_expression ? 0x20u : 0u) | (whole_words ? 0x40u : 0u) |
           (backwards ? 0x80u : 0u);
}

// Defined here so that the class declaration can do with a forward declaration and its users need
// not include <regex>.
struct TextSearch::Regex {
    std::regex re;
};

// Problems are reported through error_ and do not throw. valid_ is set only on the last line, so
// an empty pattern or a bad expression leaves a search that finds nothing.
TextSearch::TextSearch(std::string pattern, SearchOptions options) : pattern_(std::move(pattern)), options_(options) {
    if (pattern_.empty()) {
        error_ = "Nothing to search for";
        return;
    }
    if (options_.regular_expression) {
        try {
            auto flags = std::regex::ECMAScript;
            // Case is ignored by the compiled expression itself, so find_regex needs no folding.
            if (!options_.case_sensitive) flags |= std::regex::icase;
            regex_ = std::make_unique<Regex>(Regex{std::regex(pattern_, flags)});
        } catch (const std::regex_error& e) {
            error_ = "Invalid regular expression: " + pattern_;
            return;
        }
    }
    valid_ = true;
}

// Defaulted here, as are the moves, because unique_ptr needs the complete Regex type to destroy
// it.
TextSearch::~TextSearch() = default;
TextSearch::TextSearch(TextSearch&&) noexcept = default;
TextSearch& TextSearch::operator=(TextSearch&&) noexcept = default;

// The edges of the text count as boundaries. "cat" stands alone in "cat's" but not in "cat_1", as
// the underscore is a word character.
bool TextSearch::whole_word_at(std::string_view text, std::size_t start, std::size_t end) const {
    if (!options_.whole_words) return true;
    const bool before = start > 0 && word_char(static_cast<unsigned char>(text[start - 1]));
    const bool after = end < text.size() && word_char(static_cast<unsigned char>(text[end]));
    return !before && !after;
}

std::optional<TextMatch> TextSearch::find(std::string_view text, std::size_t from) const {
    if (!valid_) return std::nullopt;
    // Positions past the end are pulled back, which the line helpers and the pointer arithmetic
    // below rely on.
    from = std::min(from, text.size());
    return options_.regular_expression ? find_regex(text, from, options_.backwards)
                                       : find_plain(text, from, options_.backwards);
}

// A forward match may start at from itself; a backward one must start before it, though it may
// reach past it. The pattern has at least one byte, since find and find_all stop on an invalid
// search.
std::optional<TextMatch> TextSearch::find_plain(std::string_view text, std::size_t from, bool backwards) const {
    const std::size_t n = pattern_.size();
    if (n > text.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(pattern_.data());
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    auto equal_at = [&](std::size_t i) {
        if (options_.case_sensitive) return std::memcmp(t + i, p, n) == 0;
        for (std::size_t k = 0; k < n; ++k)
            if (fold(t[i + k]) != fold(p[k])) return false;
        return true;
    };
    // The last offset at which the whole pattern still fits; the check above keeps this
    // subtraction from wrapping.
    const std::size_t last = text.size() - n;
    if (!backwards) {
        const unsigned char first = p[0];
        // The other case of the first character. For 'a' it is 'A', for 'A' it is 'a'; for a digit
        // it is the same byte and the second scan is left out.
        const unsigned char first_other = options_.case_sensitive ? first
                                          : (first >= 'a' && first <= 'z') ? static_cast<unsigned char>(first - 32)
                                          : fold(first);
        for (std::size_t i = from; i <= last;) {
            // Skip ahead to the next place the first character occurs.
            const void* a = std::memchr(t + i, first, last - i + 1);
            const void* b = first_other != first ? std::memchr(t + i, first_other, last - i + 1) : nullptr;
            const unsigned char* hit = static_cast<const unsigned char*>(a);
            if (b && (!hit || static_cast<const unsigned char*>(b) < hit)) hit = static_cast<const unsigned char*>(b);
            if (!hit) return std::nullopt;
            i = static_cast<std::size_t>(hit - t);
            if (equal_at(i) && whole_word_at(text, i, i + n)) return TextMatch{i, i + n, {}};
            ++i;
        }
        return std::nullopt;
    }
    if (from == 0) return std::nullopt;
    // The test decrements i before the body runs, so adding 1 makes the smaller of from - 1 and
    // last the first offset tried, and 0 is still reached. With 10 bytes, a 3-byte pattern and
    // from 9, the first try is 7.
    for (std::size_t i = std::min(from - 1, last) + 1; i-- > 0;)
        if (equal_at(i) && whole_word_at(text, i, i + n)) return TextMatch{i, i + n, {}};
    return std::nullopt;
}

// Searches one line at a time, so a match cannot span a line end, and ^ and $ refer to the line.
std::optional<TextMatch> TextSearch::find_regex(std::string_view text, std::size_t from, bool backwards) const {
    const char* base = text.data();
    auto make = [&](const std::cmatch& m) {
        TextMatch r;
        r.start = static_cast<std::size_t>(m[0].first - base);
        r.end = static_cast<std::size_t>(m[0].second - base);
        // Groups 1 to 9 are kept, as a replacement can name no more. An unmatched group still
        // takes a slot, so the numbers of later groups stay right.
        for (std::size_t g = 1; g < m.size() && g <= 9; ++g) {
            if (m[g].matched)
                r.groups.emplace_back(std::pair{static_cast<std::size_t>(m[g].first - base),
                                                static_cast<std::size_t>(m[g].second - base)});
            else
                r.groups.emplace_back(std::nullopt);
        }
        return r;
    };
    const std::regex& re = regex_->re;
    if (!backwards) {
        std::size_t line = line_start_of(text, from);
        std::size_t start = from;
        while (true) {
            const std::size_t end = line_end_of(text, line);
            std::cmatch m;
            // Starting inside a line, the expression may look at the character before; otherwise ^
            // would match in mid-line and \b would be misjudged.
            const auto flags = start > line ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
            if (start <= end && std::regex_search(base + start, base + end, m, re, flags)) return make(m);
            if (end >= text.size()) return std::nullopt;
            line = start = next_line(text, end);
        }
    }
    if (from == 0) return std::nullopt;
    std::size_t line = line_start_of(text, from - 1);
    while (true) {
        const std::size_t end = line_end_of(text, line);
        std::optional<TextMatch> best;
        // std::regex runs forwards only, so the line's matches are walked from the left and the
        // last one starting before from wins. For "ab" in "ab ab ab" with from 6, the matches at 0
        // and 3 are taken and 6 stops the walk.
        for (auto it = std::cregex_iterator(base + line, base + end, re), stop = std::cregex_iterator(); it != stop; ++it) {
            TextMatch candidate = make(*it);
            if (candidate.start >= from) break;
            best = std::move(candidate);
        }
        if (best) return best;
        if (line == 0) return std::nullopt;
        // The line before: step over its line end (CR LF, LF or CR).
        std::size_t prev_end = line - 1;
        // In "a\r\nb" the line starts at 3, so prev_end is 2, on the LF; stepping to the CR at 1
        // keeps the pair from being read as an extra empty line.
        if (prev_end > 0 && text[prev_end] == '\n' && text[prev_end - 1] == '\r') --prev_end;
        line = line_start_of(text, prev_end);
    }
}

// Goes forwards even when the options say backwards, and matches do not overlap: "aa" in "aaaa"
// gives offsets 0 and 2.
std::vector<TextMatch> TextSearch::find_all(std::string_view text) const {
    std::vector<TextMatch> all;
    if (!valid_) return all;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto m = options_.regular_expression ? find_regex(text, pos, false) : find_plain(text, pos, false);
        if (!m) break;
        // After an empty match the position moves one byte further, or the same match would be
        // found without end.
        pos = m->end > m->start ? m->end : m->end + 1;
        all.push_back(std::move(*m));
    }
    return all;
}

// In a regular expression replacement, \0 is the whole match, \1 to \9 are groups, and \t and \n
// are tab and newline. A backslash before another character yields that character; one at the very
// end is kept. With groups "ab" and "cd", "\2-\1" gives "cd-ab". The text must be the one the
// match was found in.
std::string TextSearch::replacement_for(std::string_view text, const TextMatch& match,
                                        std::string_view replacement) const {
    if (!options_.regular_expression) return std::string(replacement);
    std::string out;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '\\' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        const char d = replacement[++i];
        if (d == '0') {
            out.append(text.substr(match.start, match.end - match.start));
        } else if (d >= '1' && d <= '9') {
            const std::size_t g = static_cast<std::size_t>(d - '1');
            // A group that is absent or took no part in the match inserts nothing.
            if (g < match.groups.size() && match.groups[g])
                out.append(text.substr(match.groups[g]->first, match.groups[g]->second - match.groups[g]->first));
        } else if (d == 't') {
            out += '\t';
        } else if (d == 'n') {
            out += '\n';
        } else {
            out += d;
        }
    }
    return out;
}

// When the selection already is the text sought, a plain forward search starts one byte later, so
// that it does not find the selection again. Backwards needs no step, because matches must start
// before the position.
std::size_t search_start(std::size_t selection_start, std::string_view selected, std::string_view find_text,
                         const SearchOptions& options, bool ignore_case) {
    if (options.regular_expression || options.backwards || selected.empty()) return selection_start;
    const bool same = ignore_case ? upper_case(selected) == upper_case(find_text) : selected == find_text;
    return same ? selection_start + 1 : selection_start;
}

// The selection wins; the last search text is used only when nothing is selected. Only the find
// dialog shortens a long selection.
std::string initial_find_text(std::string_view selection, std::string_view last_search_text, bool replace_dialog) {
    if (selection.empty() && !last_search_text.empty()) return std::string(last_search_text);
    std::string text(selection);
    if (!replace_dialog && text.size() > kShortString) text.resize(kShortString);
    return text;
}

std::string not_found_message(std::string_view text) { return "\"" + std::string(text) + "\" not found"; }

std::string replace_prompt(std::string_view find_text, std::string_view replacement) {
    return "Replace this instance of \"" + std::string(find_text) + "\" with \"" + std::string(replacement) + "\" ?";
}

namespace {

bool listed_any_case(const std::vector<std::string>& items, std::string_view text) {
    const std::string u = upper_case(text);
    return std::any_of(items.begin(), items.end(), [&](const std::string& i) { return upper_case(i) == u; });
}

}  // namespace

void FindDialogModel::open(const EditorStateFile& state, std::string_view initial_text, std::uint32_t options_word,
                           bool replace) {
    replace_dialog = replace;
    find_items = state.find_history();
    replace_items = replace ? state.replace_history() : std::vector<std::string>{};
    // The find dialog lists its starting text even when empty, the replace dialog only when there
    // is one. This check is case-sensitive, unlike the one in remember_texts.
    if (!replace || !initial_text.empty()) {
        if (std::find(find_items.begin(), find_items.end(), initial_text) == find_items.end())
            find_items.emplace_back(initial_text);
    }
    find_text = std::string(initial_text);
    replace_text = replace_items.empty() ? std::string() : replace_items.front();
    options = SearchOptions::from_word(options_word);
}

// New texts go to the front, which is where open takes the next replacement text from. A text that
// differs only in case counts as listed already.
void FindDialogModel::remember_texts() {
    if (!find_text.empty() && !listed_any_case(find_items, find_text)) find_items.insert(find_items.begin(), find_text);
    if (replace_dialog && !replace_text.empty() && !listed_any_case(replace_items, replace_text))
        replace_items.insert(replace_items.begin(), replace_text);
}

bool FindDialogModel::close(EditorStateFile& state) const {
    bool ok = state.save_find_history(find_items);
    // The save stands before "&& ok" so that the replace history is written even when the find
    // history failed.
    if (replace_dialog) ok = state.save_replace_history(replace_items) && ok;
    return ok;
}

}  // namespace varnok::editor
