#pragma once
// Binds the ColdFire target-interface export set from a library named at run time (the
// firmware-update library of the demonstration board; the unsecure utility's ColdFire
// library). One library at a time; every load starts by unloading the one before.
//
// An entry the library lacks is reported in a box beginning "DLL Load Warning : " and stays
// unusable: calling it answers the entry's failure value instead of jumping nowhere. The
// load fails unless special_features is the only entry missing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "libraries/client/export_set_binder.h"

namespace varnok {

// The export set in lookup order (which is also the order of the reports).
#define VARNOK_TARGET_LIBRARY_ENTRIES(X)                                                                         \
    X(set_bdm_shift_speed) X(reenumerate_all_port_types) X(get_enumerated_number_of_ports) X(get_port_descriptor) \
    X(get_port_descriptor_short) X(open_port) X(close_port) X(get_register_block) X(version)                      \
    X(force_background_mode) X(test_for_freeze) X(go_to_background) X(resume) X(single_step) X(read_data_long)     \
    X(read_data_word) X(read_data_byte) X(write_data_long) X(write_data_word) X(write_data_byte) X(get_control)   \
    X(get_dll_version) X(put_control) X(put_data_reg) X(put_add_reg) X(put_pc_value) X(get_pc_value)              \
    X(put_ccr_value) X(get_ccr_value) X(get_data_reg) X(get_add_reg) X(data_from_cpu_value) X(load_bin_file)      \
    X(load_srec_file) X(buss_error_value) X(set_io_delay_cnt_value) X(check_io_delay_cnt_value)                   \
    X(check_critical_error) X(write_debug_module) X(read_debug_module) X(put_vbr_value) X(get_vbr_value)          \
    X(put_data_byte_block) X(open_debug_file) X(close_debug_file) X(reset_hardware_interface) X(get_data_block)   \
    X(put_data_block) X(save_connection_information_to_ini) X(load_connection_information_from_ini)               \
    X(show_communication_dialog) X(init_interface) X(close_interface) X(get_target_state) X(get_register)         \
    X(set_register) X(special_features)

enum class TargetEntry : std::size_t {
#define VARNOK_ENTRY_ENUM(name) name,
    VARNOK_TARGET_LIBRARY_ENTRIES(VARNOK_ENTRY_ENUM)
#undef VARNOK_ENTRY_ENUM
};

inline constexpr std::array kTargetEntryNames = {
#define VARNOK_ENTRY_NAME(name) std::string_view(#name),
    VARNOK_TARGET_LIBRARY_ENTRIES(VARNOK_ENTRY_NAME)
#undef VARNOK_ENTRY_NAME
};
inline constexpr std::size_t kTargetEntryCount = kTargetEntryNames.size();
static_assert(kTargetEntryCount == 57);

// Interface types of the port exports: USB cable, serial, USB and Ethernet programmers.
inline constexpr std::int32_t kPortTypeUsbCable = 3;
inline constexpr std::int32_t kPortTypeSerialProgrammer = 4;
inline constexpr std::int32_t kPortTypeUsbProgrammer = 5;
inline constexpr std::int32_t kPortTypeEthernetProgrammer = 6;
// The number reported for an entry the library lacks: the loader's "no such procedure".
inline constexpr int kMissingEntryCode = 127;
// check_critical_error: the link to the interface was lost.
inline constexpr std::uint8_t kCriticalLinkLost = 0x08;

// The record of host routines a host gives init_interface: the library's messages go to
// `status` ("U" information, "E" errors; its questions go to the host's question function,
// libraries/client/host_prompt.h), and when `read_setting` is given, its settings go to the
// host instead of its file.
extern "C" {
struct HostCallbackRecord {
    std::uint8_t (*status)(const char* text);
    void (*write_setting)(const char* section, const char* key, const char* value);
    void (*read_setting)(const char* section, const char* key, std::int32_t size, char* buffer);
};
}

class TargetLibraryBinder {
public:
    // `warning_box` shows the warning boxes (OK button); empty discards them.
    using WarningBox = std::function<void(std::string_view)>;
    explicit TargetLibraryBinder(WarningBox warning_box = {}) : warning_box_(std::move(warning_box)) {}

    // `Do_Load_Library`: true when the library loaded and every entry but special_features
    // was found. A library that does not load is also shown in a box unless `quiet` (a
    // caller that only tries it in passing, or reports the outcome itself).
    bool load_library(const std::string& name, bool quiet = false);
    // `unload_interface_library`.
    void unload_interface_library();

    bool loaded() const { return set_.loaded(); }
    bool load_result() const { return load_result_; }
    bool has_entry(TargetEntry e) const { return set_.has(static_cast<std::size_t>(e)); }
    // Why the last load failed, as the loader said it.
    const std::string& last_error() const { return set_.last_error(); }

    // The entries the programs call, with the argument and result types of the export set.
    // A missing entry answers false, 0, an empty text or nothing.
    std::string version();
    bool reenumerate_all_port_types();
    std::int32_t get_enumerated_number_of_ports(std::int32_t type);
    std::string get_port_descriptor(std::int32_t type, std::uint8_t index);
    bool open_port(std::int32_t type, std::uint16_t index);
    void close_port();
    void reset_hardware_interface();
    std::uint8_t check_critical_error();
    bool force_background_mode();
    // The record must stay valid while the library is loaded.
    bool init_interface(const HostCallbackRecord* record);

    // `notify_host`: the host message routine, when one is registered (none is in the
    // programs), gets the text; its result is returned, else 0.
    std::function<int(const char*)> host_message;
    int notify_host(std::string_view text) const;
    // "U" or "E", the text and a line feed, to notify_host.
    void report_user_message(std::string_view text) const;
    void report_error_message(std::string_view text) const;

private:
    template <class F>
    F entry(TargetEntry e) const {
        return set_.entry<F>(static_cast<std::size_t>(e));
    }
    void report_missing(std::size_t slot);

    WarningBox warning_box_;
    ExportSetBinder set_{kTargetEntryNames};
    bool load_result_ = false;
};

} // namespace varnok
