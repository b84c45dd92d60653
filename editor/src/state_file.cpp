/*
 * Keeps the editor's histories and parser filters in one text file of headed sections, held in
 * memory as lines_. The constructor loads the lines, the read methods search them, and
 * write_section replaces a section and saves the whole file at once. A section runs from its
 * header to the next empty line, so entries can be neither empty nor header-like. Failures are
 * left in error_.
 */
#include "editor/state_file.h"

#include <algorithm>

#include "base/kstring.h"
#include "editor/files.h"
#include "platform/ini_file.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxStateFile = 4u * 1024 * 1024;

bool same_header(std::string_view a, std::string_view b) { return upper_case(a) == upper_case(b); }

// An entry that reads like a section header of this file would later be taken for one and
// cut the file's sections apart.
bool looks_like_header(std::string_view entry) {
    const std::string e = trim_blanks(entry);
    for (std::string_view h : {kFindHistoryHeader, kReplaceHistoryHeader, kRecentFilesHeader})
        if (same_header(e, h)) return true;
    // Any parser name counts here, so an entry such as " [FILTERS: x] " is caught despite its
    // blanks and capitals.
    return upper_case(e).rfind("[FILTERS: ", 0) == 0 && !e.empty() && e.back() == ']';
}

// Blanks and control characters removed at both ends.
std::string trimmed(std::string_view text) { return trim_blanks(text); }

}  // namespace

std::string filter_section_header(std::string_view display_name) {
    return "[Filters: " + lower_case(display_name) + "]";
}

EditorStateFile::EditorStateFile(fs::path file) : file_(std::move(file)) {
    const TextFile t = read_text_file(file_, kMaxStateFile);
    if (t.status == TextFile::Status::ok) {
        lines_ = split_text_lines(t.text);
    } else if (t.status == TextFile::Status::missing) {
        // A missing file is created straight away, with no lines in it.
        save_state_file();
    } else {
        error_ = t.error;
    }
}

// An absent section and one without entries both give an empty list; has_section tells them apart.
std::vector<std::string> EditorStateFile::read_section(std::string_view header) const {
    std::vector<std::string> out;
    const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return same_header(l, header); });
    if (it == lines_.end()) return out;
    for (auto l = std::next(it); l != lines_.end() && !l->empty() && out.size() < kStateSectionLimit; ++l) out.push_back(*l);
    return out;
}

bool EditorStateFile::has_section(std::string_view header) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return same_header(l, header); });
}

bool EditorStateFile::write_section(std::string_view header, const std::vector<std::string>& entries, std::size_t limit) {
    const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return same_header(l, header); });
    std::size_t found_at = 0;
    bool found = it != lines_.end();
    if (found) {
        found_at = static_cast<std::size_t>(it - lines_.begin());
        auto end = it;
        while (end != lines_.end() && !end->empty()) ++end;
        while (end != lines_.end() && end->empty()) ++end;
        // The blank lines after the section go with it, so repeated rewrites do not pile up gaps.
        // The new text is appended, which moves the section to the end of the file.
        lines_.erase(it, end);
    }
    if (found && found_at > 0 && !lines_.empty() && !lines_.back().empty()) lines_.emplace_back();
    if (!found && !lines_.empty() && !lines_.back().empty()) lines_.emplace_back();
    lines_.emplace_back(header);
    for (std::size_t i = 0; i < entries.size() && i < limit; ++i) {
        // Empty entries are dropped as well, because read_section would take one for the end of
        // the section.
        const std::string& e = entries[i];
        // A line end inside an entry would split it; a header-like entry would split the file.
        if (e.empty() || e.find_first_of("\r\n") != std::string::npos || looks_like_header(e)) continue;
        lines_.push_back(e);
    }
    lines_.emplace_back();
    // The lines in memory are already changed here and stay changed even when saving fails.
    return save_state_file();
}

bool EditorStateFile::save_state_file() {
    while (!lines_.empty() && lines_.front().empty()) lines_.erase(lines_.begin());
    std::string text;
    for (const auto& l : lines_) {
        text += l;
        text += "\r\n";
    }
    std::error_code ec;
    // A failure here is not reported by itself; writing the file then fails and supplies the
    // message.
    fs::create_directories(file_.parent_path(), ec);
    error_.clear();
    return write_file_atomically(file_, text, &error_);
}

std::string EditorStateFile::filter_for_parser(std::string_view display_name) const {
    std::string joined;
    for (const auto& l : read_section(filter_section_header(display_name))) {
        if (!joined.empty()) joined += "\r\n";
        joined += l;
    }
    // The cut to 255 characters comes before trimming, so blanks exposed at the new end are
    // removed too.
    if (joined.size() > 255) joined.resize(255);
    return trimmed(joined);
}

// An empty filter still writes its header, which lets parser_filter tell "cleared by the user"
// from "never set".
bool EditorStateFile::set_filter_for_parser(std::string_view display_name, std::string_view filter) {
    return write_section(filter_section_header(display_name), split_text_lines(trimmed(filter)));
}

}  // namespace varnok::editor
