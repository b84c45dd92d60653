#pragma once
// A shared library loaded by file name whose entries are looked up by name, in a fixed
// order, into numbered slots. One library at a time: every load starts by unloading the
// one before. What a missing entry means (a warning, a failed load) is the caller's.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"

namespace varnok {

class ExportSetBinder {
public:
    // `names` must outlive the binder (the export sets are constant tables).
    explicit ExportSetBinder(std::span<const std::string_view> names);

    // Unloads, then loads `file` and looks every name up in order; `missing(slot)` is called
    // for each entry the library lacks. False when the file does not load (last_error()).
    bool load(const std::string& file, const std::function<void(std::size_t slot)>& missing);
    void unload();

    bool loaded() const { return library_.is_open(); }
    const std::string& file() const { return library_.file(); }
    // Why the last load or lookup failed.
    const std::string& last_error() const { return library_.last_error(); }
    std::size_t size() const { return names_.size(); }
    std::string_view name(std::size_t slot) const { return names_[slot]; }
    bool has(std::size_t slot) const { return slot < entries_.size() && entries_[slot] != nullptr; }

    // The entry as a function pointer of type F; null when missing or nothing is loaded.
    template <class F>
    F entry(std::size_t slot) const {
        return has(slot) ? reinterpret_cast<F>(entries_[slot]) : nullptr;
    }

private:
    std::span<const std::string_view> names_;
    DynamicLibrary library_;
    std::vector<void*> entries_;
};

} // namespace varnok
