/*
 * Loads a ColdFire library, tells the host and the user how that went, and forwards calls to its
 * entries. The verdict in load_result_ is settled during the lookup, as report_missing withdraws
 * it for each entry the load cannot do without. Messages pass through notify_host, so host_message
 * must be set before load_library for its reports to arrive.
 */
#include "libraries/client/target_library.h"

#include <cerrno>
#include <filesystem>

#include "base/kstring.h"

namespace varnok {

namespace {

// The loader leaves no code of its own; say what is known: the file is not there, or it is
// there and could not be loaded (not a library, wrong machine, a dependency missing).
int load_error_code(const std::string& name) {
    // With an error code given, exists does not throw; a path that cannot be examined counts as
    // not there and yields ENOENT.
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) return ENOENT;
    return ENOEXEC;
}

}  // namespace

bool TargetLibraryBinder::load_library(const std::string& name, bool quiet) {
    unload_interface_library();
    report_user_message("Loading library " + name + ".");
    // Must be set before set_.load, whose callback may clear it; set afterwards, it would hide the
    // missing entries.
    load_result_ = true;  // until an entry the load needs is missing
    if (!set_.load(name, [this](std::size_t slot) { report_missing(slot); })) {
        load_result_ = false;
        const int code = load_error_code(name);
        report_error_message("Win32 Error " + long_to_text(code) + " while loading DLL : " + name);
        // Not silent: without a host routine the user would never learn why nothing happened.
        if (warning_box_ && !quiet)
            warning_box_("DLL Load Warning : " + name + " not loaded(" + long_to_text(code) + "). " + set_.last_error());
        return false;
    }
    // The library opened, but this is still false if report_missing met a required entry. The
    // library then stays loaded until the next load or unload.
    return load_result_;
}

// Runs once per missing entry, during the load, and does not heed `quiet`. Without open_port and
// close_port there are two boxes, two error messages and a failed load; without special_features
// alone there is one box, no error message and a successful load.
void TargetLibraryBinder::report_missing(std::size_t slot) {
    const std::string text =
        "DLL Load Warning : " + std::string(kTargetEntryNames[slot]) + " not assigned(" + long_to_text(kMissingEntryCode) + ").";
    if (warning_box_) warning_box_(text);
    if (slot != static_cast<std::size_t>(TargetEntry::special_features)) {
        load_result_ = false;
        report_error_message(text);
    }
}

void TargetLibraryBinder::unload_interface_library() {
    load_result_ = false;
    set_.unload();
}

int TargetLibraryBinder::notify_host(std::string_view text) const {
    if (!host_message) return 0;
    // A string_view need not end in a zero byte, which the host routine's C string needs, so the
    // text is copied first. The pointer is good only during the call.
    const std::string z(text);
    return host_message(z.c_str());
}

void TargetLibraryBinder::report_user_message(std::string_view text) const {
    notify_host("U" + std::string(text) + "\n");
}

void TargetLibraryBinder::report_error_message(std::string_view text) const {
    notify_host("E" + std::string(text) + "\n");
}

std::string TargetLibraryBinder::version() {
    auto f = entry<const char* (*)()>(TargetEntry::version);
    const char* text = f ? f() : nullptr;
    // A missing entry and a null answer both end as an empty string, since building a string from
    // null is not allowed.
    return text ? std::string(text) : std::string();
}

bool TargetLibraryBinder::reenumerate_all_port_types() {
    auto f = entry<std::uint8_t (*)()>(TargetEntry::reenumerate_all_port_types);
    // The entries answer with a byte, and any nonzero value counts as success.
    return f && f() != 0;
}

std::int32_t TargetLibraryBinder::get_enumerated_number_of_ports(std::int32_t type) {
    auto f = entry<std::int32_t (*)(std::int32_t)>(TargetEntry::get_enumerated_number_of_ports);
    return f ? f(type) : 0;
}

std::string TargetLibraryBinder::get_port_descriptor(std::int32_t type, std::uint8_t index) {
    auto f = entry<const char* (*)(std::int32_t, std::uint8_t)>(TargetEntry::get_port_descriptor);
    const char* text = f ? f(type, index) : nullptr;
    return text ? std::string(text) : std::string();
}

bool TargetLibraryBinder::open_port(std::int32_t type, std::uint16_t index) {
    auto f = entry<std::uint8_t (*)(std::int32_t, std::uint16_t)>(TargetEntry::open_port);
    return f && f(type, index) != 0;
}

void TargetLibraryBinder::close_port() {
    if (auto f = entry<void (*)()>(TargetEntry::close_port)) f();
}

void TargetLibraryBinder::reset_hardware_interface() {
    if (auto f = entry<void (*)()>(TargetEntry::reset_hardware_interface)) f();
}

std::uint8_t TargetLibraryBinder::check_critical_error() {
    auto f = entry<std::uint8_t (*)()>(TargetEntry::check_critical_error);
    // The bits are returned unchanged for the caller to test against masks such as
    // kCriticalLinkLost. A missing entry gives 0, which reads the same as no error.
    return f ? f() : 0;
}

bool TargetLibraryBinder::force_background_mode() {
    auto f = entry<std::uint8_t (*)()>(TargetEntry::force_background_mode);
    return f && f() != 0;
}

bool TargetLibraryBinder::init_interface(const HostCallbackRecord* record) {
    auto f = entry<std::uint8_t (*)(const HostCallbackRecord*)>(TargetEntry::init_interface);
    return f && f(record) != 0;
}

} // namespace varnok
