#pragma once
// What differs between the simulated ColdFire parts: core, memory map, on-chip flash and
// clock, and the debug module's identity.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/coldfire/core.h"
#include "sim/onchip/clock_model.h"
#include "sim/onchip/flash_controller.h"

namespace varnok::sim::coldfire {

enum class Family : std::uint8_t { v1, v2, v3, v4 };

enum class RegionKind : std::uint8_t {
    flash,       // on-chip flash behind the flash controller (V1)
    nor_flash,   // external NOR flash with its command cycles (V2/V3/V4 boards)
    ram,
    peripherals, // registers (peripheral space)
};

struct Region {
    std::string name;
    std::uint32_t base = 0;
    std::uint32_t size = 0;
    RegionKind kind = RegionKind::ram;
    bool contains(std::uint32_t a) const { return a >= base && a - base < size; }
};

struct PartProfile {
    std::string name;
    std::string description;
    Family family = Family::v1;
    CpuModel cpu = CpuModel::isa_c;
    std::vector<Region> regions;
    double cycles_per_instruction = 2.0;

    // ---- ColdFire V1: on-chip flash and clock source; debug addresses are 24 bits ----
    FlashGeometry flash;
    std::uint32_t flash_registers = 0xFF9820;   // FCDIV FOPT - FCNFG FPROT FSTAT FCMD
    ClockProfile clocks;
    std::uint32_t ics_registers = 0xFF8038;     // ICSC1 ICSC2 ICSTRM ICSSC
    std::uint32_t nvtrim = 0x3FE;               // factory trim: FTRIM bit (0x3FE), TRIM (0x3FF)
    std::optional<std::uint16_t> factory_trim;  // TRIM:FTRIM (9 bits) stored at nvtrim
    // Peripheral registers that answer byte accesses only (wider ones are access errors).
    std::uint32_t byte_only_base = 0;
    std::uint32_t byte_only_size = 0;

    // ---- ColdFire V2/V3/V4: debug module and board ----
    std::uint8_t hrl = 0;                       // CSR bits 23-20
    // Chip identification words the core-type detection reads.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> id_words;
    bool has_mbar = false;                      // MBAR (control register 0xC0F) exists
    std::uint32_t mbar_reset = 0x10000001;
    // On-chip SRAM placed by RAMBAR (0xC04/0xC05); size 0: none.
    std::uint32_t sram_size = 0;
    std::uint32_t rambar_reset = 0;             // where the SRAM sits after reset (valid bit 0)
    std::uint32_t nor_sector_size = 0x10000;
    double fixed_bus_hz = 66'000'000.0;         // V2/V3/V4 clock (no clock source model)

    const Region* region_at(std::uint32_t address) const;
};

// Built-in parts: "cfv1" (128 KB flash, 16 KB RAM, peripherals from 0xFF8000), "cfv2"
// (ISA_A+ core, SRAM, SDRAM and a NOR flash at 0) and "cfv4" (ISA_B core with MBAR, SRAM
// and NOR flash).
std::optional<PartProfile> builtin_part(std::string_view name);
std::vector<std::string> builtin_part_names();

} // namespace varnok::sim::coldfire
