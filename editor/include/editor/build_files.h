#pragma once
// The model of the two build-files dialogs ("GNU M68K-ELF Files to Compile and Link",
// "GNU POWERPC-EABI Files to Compile and Link"): the ordered list of files a toolchain
// compiles and links, each with its compile and link marks, and the list's selection.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/build_script.h"
#include "editor/settings.h"

namespace varnok::editor {

std::string_view build_files_caption(Toolchain toolchain);

class BuildFilesModel {
public:
    explicit BuildFilesModel(std::vector<BuildFile> files = {}) : files_(std::move(files)) {}

    const std::vector<BuildFile>& files() const { return files_; }
    std::size_t size() const { return files_.size(); }

    // Selection of the list (several rows may be selected).
    void select(std::size_t row, bool selected = true);
    void clear_selection() { selected_.clear(); }
    const std::set<std::size_t>& selection() const { return selected_; }

    // Add a file at the end, unmarked (the same file may be listed twice).
    void add(std::string file);
    // Remove the first selected row; false when none is selected.
    bool remove_selected();
    // Move the first selected row that can move one place up (down); the file keeps its marks
    // and stays selected alone. False when none can move.
    bool move_up();
    bool move_down();

    // Height in pixels of each of the three lists.
    static int list_height(std::size_t rows) { return static_cast<int>(rows) * 16 + 5; }

private:
    std::optional<std::size_t> first_selected(std::size_t from, std::size_t to) const;

    std::vector<BuildFile> files_;
    std::set<std::size_t> selected_;
};

}  // namespace varnok::editor
