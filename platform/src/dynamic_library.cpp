/*
 * Loads a shared library and looks up its symbols, holding at most one handle per object. Opening
 * or move-assigning closes the library held before, which makes addresses obtained from it
 * unusable; failures leave their text in error_.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <utility>

namespace varnok {

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      file_(std::move(other.file_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        file_ = std::move(other.file_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& file) {
    close();
    error_.clear();
    if (file.empty()) {
        error_ = "No library named to load";
        return false;
    }
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the symbols out of later libraries' lookups.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = "Cannot load library " + file + ": " + (why ? why : "unknown error");
        return false;
    }
    file_ = file;
    return true;
}

void DynamicLibrary::close() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    file_.clear();
}

void* DynamicLibrary::symbol(const std::string& name) {
    if (!handle_) {
        error_ = "Cannot look up " + name + ": no library is loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name.c_str());
    // The error was cleared before dlsym(), so text here belongs to this lookup. A symbol whose
    // address is null also counts as not found.
    const char* why = ::dlerror();
    if (why || !address) {
        error_ = name + " not found in " + file_ + (why ? std::string(": ") + why : std::string());
        return nullptr;
    }
    error_.clear();
    return address;
}

} // namespace varnok
