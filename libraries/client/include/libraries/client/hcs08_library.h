#pragma once
// Binds the HCS08 target-interface export set (45 entries) from a library named at run
// time, as the unsecure utility does for one HCS08 unsecure. Silent: a missing entry makes
// the load fail without a box or message, and stays unusable (calling it answers the
// entry's failure value). The caller reports the outcome.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/client/export_set_binder.h"

namespace varnok {

#define VARNOK_HCS08_LIBRARY_ENTRIES(X)                                                                           \
    X(version) X(close_port) X(check_cable_error) X(data_from_cpu_value) X(put_cpu_values) X(get_cpu_values)         \
    X(load_bin_file) X(load_srec_file) X(reset_cable) X(force_background_mode) X(test_for_freeze)                   \
    X(go_to_background) X(resume) X(single_step) X(read_data_long) X(read_data_word) X(read_data_byte)              \
    X(write_data_long) X(write_data_word) X(write_data_byte) X(get_dll_version) X(get_cable_version)                \
    X(read_breakpoint) X(write_breakpoint) X(do_sync_and_set_io_delay_cnt) X(read_voltage) X(set_protocol_options) \
    X(read_bdc_frequency) X(put_data_byte_block) X(get_data_byte_block) X(reenumerate_all_port_types)               \
    X(get_enumerated_number_of_ports) X(get_port_descriptor) X(open_port)                                          \
    X(set_vortrapromax_power_options_during_reset) X(vortrapromax_turn_power_off) X(vortrapromax_turn_power_on)     \
    X(drive_bgnd_low) X(drive_bgnd_tristate) X(query_number_of_parallel_ports) X(query_number_of_usb_devices)       \
    X(get_usb_port_device_serial_number) X(init_port) X(init_port_usb) X(check_revB_cable_or_later)

enum class Hcs08Entry : std::size_t {
#define VARNOK_ENTRY_ENUM(name) name,
    VARNOK_HCS08_LIBRARY_ENTRIES(VARNOK_ENTRY_ENUM)
#undef VARNOK_ENTRY_ENUM
};

inline constexpr std::array kHcs08EntryNames = {
#define VARNOK_ENTRY_NAME(name) std::string_view(#name),
    VARNOK_HCS08_LIBRARY_ENTRIES(VARNOK_ENTRY_NAME)
#undef VARNOK_ENTRY_NAME
};
inline constexpr std::size_t kHcs08EntryCount = kHcs08EntryNames.size();
static_assert(kHcs08EntryCount == 45);

class Hcs08LibraryBinder {
public:
    // `load_hcs08_unsecure_library`: true when the library loaded and every entry was found.
    bool load_library(const std::string& name);
    // `unload_hcs08_unsecure_library`.
    void unload_library();

    bool loaded() const { return set_.loaded(); }
    bool load_result() const { return load_result_; }
    bool has_entry(Hcs08Entry e) const { return set_.has(static_cast<std::size_t>(e)); }
    // The first entry the library lacks (empty when none), and why a load failed.
    const std::string& first_missing() const { return first_missing_; }
    const std::string& last_error() const { return set_.last_error(); }

    // The entries the unsecure utility calls. A missing entry answers false, 0, an empty
    // text or nothing.
    std::string version();
    bool reenumerate_all_port_types();
    bool open_port(std::int32_t type, std::uint16_t index);
    void close_port();
    void reset_cable();
    bool force_background_mode();
    std::uint8_t read_data_byte(std::uint32_t address);
    void write_data_byte(std::uint32_t address, std::uint16_t value);
    std::int32_t read_bdc_frequency();

private:
    template <class F>
    F entry(Hcs08Entry e) const {
        return set_.entry<F>(static_cast<std::size_t>(e));
    }

    ExportSetBinder set_{kHcs08EntryNames};
    bool load_result_ = false;
    std::string first_missing_;
};

} // namespace varnok
