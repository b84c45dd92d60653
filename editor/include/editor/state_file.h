#pragma once
// What the editor remembers between runs besides its settings: the find and replace
// histories, the recently closed files and each syntax's file filter, in the text file
// "scrivel.dat" (sections of at most 20 lines, one empty line after each, CR LF line ends).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::editor {

inline constexpr std::string_view kStateFileName = "scrivel.dat";
inline constexpr std::string_view kFindHistoryHeader = "[FindHistory]";
inline constexpr std::string_view kReplaceHistoryHeader = "[ReplaceHistory]";
inline constexpr std::string_view kRecentFilesHeader = "[MRU]";
inline constexpr std::size_t kStateSectionLimit = 20;

// Bits of the search options word.
inline constexpr std::uint32_t kSearchDirect = 0x08;
inline constexpr std::uint32_t kSearchCaseSensitive = 0x10;
inline constexpr std::uint32_t kSearchRegularExpression = 0x20;
inline constexpr std::uint32_t kSearchWholeWords = 0x40;
inline constexpr std::uint32_t kSearchBackwards = 0x80;

class EditorStateFile {
public:
    // Read the file; a missing one is written empty.
    explicit EditorStateFile(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    const std::vector<std::string>& lines() const { return lines_; }

    std::vector<std::string> find_history() const { return read_section(kFindHistoryHeader); }
    std::vector<std::string> replace_history() const { return read_section(kReplaceHistoryHeader); }
    std::vector<std::string> recent_files() const { return read_section(kRecentFilesHeader); }
    bool save_find_history(const std::vector<std::string>& texts) { return write_section(kFindHistoryHeader, texts); }
    bool save_replace_history(const std::vector<std::string>& texts) {
        return write_section(kReplaceHistoryHeader, texts);
    }
    bool save_recent_files(const std::vector<std::string>& files) { return write_section(kRecentFilesHeader, files); }

    // A syntax's filter text ("*.asm;*.inc"), by the parser's display name.
    std::string filter_for_parser(std::string_view display_name) const;
    bool set_filter_for_parser(std::string_view display_name, std::string_view filter);

    // The entries after `header` (found in any letter case) up to an empty line, at most 20.
    std::vector<std::string> read_section(std::string_view header) const;
    bool has_section(std::string_view header) const;
    // Replace the section (it moves to the end of the file) and save the file. Of `entries`
    // the first `limit` count; empty ones are skipped. False when the file cannot be written.
    bool write_section(std::string_view header, const std::vector<std::string>& entries,
                       std::size_t limit = kStateSectionLimit);
    bool save_state_file();
    const std::string& error() const { return error_; }

    // The last search, kept in memory only.
    void set_last_search_options(std::uint32_t options) { last_search_options_ = options; }
    void set_last_search_text(std::string text) { last_search_text_ = std::move(text); }
    std::uint32_t last_search_options() const { return last_search_options_; }
    const std::string& last_search_text() const { return last_search_text_; }

private:
    std::filesystem::path file_;
    std::vector<std::string> lines_;
    std::string error_;
    std::uint32_t last_search_options_ = 0;
    std::string last_search_text_;
};

// The header of a syntax's filter section.
std::string filter_section_header(std::string_view display_name);

}  // namespace varnok::editor
