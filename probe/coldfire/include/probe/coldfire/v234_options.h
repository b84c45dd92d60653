#pragma once
// The two builds that carry the ColdFire V2/V3/V4 layer (the flash programmer and the
// debugger) were specified as two copies of one protocol with small differences. The layer is
// written once; each difference is one named option, and each build has its set.
#include <cstdint>
#include <string_view>

#include "probe/coldfire/cable_layer.h"

namespace varnok::coldfire {

// What a checked transfer does with a packet that keeps answering "not ready" while the
// caller waits for a result. Either way the result is an error after four packets.
enum class NotReadyRecovery : std::uint8_t {
    // Four packets in all; 1 ms and a DSACK after the second, a DSACK after the fourth.
    four_packets,
    // Three packets, a DSACK, 100 microseconds, one last packet, a DSACK; a last answer with
    // S = 0 came from a bus cycle the DSACK cut short, so it counts as a bus error too.
    dsack_and_last_try,
};

// What ends a run or a step in the debug module's CSR.
enum class AfterStep : std::uint8_t {
    clear_csr,          // CSR = 0
    restore_saved_csr,  // CSR = the value saved before stepping, without emulation and step
};

// Bytes of target memory one block escape carries.
struct BlockLimits {
    std::uint32_t bytes = 501;  // read of bytes (escape 7, 27)
    std::uint32_t words = 500;  // read of words (escape 7, 26)
    std::uint32_t longs = 668;  // read of longs (escape 7, 23)
    std::uint32_t write = 1008; // write of longs (escape 7, 25)
    std::uint32_t read_limit(unsigned size) const { return size == 1 ? bytes : size == 2 ? words : longs; }
};

struct V234Options {
    std::string_view build;
    NotReadyRecovery not_ready = NotReadyRecovery::four_packets;
    // The numbered messages 24, 27 and 31 of the debugger's target-error table.
    bool numbered_messages = false;
    AfterStep after_step = AfterStep::clear_csr;
    // A reset into background mode clocks the PCI card at 10 or slower, the programmer at 15
    // or slower and the USB cable at 1 or slower.
    bool speed_floors = true;
    // The cable layer's options of the same build; its short time-out ends the escapes of
    // single accesses, the block escapes take block_timeout_ms.
    CableOptions cable = CableOptions::v234_programmer();
    std::uint32_t block_timeout_ms = 3000;
    BlockLimits usb_limits;
    BlockLimits programmer_limits{629, 628, 836, 1264};
    // Register writes read the register back (and so show it in the CPU window).
    bool read_back_register_writes = false;
    // The parallel port's delay rounds at program start.
    std::uint16_t initial_io_delay = 0;
    // Core detection sets the number of hardware breakpoint slots.
    bool breakpoint_slots_from_core = false;
    // The run waits idle 1 ms between polls.
    bool idle_between_run_polls = false;
    // Opening a PCI card channel clears the card's command register.
    bool pci_open_clears_command = false;

    static V234Options programmer();
    static V234Options debugger();
};

inline V234Options V234Options::programmer() {
    V234Options o;
    o.build = "programmer";
    return o;
}

inline V234Options V234Options::debugger() {
    V234Options o;
    o.build = "debugger";
    o.not_ready = NotReadyRecovery::dsack_and_last_try;
    o.numbered_messages = true;
    o.after_step = AfterStep::restore_saved_csr;
    o.speed_floors = false;
    o.cable = CableOptions::v234_debugger();
    o.programmer_limits = {597, 596, 796, 1200};
    o.read_back_register_writes = true;
    o.initial_io_delay = 1;
    o.breakpoint_slots_from_core = true;
    o.idle_between_run_polls = true;
    o.pci_open_clears_command = true;
    return o;
}

} // namespace varnok::coldfire
