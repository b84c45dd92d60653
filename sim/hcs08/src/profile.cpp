/*
 * Describes two built-in parts and derives from a profile the settings for the flash and clock
 * models. Fields that a builder does not set keep the defaults of DerivativeProfile.
 */
#include "sim/hcs08/profile.h"

#include "platform/text.h"

namespace varnok::sim::hcs08 {
namespace {

DerivativeProfile flat60k() {
    DerivativeProfile p;
    p.name = "flat60k";
    p.part_id = 0x0002;
    // The ranges cover all 64K without a gap: RAM ends at 0x107F, flash runs to 0x17FF and again
    // from 0x1870 to 0xFFFF.
    p.registers = {{0x0000, 0x80}, {0x1800, 0x70}};
    p.ram = {{0x0080, 0x1000}};
    p.flash = {{0x1080, 0x0780}, {0x1870, 0xE790}};
    p.ics_regs = 0x0048;
    p.sci_regs = 0x0038;
    p.clocks.ics_untrimmed_error = 0.0;
    return p;
}

DerivativeProfile small8k() {
    DerivativeProfile p;
    p.name = "small8k";
    p.part_id = 0x0009;
    p.registers = {{0x0000, 0x60}, {0x1800, 0x60}};
    p.ram = {{0x0060, 0x0200}};
    p.flash = {{0xE000, 0x2000}};
    p.ics_regs = 0x0038;
    p.sci_regs = 0x0020;
    // An untrimmed part runs fast until software loads a trim value.
    p.clocks.ics_untrimmed_error = 0.06;
    return p;
}

} // namespace

FlashGeometry flash_geometry(const DerivativeProfile& p) {
    FlashGeometry g;
    for (const auto& r : p.flash)
        g.ranges.push_back({r.start, r.size});
    g.page_size = p.flash_page_size;
    g.nvprot = p.nvprot;
    g.nvopt = p.nvopt;
    g.sec_unsecured = p.sec_unsecured;
    return g;
}

ClockProfile clock_profile(const DerivativeProfile& p) {
    ClockProfile c = p.clocks;
    // Derived from the register address, so the clock model and the memory map cannot disagree
    // about the ICS.
    c.has_ics = p.ics_regs.has_value();
    return c;
}

std::optional<DerivativeProfile> builtin_profile(std::string_view name) {
    if (text::iequals(name, "flat60k"))
        return flat60k();
    if (text::iequals(name, "small8k"))
        return small8k();
    return std::nullopt;
}

// Keep in step with the names builtin_profile() accepts.
std::vector<std::string> builtin_profile_names() { return {"flat60k", "small8k"}; }

} // namespace varnok::sim::hcs08
