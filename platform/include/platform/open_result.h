#pragma once
// Result of opening a device, socket or library: the object, or why there is none.
#include <memory>
#include <string>
#include <utility>

namespace varnok {

template <class T>
struct OpenResult {
    std::unique_ptr<T> device;  // null when opening failed
    std::string error;          // one line for the user when `device` is null

    explicit operator bool() const { return device != nullptr; }

    static OpenResult failure(std::string message) {
        OpenResult r;
        r.error = std::move(message);
        return r;
    }
    static OpenResult success(std::unique_ptr<T> opened) {
        OpenResult r;
        r.device = std::move(opened);
        return r;
    }
};

} // namespace varnok
