/*
 * Fills a table of entry pointers from a library's symbols. A load with gaps still returns true:
 * the slot stays null, the callback hears of it and the lookup goes on.
 */
#include "libraries/client/export_set_binder.h"

namespace varnok {

ExportSetBinder::ExportSetBinder(std::span<const std::string_view> names)
    : names_(names), entries_(names.size(), nullptr) {}

bool ExportSetBinder::load(const std::string& file, const std::function<void(std::size_t)>& missing) {
    unload();
    if (!library_.open(file)) return false;
    for (std::size_t slot = 0; slot < names_.size(); ++slot) {
        entries_[slot] = library_.symbol(std::string(names_[slot]));
        if (!entries_[slot] && missing) missing(slot);
    }
    return true;
}

void ExportSetBinder::unload() {
    // Pointers are cleared before the library closes, so no slot is left pointing into unloaded
    // code.
    std::fill(entries_.begin(), entries_.end(), nullptr);
    library_.close();
}

} // namespace varnok
