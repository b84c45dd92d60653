#pragma once
// The library driven from inside its own code (tests and benchmarks): a simulated board of the test's own, the
// process's library replaced by one over that board's devices for the test's length, and the
// C functions called as a client calls them. The clock is virtual, so the specified waits
// cost nothing.
#include <array>
#include <cstdint>
#include <memory>

#include "library.h"
#include "probe/hcs08/hcs08_parts.h"
#include "platform/clock.h"
#include "sim/cable/simulator.h"
#include "tavrin_hcs08z.h"

namespace varnok::tavrin::testing {

// A board with every interface, the full-speed USB cable at `major`.`minor`.
inline sim::cable::SimulatorConfig board(unsigned major = 4, unsigned minor = 8, bool secured = false) {
    sim::cable::SimulatorConfig c;
    c.cable = sim::cable::default_personality(c.transport);
    c.cable.major = major;
    c.cable.minor = minor;
    c.secured = secured;
    return c;
}

class LibraryRig {
public:
    explicit LibraryRig(const sim::cable::SimulatorConfig& config = board(), DeviceProviders devices = {})
        : sim(std::make_unique<sim::cable::Simulator>(config, clock)) {
        LibraryOptions o;
        o.clock = &sim->clock();
        o.devices = sim->devices();
        if (devices.ftdi) o.devices.ftdi = devices.ftdi;
        before_ = replace_library(std::make_unique<Hcs08Library>(o));
    }
    ~LibraryRig() {
        // The library goes first: it still talks to the board while it unloads.
        replace_library(std::move(before_));
    }
    LibraryRig(const LibraryRig&) = delete;
    LibraryRig& operator=(const LibraryRig&) = delete;

    Hcs08Library& lib() { return library(); }
    // The library's layer as the library holds it, and its parts (what went over the link).
    hcs08::bdm::Hcs08Probe& bdm() { return library().bdm(); }
    hcs08::bdm::Hcs08Parts& parts() { return library().bdm().parts(); }
    sim::hcs08::Hcs08Target& target() { return sim->target(); }
    // What went to the cable: USB transfers and programmer requests.
    std::uint64_t traffic() { return parts().codec().stats().usb_writes + parts().codec().stats().programmer_requests; }
    // The packet faults of the full-speed cable (USB1).
    sim::cable::LinkFaults& faults() { return sim->usb_link().faults(); }

    // USB1 opened, cable identified, target in background.
    [[nodiscard]] bool connect_usb() {
        if (open_port(3, 1) != 1) return false;
        reset_cable();
        return check_cable_error() == 0 && force_background_mode() == 1;
    }

    std::array<std::uint8_t, 0x10000> memory() {
        std::array<std::uint8_t, 0x10000> m{};
        for (std::size_t a = 0; a < m.size(); ++a) m[a] = target().peek(static_cast<std::uint16_t>(a));
        return m;
    }

    VirtualClock clock;
    std::unique_ptr<sim::cable::Simulator> sim;

private:
    std::unique_ptr<Hcs08Library> before_;
};

}  // namespace varnok::tavrin::testing
