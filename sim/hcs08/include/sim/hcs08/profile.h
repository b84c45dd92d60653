#pragma once
// What differs between simulated HCS08 derivatives: memory map, register locations, clocks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/onchip/clock_model.h"
#include "sim/onchip/flash_controller.h"

namespace varnok::sim::hcs08 {

struct AddressRange {
    std::uint16_t start = 0;
    std::uint32_t size = 0;
    bool contains(std::uint32_t a) const { return a >= start && a < start + size; }
    std::uint32_t end() const { return start + size; } // one past the last address
};

struct DerivativeProfile {
    std::string name;
    std::uint16_t part_id = 0;                // SDIDH:SDIDL
    std::vector<AddressRange> registers;      // peripheral register blocks
    std::vector<AddressRange> ram;
    std::vector<AddressRange> flash;          // one flash block, possibly in several pieces
    std::uint32_t flash_page_size = 512;      // erase granularity

    // Register addresses.
    std::uint16_t srs = 0x1800;               // system reset status (read), COP feed (write)
    std::uint16_t sbdfr = 0x1801;             // BDC force reset
    std::uint16_t sdid = 0x1806;              // part id, two bytes
    std::uint16_t flash_regs = 0x1820;        // FCDIV, FOPT, -, FCNFG, FPROT, FSTAT, FCMD
    std::uint16_t dbg_regs = 0x1810;          // DBGCAH .. DBGS (9 bytes)
    std::uint16_t nvprot = 0xFFBD;
    std::uint16_t nvopt = 0xFFBF;

    // Clocks. With `ics_regs` set, the internal clock source (ICSC1, ICSC2, ICSTRM, ICSSC)
    // produces the bus clock and the alternate BDC clock; otherwise both are fixed.
    std::optional<std::uint16_t> ics_regs;
    // The serial communications interface's 8 registers (SCIBDH .. SCID); none: no SCI.
    std::optional<std::uint16_t> sci_regs;
    ClockProfile clocks;                      // has_ics follows ics_regs

    std::uint8_t sec_unsecured = 0x02;        // FOPT SEC bits meaning "unsecured"
};

// The flash and clock-source parameters of a profile, for the on-chip models.
FlashGeometry flash_geometry(const DerivativeProfile& profile);
ClockProfile clock_profile(const DerivativeProfile& profile);

// Built-in profiles: "flat60k" (60 KiB flash, 4 KiB RAM) and "small8k" (8 KiB flash,
// 512 bytes RAM, clock from the internal clock source).
std::optional<DerivativeProfile> builtin_profile(std::string_view name);
std::vector<std::string> builtin_profile_names();

} // namespace varnok::sim::hcs08
