/*
 * Keeps a list of files to build and a set of selected row numbers, and changes both together so
 * that the selection still points at the right rows. Removing and moving act on one row per call,
 * the first selected one in the allowed range; false means that nothing changed.
 */
#include "editor/build_files.h"

#include <utility>

namespace varnok::editor {

std::string_view build_files_caption(Toolchain toolchain) {
    return toolchain == Toolchain::m68k_elf ? "GNU M68K-ELF Files to Compile and Link"
                                            : "GNU POWERPC-EABI Files to Compile and Link";
}

void BuildFilesModel::select(std::size_t row, bool selected) {
    if (row >= files_.size()) return;
    if (selected) selected_.insert(row);
    else selected_.erase(row);
}

void BuildFilesModel::add(std::string file) { files_.push_back({std::move(file), false, false}); }

std::optional<std::size_t> BuildFilesModel::first_selected(std::size_t from, std::size_t to) const {
    // The set yields its rows in ascending order, so the first match is the topmost one.
    for (std::size_t row : selected_)
        if (row >= from && row <= to && row < files_.size()) return row;
    return std::nullopt;
}

bool BuildFilesModel::remove_selected() {
    if (files_.empty()) return false;
    const auto row = first_selected(0, files_.size() - 1);
    if (!row) return false;
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(*row));
    std::set<std::size_t> moved;
    // Rows below the removed one slide up: removing 1 from {1, 3} leaves {2}.
    for (std::size_t r : selected_)
        if (r != *row) moved.insert(r > *row ? r - 1 : r);
    selected_ = std::move(moved);
    return true;
}

bool BuildFilesModel::move_up() {
    if (files_.size() < 2) return false;
    const auto row = first_selected(1, files_.size() - 1);
    if (!row) return false;
    std::swap(files_[*row], files_[*row - 1]);
    selected_ = {*row - 1};
    return true;
}

bool BuildFilesModel::move_down() {
    // With fewer than two rows nothing can move, and size() - 2 could wrap around, being unsigned.
    if (files_.size() < 2) return false;
    const auto row = first_selected(0, files_.size() - 2);
    if (!row) return false;
    std::swap(files_[*row], files_[*row + 1]);
    selected_ = {*row + 1};
    return true;
}

}  // namespace varnok::editor
