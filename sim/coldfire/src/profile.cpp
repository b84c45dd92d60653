/*
 * Builds the built-in ColdFire part descriptions, each a plain value holding a memory map, reset
 * values and clock figures. A lookup by name picks one of three builders, which fills a fresh
 * PartProfile and returns it by value, so callers share no state. Address lookups then scan the
 * regions of that one profile.
 */
#include "sim/coldfire/profile.h"

#include <algorithm>
#include <cctype>

namespace varnok::sim::coldfire {

namespace {

bool same(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal reads as many characters from b as a
    // holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, which a signed char
               // can yield, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

PartProfile v1_part() {
    PartProfile p;
    p.name = "cfv1";
    p.description = "ColdFire V1, 128 KB flash, 16 KB RAM";
    p.family = Family::v1;
    p.cpu = CpuModel::isa_c;
    p.regions = {
        {"flash", 0x000000, 0x20000, RegionKind::flash},
        {"RAM", 0x800000, 0x4000, RegionKind::ram},
        {"peripherals", 0xFF8000, 0x8000, RegionKind::peripherals},
    };
    p.flash.ranges = {{0x000000, 0x20000}};
    p.flash.page_size = 1024;
    p.flash.protection_step = 1024;
    p.flash.nvprot = 0x40C;
    p.flash.nvopt = 0x40D;
    p.flash.sec_unsecured = 0x02;
    p.clocks.has_ics = true;
    p.clocks.ics_reference_hz = 31'250.0;
    p.clocks.ics_untrimmed_error = 0.06; // this chip runs 6 % fast until trimmed
    p.clocks.ics_trim_step = 0.0025;
    p.clocks.dco_ranges = true; // DRS: 16, 32 or 48 MHz DCO; the high range with BDIV /1 gives a 24 MHz bus
    // FLL x512: 16 MHz DCO, 8 MHz clock-source output, 4 MHz bus (the reference x 128).
    // The factory trim that brings the reference to 31.25 kHz: 6 % / 0.25 % per step = 24
    // steps above the middle.
    p.factory_trim = static_cast<std::uint16_t>((0x80 + 24) << 1);
    // Covers 0xFF8100 to 0xFF81FF, inside the peripherals region above.
    p.byte_only_base = 0xFF8100;
    p.byte_only_size = 0x100;
    return p;
}

PartProfile v2_part() {
    PartProfile p;
    p.name = "cfv2";
    p.description = "ColdFire V2 (ISA_A+), 16 KB SRAM, 16 MB SDRAM, 2 MB NOR flash";
    p.family = Family::v2;
    p.cpu = CpuModel::v2_isa_a_plus;
    p.regions = {
        {"NOR flash", 0x00000000, 0x200000, RegionKind::nor_flash},
        {"SDRAM", 0x40000000, 0x1000000, RegionKind::ram},
        {"peripherals", 0xFC000000, 0x100000, RegionKind::peripherals},
    };
    p.hrl = 4;
    // A 5207/08-style part: its identification word at 0xFC0A000A (>> 6 = 0x44).
    p.id_words = {{0xFC0A000A, 0x44 << 6}};
    // The SRAM has no entry in regions, so region_at does not find it; the base comes from the
    // RAMBAR value, here 0x80000000 with the valid bit set.
    p.sram_size = 0x4000;
    p.rambar_reset = 0x80000001;
    p.nor_sector_size = 0x10000;
    p.fixed_bus_hz = 83'330'000.0;
    return p;
}

PartProfile v4_part() {
    PartProfile p;
    p.name = "cfv4";
    p.description = "ColdFire V4 (ISA_B), MBAR, 4 KB SRAM, 8 MB SDRAM, 2 MB NOR flash";
    p.family = Family::v4;
    p.cpu = CpuModel::v4_isa_b;
    p.regions = {
        {"SDRAM", 0x00000000, 0x800000, RegionKind::ram},
        {"NOR flash", 0xFFE00000, 0x200000, RegionKind::nor_flash},
        {"peripherals", 0x10000000, 0x1000, RegionKind::peripherals},
    };
    p.hrl = 2;
    p.has_mbar = true;
    // The base, 0x10000000 without the low bit, must match the peripherals region above.
    p.mbar_reset = 0x10000001;
    p.sram_size = 0x1000;
    p.rambar_reset = 0x30000001;
    p.nor_sector_size = 0x10000;
    p.fixed_bus_hz = 100'000'000.0;
    return p;
}

} // namespace

// The first match in list order wins. The pointer refers into regions, so it dangles once the
// profile is destroyed or that vector reallocates.
const Region* PartProfile::region_at(std::uint32_t address) const {
    for (const auto& r : regions) {
        if (r.contains(address))
            return &r;
    }
    return nullptr;
}

std::optional<PartProfile> builtin_part(std::string_view name) {
    if (same(name, "cfv1"))
        return v1_part();
    if (same(name, "cfv2"))
        return v2_part();
    if (same(name, "cfv4"))
        return v4_part();
    return std::nullopt;
}

// Keep in step with the names compared in builtin_part.
std::vector<std::string> builtin_part_names() { return {"cfv1", "cfv2", "cfv4"}; }

} // namespace varnok::sim::coldfire
