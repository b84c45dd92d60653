/*
 * Keeps a project's member names sorted without regard to letter case and free of duplicates, and
 * answers the questions the project tree and dialogs ask about them. Tree children and dialog rows
 * are built in list order, so a row's position is also the member's index, which
 * project_tree_click relies on.
 */
#include "editor/project_members.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::editor {

namespace {

// Compare without regard to ASCII letter case.
int compare_folded(std::string_view a, std::string_view b) {
    // If one name begins with the other, the shorter sorts first. Bytes are compared unsigned, so
    // those above 127 sort after ASCII letters.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(upcase_char(a[i]));
        const auto cb = static_cast<unsigned char>(upcase_char(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// Refuses empty names and names already present in any case. The 255 file limit is not tested
// here; add_files asks full() before calling.
bool ProjectFileList::add(std::string name) {
    if (name.empty()) return false;
    // Gives both the place to insert and the one place where an equal name could stand. This
    // depends on the list being sorted at all times.
    const auto pos = std::lower_bound(names_.begin(), names_.end(), name, [](const std::string& a, const std::string& b) {
        return compare_folded(a, b) < 0;
    });
    if (pos != names_.end() && compare_folded(*pos, name) == 0) return false;
    names_.insert(pos, std::move(name));
    return true;
}

bool ProjectFileList::remove_at(std::size_t index) {
    if (index >= names_.size()) return false;
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Compares whole stored names, folder included, so the same file name in another folder is no
// match.
std::optional<std::size_t> ProjectFileList::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (compare_folded(names_[i], name) == 0) return i;
    return std::nullopt;
}

// Finds the member whose file name matches a bare name and returns it with its folder. The exact
// spelling is tried over the whole list before case is ignored, so "main.c" prefers a member of
// that spelling to an earlier "Main.c". Names with a separator or colon find nothing.
std::optional<std::string> find_project_file(std::string_view written, const std::vector<std::string>& members) {
    const std::string name = trim_blanks(written);
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return std::nullopt;
    for (const auto& m : members)
        if (trim_blanks(just_file_name(m)) == name) return trim_blanks(m);
    const std::string upper = upper_case(name);
    for (const auto& m : members)
        if (upper_case(trim_blanks(just_file_name(m))) == upper) return trim_blanks(m);
    return std::nullopt;
}

std::vector<std::string> project_tree_children(const ProjectFileList& members) {
    std::vector<std::string> out;
    out.reserve(members.size());
    for (const auto& m : members.names()) out.push_back(just_file_name(m));
    return out;
}

// A position past the last member, as in an empty tree, asks to open a project if none is open and
// otherwise leaves the default action.
TreeClick project_tree_click(std::size_t position, const ProjectFileList& members, bool project_open) {
    TreeClick click;
    if (position >= members.size()) {
        if (!project_open) click.action = TreeClick::Action::open_project;
        return click;
    }
    click.action = TreeClick::Action::open_member;
    click.member = members.names()[position];
    return click;
}

std::vector<std::string> remove_dialog_rows(const ProjectFileList& members) {
    std::vector<std::string> rows;
    rows.reserve(members.size());
    // The file name comes first and the full stored name after a tab: "a.c", tab, "/work/a.c".
    for (const auto& m : members.names()) rows.push_back(just_file_name(m) + "\t" + m);
    return rows;
}

}  // namespace varnok::editor
