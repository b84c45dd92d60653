// The library's C functions. Each runs its body inside the guard of its kind, so a failure
// becomes the function's failure value and the link-good flag, and no exception ever
// leaves the library:
//   target    talks to the target: refused arguments send nothing; once the link has failed
//             the call returns at once; any exception fails the link;
//   reopen    the same for the calls that (re)establish the link: they run with a failed one;
//   enumerate port enumeration and opening by type: any exception fails the link;
//   describe  descriptors and re-enumeration: any exception leaves the flag as it is;
//   file      loads: a file that cannot be loaded answers false and leaves the link as it is
//             (it is checked whole before anything is sent); a failure while writing fails
//             the link;
//   raw       the raw byte transfers and power switches: any exception fails the link;
//   plain     state, options and versions.
#include <array>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "cpu/hcs08/registers.h"
#include "libraries/common/export_guard.h"
#include "libraries/common/text_result.h"
#include "library.h"
#include "tavrin_hcs08z.h"

namespace {

using varnok::tavrin::ArgumentRefused;
using varnok::tavrin::Hcs08Library;
using varnok::tavrin::library;
namespace hcs08_register = varnok::hcs08::hcs08_register;
namespace hcs08_debug_register = varnok::hcs08::hcs08_debug_register;

enum class Kind { target, reopen, enumerate, describe, file, raw, plain };

// One call at a time: the library holds one link, one cable state and one set of buffers,
// and a host may call it from several threads. A host routine that calls back in (a power
// prompt) is on the same thread, hence the recursive lock.
std::recursive_mutex& library_lock() {
    static std::recursive_mutex lock;
    return lock;
}

template <Kind kind, class R, class F>
R guarded(R failure, F&& body) noexcept {
    constexpr bool talks = kind == Kind::target || kind == Kind::reopen;
    // Loads write target memory: a refused argument counts as for any call that talks.
    constexpr bool refuses = talks || kind == Kind::file;
    Hcs08Library* lib = nullptr;
    std::unique_lock<std::recursive_mutex> held(library_lock(), std::defer_lock);
    return varnok::libraries::call_guarded(
        failure,
        [&]() -> R {
            held.lock();
            lib = &library();
            if constexpr (refuses) {
                lib->set_refused(false);
                if (kind == Kind::target && !lib->link_good()) return failure;
            }
            return body(*lib);
        },
        [&](const std::exception_ptr& e) {
            if (!lib) return;
            try {
                std::rethrow_exception(e);
            } catch (const ArgumentRefused&) {
                if (refuses) lib->set_refused(true);
            } catch (...) {
                if (kind != Kind::describe && kind != Kind::plain) lib->fail_link();
            }
        });
}

// A void function's body, with the failure value the guard needs.
template <Kind kind, class F>
void guarded_void(F&& body) noexcept {
    guarded<kind>(0, [&](Hcs08Library& lib) {
        body(lib);
        return 0;
    });
}

std::uint8_t as_bool(bool b) { return b ? 1 : 0; }

// Words and longs: every byte they touch lies in the 16-bit address space.
std::uint16_t address_of(std::uint32_t address, std::uint32_t size) {
    Hcs08Library::require(address <= 0x10000u - size);
    return static_cast<std::uint16_t>(address);
}

// One access of `size` bytes through the target table, the address checked first.
uint32_t read_memory(Hcs08Library& lib, uint32_t address, uint32_t size) {
    const uint16_t at = address_of(address, size);
    return lib.target().read_memory(at, static_cast<varnok::AccessSize>(size)).value_or(0);
}

void write_memory(Hcs08Library& lib, uint32_t address, uint32_t size, uint32_t value) {
    const uint16_t at = address_of(address, size);
    lib.target().write_memory(at, static_cast<varnok::AccessSize>(size), value);
}

// A block of 1 to 65535 bytes that ends at or below 0xFFFF, with a buffer.
std::uint16_t block_address(std::uint32_t address, std::uint32_t count, const void* buffer) {
    Hcs08Library::require(buffer != nullptr && count >= 1 && count <= 0xFFFF && address <= 0x10000u - count);
    return static_cast<std::uint16_t>(address);
}

// Texts are returned in the calling thread's buffer, which its next text call overwrites.
const char* text_result(std::string_view text) noexcept { return varnok::libraries::text_result<0>(text); }

// The port list's text for a type and index; empty for a port the list cannot have, and
// (rather than whatever the buffer held) when enumerating failed.
const char* descriptor(int32_t type, uint8_t index, bool long_text) noexcept {
    const char* text = guarded<Kind::describe>(static_cast<const char*>(nullptr), [&](Hcs08Library& lib) {
        lib.enumerate();
        const uint16_t port = Hcs08Library::port_number(type, index);
        if (port == 0) return text_result("");
        return text_result(long_text ? lib.port_long_text(port) : lib.port_short_text(port));
    });
    return text ? text : text_result("");
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- ports and connection

int32_t get_enumerated_number_of_ports(int32_t type) {
    return guarded<Kind::enumerate>(int32_t{0}, [&](Hcs08Library& lib) { return lib.port_count(type); });
}

const char* get_port_descriptor_short(int32_t type, uint8_t index) { return descriptor(type, index, false); }

const char* get_port_descriptor(int32_t type, uint8_t index) { return descriptor(type, index, true); }

uint8_t reenumerate_all_port_types(void) {
    return guarded<Kind::describe>(uint8_t{0}, [](Hcs08Library& lib) { return as_bool(lib.reenumerate()); });
}

int32_t query_number_of_parallel_ports(void) {
    return guarded<Kind::enumerate>(int32_t{0}, [](Hcs08Library& lib) {
        lib.rebuild_port_list();
        return int32_t{lib.cables().ports().parallel_count()};
    });
}

int32_t query_number_of_usb_devices(void) {
    return guarded<Kind::enumerate>(int32_t{0}, [](Hcs08Library& lib) {
        lib.rebuild_port_list();
        return int32_t{lib.cables().ports().usb_cable_count()};
    });
}

const char* get_usb_port_device_serial_number(uint16_t n) {
    const char* text = guarded<Kind::plain>(static_cast<const char*>(nullptr), [&](Hcs08Library& lib) {
        return text_result(lib.usb_serial_number(n));
    });
    return text ? text : text_result("");
}

uint8_t open_port(int32_t type, uint16_t index) {
    return guarded<Kind::enumerate>(uint8_t{0}, [&](Hcs08Library& lib) {
        lib.enumerate();
        const uint16_t port = Hcs08Library::port_number(type, index);
        // A port the list lacks leaves the open one as it is.
        if (port == 0 || !lib.port_listed(port)) return uint8_t{0};
        return as_bool(lib.open_link_by_number(port));
    });
}

void init_port(uint16_t port_number) {
    guarded_void<Kind::reopen>([&](Hcs08Library& lib) {
        Hcs08Library::require(port_number >= 1 && port_number <= varnok::kMaxPortNumber);
        lib.open_link_by_number(port_number);
    });
}

uint8_t init_port_usb(uint16_t n) {
    return guarded<Kind::reopen>(uint8_t{0}, [&](Hcs08Library& lib) {
        const uint16_t port = Hcs08Library::port_number(3, n);
        Hcs08Library::require(port != 0);
        return as_bool(lib.open_link_by_number(port) && lib.usb_device_ok());
    });
}

void init_port_address(uint16_t base) {
    guarded_void<Kind::raw>([&](Hcs08Library& lib) { lib.open_by_address(base); });
}

void close_port(void) {
    guarded_void<Kind::plain>([](Hcs08Library& lib) { lib.close_port(); });
}

uint8_t check_cable_error(void) {
    return guarded<Kind::plain>(uint8_t{1}, [](Hcs08Library& lib) { return as_bool(lib.cable_error()); });
}

// ---------------------------------------------------------------- cable, speed and power

void reset_cable(void) {
    guarded_void<Kind::reopen>([](Hcs08Library& lib) { lib.reset_cable(); });
}

uint16_t read_cable_version(void) {
    return guarded<Kind::plain>(uint16_t{0}, [](Hcs08Library& lib) { return lib.cable_version(); });
}

uint16_t get_cable_version(void) { return read_cable_version(); }

void check_revB_cable_or_later(void) {
    guarded_void<Kind::plain>([](Hcs08Library& lib) { lib.set_revision_b(); });
}

uint8_t read_voltage(void) {
    return guarded<Kind::target>(uint8_t{0}, [](Hcs08Library& lib) { return lib.read_voltage(); });
}

void drive_bgnd_low(void) {
    guarded_void<Kind::target>([](Hcs08Library& lib) {
        lib.block_rules().forget();
        lib.cable().cable_line_low();
    });
}

void drive_bgnd_tristate(void) {
    guarded_void<Kind::target>([](Hcs08Library& lib) {
        lib.block_rules().forget();
        lib.cable().cable_line_release();
    });
}

void preset_communication_speed(uint16_t speed) {
    guarded_void<Kind::plain>([&](Hcs08Library& lib) { lib.preset_speed(speed); });
}

uint16_t read_communication_speed(void) {
    return guarded<Kind::plain>(uint16_t{0}, [](Hcs08Library& lib) { return lib.cable().io_delay_count(); });
}

uint8_t set_speed_no_reset(void) {
    return guarded<Kind::target>(uint8_t{0}, [](Hcs08Library& lib) { return as_bool(lib.cable().cable_set_io_delay()); });
}

int32_t read_bdc_frequency(void) {
    return guarded<Kind::target>(int32_t{0}, [](Hcs08Library& lib) { return lib.read_bdc_frequency(); });
}

uint8_t do_sync_and_set_io_delay_cnt(int32_t sync_argument) {
    return guarded<Kind::target>(uint8_t{0},
                                 [&](Hcs08Library& lib) { return as_bool(lib.sync_and_set_speed(sync_argument)); });
}

void set_protocol_options(uint8_t clock_switch, uint8_t resync_after_run, int32_t, int32_t, int32_t sync_argument) {
    guarded_void<Kind::plain>(
        [&](Hcs08Library& lib) { lib.set_protocol_options(clock_switch != 0, resync_after_run != 0, sync_argument); });
}

void set_vortrapromax_power_options_during_reset(uint8_t power_during_reset, uint8_t power_off_at_exit,
                                                 int32_t voltage, int32_t power_down_delay_ms,
                                                 int32_t power_up_delay_ms) {
    guarded_void<Kind::plain>([&](Hcs08Library& lib) {
        lib.set_power_options(power_during_reset != 0, power_off_at_exit != 0, voltage, power_down_delay_ms,
                              power_up_delay_ms);
    });
}

void vortrapromax_turn_power_on(uint8_t hold_bkgd_low) {
    guarded_void<Kind::raw>([&](Hcs08Library& lib) { lib.power_on(hold_bkgd_low != 0); });
}

void vortrapromax_turn_power_off(void) {
    guarded_void<Kind::raw>([](Hcs08Library& lib) { lib.power_off(); });
}

// ---------------------------------------------------------------- raw transfers

void send8(uint8_t byte) {
    guarded_void<Kind::raw>([&](Hcs08Library& lib) {
        // A raw command may start or reset the target.
        lib.block_rules().forget();
        lib.raw().bdm_put_byte(byte);
    });
}

void send_cmd_longtimeout(uint8_t byte) {
    guarded_void<Kind::raw>([&](Hcs08Library& lib) {
        lib.block_rules().forget();
        lib.raw().bdm_send_last_byte_long(byte);
    });
}

uint16_t recv16(void) {
    return guarded<Kind::raw>(uint16_t{0}, [](Hcs08Library& lib) {
        // Nothing is read once the link has failed, and a word it did not get is no answer.
        if (!lib.link_good()) return uint16_t{0};
        lib.raw().bdm_receive_reply();
        return lib.link_good() ? static_cast<uint16_t>(lib.raw().reply_word()) : uint16_t{0};
    });
}

uint8_t hs_good(void) {
    // A failed transfer answers false (and fails the link) instead of raising.
    return guarded<Kind::raw>(uint8_t{0}, [](Hcs08Library& lib) {
        auto& raw = lib.raw();
        if (!raw.transfer_check_enabled()) return uint8_t{1};
        if (raw.transfer_ok()) return uint8_t{1};
        lib.fail_link();
        return uint8_t{0};
    });
}

// ---------------------------------------------------------------- run control

uint8_t force_background_mode(void) {
    return guarded<Kind::reopen>(uint8_t{0}, [](Hcs08Library& lib) { return as_bool(lib.force_background()); });
}

uint8_t go_to_background(void) {
    return guarded<Kind::target>(uint8_t{0}, [](Hcs08Library& lib) { return as_bool(lib.go_to_background()); });
}

void resume(void) {
    guarded_void<Kind::target>([](Hcs08Library& lib) { lib.resume(); });
}

void single_step(void) {
    guarded_void<Kind::target>([](Hcs08Library& lib) { lib.single_step(); });
}

uint8_t test_for_freeze(void) {
    return guarded<Kind::target>(uint8_t{0}, [](Hcs08Library& lib) { return as_bool(lib.test_for_freeze()); });
}

uint8_t read_status(void) {
    return guarded<Kind::target>(uint8_t{0}, [](Hcs08Library& lib) { return lib.read_status(); });
}

void write_control(uint8_t value) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) {
        lib.block_rules().forget();
        lib.target().write_debug_register(hcs08_debug_register::kBdcscr, value);
    });
}

// ---------------------------------------------------------------- memory

uint8_t read_data_byte(uint32_t address) {
    return guarded<Kind::target>(uint8_t{0},
                                 [&](Hcs08Library& lib) { return static_cast<uint8_t>(read_memory(lib, address, 1)); });
}

uint16_t read_data_word(uint32_t address) {
    return guarded<Kind::target>(
        uint16_t{0}, [&](Hcs08Library& lib) { return static_cast<uint16_t>(read_memory(lib, address, 2)); });
}

uint32_t read_data_long(uint32_t address) {
    return guarded<Kind::target>(uint32_t{0}, [&](Hcs08Library& lib) { return read_memory(lib, address, 4); });
}

void write_data_byte(uint32_t address, uint16_t value) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) { write_memory(lib, address, 1, static_cast<uint8_t>(value)); });
}

void write_data_word(uint32_t address, uint16_t value) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) { write_memory(lib, address, 2, value); });
}

void write_data_long(uint32_t address, uint32_t value) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) { write_memory(lib, address, 4, value); });
}

void get_data_byte_block(uint32_t address, uint32_t count, uint8_t* buffer) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) {
        const uint16_t start = block_address(address, count, buffer);
        lib.target().read_block(start, std::span<uint8_t>(buffer, count));
    });
}

void put_data_byte_block(uint32_t address, uint32_t count, const uint8_t* data) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) {
        const uint16_t start = block_address(address, count, data);
        lib.target().write_block(start, std::span<const uint8_t>(data, count));
    });
}

uint16_t data_from_cpu_value(void) {
    return guarded<Kind::plain>(uint16_t{0},
                                [](Hcs08Library& lib) { return static_cast<uint16_t>(lib.raw().reply_word()); });
}

// ---------------------------------------------------------------- CPU registers

void get_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) {
        Hcs08Library::require(pc && sp && h && x && a && ccr);
        std::array<uint32_t, hcs08_register::kCount> r{};
        lib.target().read_all_registers(r);
        *pc = static_cast<uint16_t>(r[hcs08_register::kPc]);
        *sp = static_cast<uint16_t>(r[hcs08_register::kSp]);
        *h = static_cast<uint8_t>(r[hcs08_register::kHx] >> 8);
        *x = static_cast<uint8_t>(r[hcs08_register::kHx]);
        *a = static_cast<uint8_t>(r[hcs08_register::kA]);
        *ccr = static_cast<uint8_t>(r[hcs08_register::kCcr]);
    });
}

void put_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr) {
    guarded_void<Kind::target>([&](Hcs08Library& lib) {
        Hcs08Library::require(pc && sp && h && x && a && ccr);
        std::array<uint32_t, hcs08_register::kCount> r{};
        r[hcs08_register::kPc] = *pc;
        r[hcs08_register::kSp] = *sp;
        r[hcs08_register::kHx] = uint32_t{*h} << 8 | *x;
        r[hcs08_register::kA] = *a;
        r[hcs08_register::kCcr] = *ccr;
        lib.extension().write_all_registers(r);
        // What was written goes back to the caller; the CCR as the register model keeps it
        // (bits 6 and 5 read as 1).
        varnok::TMCURegisters model;
        model.SetCCR(*ccr);
        *ccr = model.GetCCR();
    });
}

// ---------------------------------------------------------------- breakpoint register

uint16_t read_breakpoint(void) {
    return guarded<Kind::target>(uint16_t{0}, [](Hcs08Library& lib) {
        return static_cast<uint16_t>(lib.target().read_debug_register(hcs08_debug_register::kBkpt).value_or(0));
    });
}

void write_breakpoint(uint16_t address) {
    guarded_void<Kind::target>(
        [&](Hcs08Library& lib) { lib.target().write_debug_register(hcs08_debug_register::kBkpt, address); });
}

// ---------------------------------------------------------------- file loads

uint8_t load_srec_file(const char* path, int32_t offset) {
    return guarded<Kind::file>(uint8_t{0}, [&](Hcs08Library& lib) {
        Hcs08Library::require(path != nullptr);
        return as_bool(lib.load_srecords(path, offset));
    });
}

uint8_t load_bin_file(const char* path, int32_t address) {
    return guarded<Kind::file>(uint8_t{0}, [&](Hcs08Library& lib) {
        Hcs08Library::require(path != nullptr);
        return as_bool(lib.load_binary(path, address));
    });
}

// ---------------------------------------------------------------- versions

uint16_t get_dll_version(void) { return Hcs08Library::kDllVersion; }

const char* version(void) { return Hcs08Library::kVersionText.data(); }

}  // extern "C"
