#pragma once
// The members of the open project: kept sorted without regard to letter case, each once; the
// project tree shows them and the error-file reader finds a bare file name among them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::editor {

// A project file counts its members in one byte.
inline constexpr std::size_t kMaxProjectMembers = 255;

class ProjectFileList {
public:
    // Add a name in sorted place; false (list unchanged) when it is empty or already listed
    // in any letter case.
    bool add(std::string name);
    // Remove the member at `index`; false when there is none.
    bool remove_at(std::size_t index);
    void clear() { names_.clear(); }

    const std::vector<std::string>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    bool full() const { return names_.size() >= kMaxProjectMembers; }
    // Index of the name (any letter case), if listed.
    std::optional<std::size_t> find(std::string_view name) const;

private:
    std::vector<std::string> names_;
};

// The member a bare file name means: first a member whose file-name part equals it exactly,
// then one that equals it in upper case. Names with a folder part are not looked up.
std::optional<std::string> find_project_file(std::string_view name, const std::vector<std::string>& members);

// The project tree: one root, the members below it by their file-name parts.
inline constexpr std::string_view kProjectTreeRoot = "Project Files";
std::vector<std::string> project_tree_children(const ProjectFileList& members);

// The splitter never leaves the tree panel narrower than this.
inline constexpr int kMinTreeWidth = 30;
constexpr int clamp_tree_width(int width) { return width < kMinTreeWidth ? kMinTreeWidth : width; }

// What a click on the tree at `position` among its level does (the root counts as position 0,
// like the first member).
struct TreeClick {
    enum class Action : std::uint8_t { nothing, open_project, open_member };
    Action action = Action::nothing;
    std::string member;  // for open_member, as stored
};
TreeClick project_tree_click(std::size_t position, const ProjectFileList& members, bool project_open);

// The rows of the remove dialog ("Remove Files From Project"): file-name part, a tab, and the
// member as stored.
inline constexpr std::string_view kRemoveDialogHeader = "Filename\tFull Path of File";
std::vector<std::string> remove_dialog_rows(const ProjectFileList& members);

}  // namespace varnok::editor
