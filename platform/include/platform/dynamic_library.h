#pragma once
// A shared library loaded by name at run time (what a program does when a library may be
// missing and it must carry on without it). Closed when the object goes away.
#include <string>
#include <string_view>

namespace varnok {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Load a file path, or a name the dynamic loader searches for ("libusb-1.0.so.0").
    // Closes a library loaded before. False and last_error() when it cannot be loaded.
    bool open(const std::string& file);
    void close();
    bool is_open() const { return handle_ != nullptr; }
    const std::string& file() const { return file_; }

    // The address of an exported symbol, or null with last_error() naming it.
    void* symbol(const std::string& name);
    // The exported function `name` as a function pointer of type F (e.g. int(*)(int)).
    template <class F>
    F function(const std::string& name) {
        return reinterpret_cast<F>(symbol(name));
    }

    const std::string& last_error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string file_;
    std::string error_;
};

} // namespace varnok
