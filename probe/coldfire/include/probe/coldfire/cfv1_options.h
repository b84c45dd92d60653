#pragma once
// The three builds that carry the ColdFire V1 layer (the debugger, the flash programmers,
// the target-interface library) were specified as three copies with small differences. The
// layer is written once; each difference is one named option, and each build has its set.
#include <cstdint>
#include <string_view>

namespace varnok::coldfire {

enum class SyncRounding : std::uint8_t {
    half_even, // (timer div width) x 127.5 rounded to the nearest, halves to the even neighbour
    truncate,  // the same, cut to an integer
};

enum class StoredTrimWrite : std::uint8_t {
    // TRIM from 0x3FF, then the control register with bit 5 and the fine-trim bit, then
    // without bit 5.
    with_bit5_pulse,
    // The fine-trim bit into the control register (other bits kept), then TRIM from 0x3FF.
    fine_trim_only,
};

struct Cfv1Options {
    std::string_view build;
    // The shift-clock divider before the first measurement.
    std::uint16_t initial_divider = 0;
    // Register writes (Dn, An, SR, VBR) read the register back.
    bool read_back_register_writes = false;
    SyncRounding sync_rounding = SyncRounding::half_even;
    // "Frequency change to ~..." when a measurement moves by more than 10 %.
    bool report_frequency_changes = true;
    // GO is followed by 12 ms and a new clock measurement.
    bool resync_after_go = false;
    // Steps always mask interrupts (CSR 0x4030); otherwise the caller's no-INTs switch decides.
    bool step_always_masks_interrupts = false;
    // The connection runs the reset-and-test chain twice (reading the PC after each).
    bool connect_twice = true;
    // A full connection loads the PC and A7 from the reset vectors.
    bool load_reset_vectors = true;
    StoredTrimWrite stored_trim = StoredTrimWrite::with_bit5_pulse;
    // Enabling the debug interface always selects the bus clock (no clock-source switch).
    bool always_bus_clock = false;
    // The key-aware halt wait idles 1 ms between polls.
    bool idle_between_halt_polls = false;

    static Cfv1Options debugger();
    static Cfv1Options programmer();
    static Cfv1Options library();
};

inline Cfv1Options Cfv1Options::debugger() {
    Cfv1Options o;
    o.build = "debugger";
    o.initial_divider = 0;
    o.read_back_register_writes = true;
    o.report_frequency_changes = true;
    o.idle_between_halt_polls = true;
    return o;
}

inline Cfv1Options Cfv1Options::programmer() {
    Cfv1Options o;
    o.build = "programmer";
    o.initial_divider = 1;
    o.report_frequency_changes = false;
    return o;
}

inline Cfv1Options Cfv1Options::library() {
    Cfv1Options o;
    o.build = "library";
    o.initial_divider = 0;
    o.sync_rounding = SyncRounding::truncate;
    o.resync_after_go = true;
    o.step_always_masks_interrupts = true;
    o.connect_twice = false;
    o.load_reset_vectors = false;
    o.stored_trim = StoredTrimWrite::fine_trim_only;
    o.always_bus_clock = true;
    return o;
}

} // namespace varnok::coldfire
