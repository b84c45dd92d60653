#pragma once
// Searching the text of an editor window: plain text (with or without letter case, whole
// words only, forwards or backwards) and regular expressions, one line at a time, as the
// find and replace dialogs and Find Next use them; and the dialogs' own state (the texts of
// their history boxes, the options, what is remembered between searches).
//
// Positions are byte offsets into the text, as the editor control counts them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnok::editor {

class EditorStateFile;

struct SearchOptions {
    bool case_sensitive = false;
    bool regular_expression = false;
    bool whole_words = false;
    bool backwards = false;

    // From and to the options word of the state file (0x10, 0x20, 0x40, 0x80).
    static SearchOptions from_word(std::uint32_t word);
    std::uint32_t word() const;
    bool operator==(const SearchOptions&) const = default;
};

struct TextMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    // The regular expression's groups 1 to 9 (start, end), where they took part.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
};

class TextSearch {
public:
    TextSearch(std::string pattern, SearchOptions options);
    ~TextSearch();
    TextSearch(TextSearch&&) noexcept;
    TextSearch& operator=(TextSearch&&) noexcept;

    // False for an empty pattern or a regular expression that cannot be read (see error()).
    bool valid() const { return valid_; }
    const std::string& error() const { return error_; }
    const SearchOptions& options() const { return options_; }

    // Forwards: the first match starting at or after `from`. Backwards: the last match
    // starting before `from`. A regular expression matches within one line.
    std::optional<TextMatch> find(std::string_view text, std::size_t from) const;
    // Every match from the start, none overlapping another.
    std::vector<TextMatch> find_all(std::string_view text) const;
    // The text that replaces `match`: `replacement` as written, or with a regular expression
    // its references \0 to \9 filled in ("\\" stands for one backslash).
    std::string replacement_for(std::string_view text, const TextMatch& match, std::string_view replacement) const;

private:
    std::optional<TextMatch> find_plain(std::string_view text, std::size_t from, bool backwards) const;
    std::optional<TextMatch> find_regex(std::string_view text, std::size_t from, bool backwards) const;
    bool whole_word_at(std::string_view text, std::size_t start, std::size_t end) const;

    struct Regex;
    std::string pattern_;
    SearchOptions options_;
    bool valid_ = false;
    std::string error_;
    std::unique_ptr<Regex> regex_;
};

// Where a search begins: at the selection's start, one character on when the selection holds
// the search text itself (compared exactly, or without letter case when `ignore_case`), so
// that the next search finds the next occurrence. A backward search starts at the selection.
std::size_t search_start(std::size_t selection_start, std::string_view selected, std::string_view find_text,
                         const SearchOptions& options, bool ignore_case);

// The find dialog's first text: the selection (cut to 255 characters for the find dialog),
// or the last search text when nothing is selected.
std::string initial_find_text(std::string_view selection, std::string_view last_search_text, bool replace_dialog);

inline constexpr std::string_view kFindCaption = "Find text...";
inline constexpr std::string_view kReplaceCaption = "Find and replace text...";
std::string not_found_message(std::string_view text);
std::string replace_prompt(std::string_view find_text, std::string_view replacement);

// The find and replace dialogs' state between opening and closing.
class FindDialogModel {
public:
    // Opening: the histories from the state file, the initial text and the options.
    void open(const EditorStateFile& state, std::string_view initial_text, std::uint32_t options_word,
              bool replace_dialog);
    // Closing: the histories back into the state file (at most 20 each). False when the file
    // could not be written.
    bool close(EditorStateFile& state) const;

    // The find text goes to the top of its history when not already there (any letter case);
    // so does the replacement text in the replace dialog.
    void remember_texts();
    bool ok_enabled() const { return !find_text.empty(); }

    std::vector<std::string> find_items;
    std::vector<std::string> replace_items;
    std::string find_text;
    std::string replace_text;
    SearchOptions options;
    bool prompt_on_replace = false;
    bool replace_dialog = false;
};

}  // namespace varnok::editor
