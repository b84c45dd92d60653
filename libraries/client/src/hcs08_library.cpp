/*
 * Loads an HCS08 library and forwards calls to its entries. Each forwarder fetches its slot again
 * on every call and casts it to the signature written there, which must match the library's
 * export, as nothing checks it. Calls therefore follow a later load or unload without further
 * care.
 */
#include "libraries/client/hcs08_library.h"

namespace varnok {

bool Hcs08LibraryBinder::load_library(const std::string& name) {
    // Also clears first_missing_; a name left from an earlier load would make a complete library
    // fail.
    unload_library();
    load_result_ = set_.load(name, [this](std::size_t slot) {
        if (first_missing_.empty()) first_missing_ = std::string(kHcs08EntryNames[slot]);
    });
    // Opening is not enough. With only read_bdc_frequency absent, set_.load gives true,
    // first_missing_ holds that name and the result is false, yet loaded() stays true and the
    // other entries can still be called.
    load_result_ = load_result_ && first_missing_.empty();
    return load_result_;
}

void Hcs08LibraryBinder::unload_library() {
    load_result_ = false;
    first_missing_.clear();
    set_.unload();
}

std::string Hcs08LibraryBinder::version() {
    auto f = entry<const char* (*)()>(Hcs08Entry::version);
    // The text is copied into a string, so the result stays valid after the library is unloaded.
    const char* text = f ? f() : nullptr;
    return text ? std::string(text) : std::string();
}

bool Hcs08LibraryBinder::reenumerate_all_port_types() {
    auto f = entry<std::uint8_t (*)()>(Hcs08Entry::reenumerate_all_port_types);
    return f && f() != 0;
}

bool Hcs08LibraryBinder::open_port(std::int32_t type, std::uint16_t index) {
    auto f = entry<std::uint8_t (*)(std::int32_t, std::uint16_t)>(Hcs08Entry::open_port);
    return f && f(type, index) != 0;
}

void Hcs08LibraryBinder::close_port() {
    if (auto f = entry<void (*)()>(Hcs08Entry::close_port)) f();
}

void Hcs08LibraryBinder::reset_cable() {
    if (auto f = entry<void (*)()>(Hcs08Entry::reset_cable)) f();
}

bool Hcs08LibraryBinder::force_background_mode() {
    auto f = entry<std::uint8_t (*)()>(Hcs08Entry::force_background_mode);
    return f && f() != 0;
}

std::uint8_t Hcs08LibraryBinder::read_data_byte(std::uint32_t address) {
    auto f = entry<std::uint8_t (*)(std::uint32_t)>(Hcs08Entry::read_data_byte);
    return f ? f(address) : 0;
}

void Hcs08LibraryBinder::write_data_byte(std::uint32_t address, std::uint16_t value) {
    if (auto f = entry<void (*)(std::uint32_t, std::uint16_t)>(Hcs08Entry::write_data_byte)) f(address, value);
}

std::int32_t Hcs08LibraryBinder::read_bdc_frequency() {
    auto f = entry<std::int32_t (*)()>(Hcs08Entry::read_bdc_frequency);
    return f ? f() : 0;
}

} // namespace varnok
