/*
 * Register writes are only stored, and each frequency is worked out from them when asked for, so
 * there is no cached clock to refresh. The chain runs from the trimmed reference through the FLL
 * to the divided output and then the bus. generation_ goes up on each reset and each accepted
 * register write.
 */
#include "sim/onchip/clock_model.h"

#include <algorithm>

namespace varnok::sim {

ClockModel::ClockModel(const ClockProfile& profile) : profile_(profile) { reset(); }

void ClockModel::reset() {
    c1_ = 0x04; // FLL engaged, internal reference
    c2_ = 0x40; // BDIV = /2
    trim_ = 0x80;
    sc_ = 0x00;
    ++generation_;
}

std::uint8_t ClockModel::read_register(unsigned offset) const {
    switch (offset) {
    case 0: return c1_;
    case 1: return c2_;
    case 2: return trim_;
    // After a reset C1 is 0x04 and SC is 0, so this reads 0x10 | 0x02 = 0x12.
    case 3: {
        // Status follows the request at once: IREFST (bit 4) and CLKST (bits 3-2).
        const std::uint8_t clkst = static_cast<std::uint8_t>((c1_ >> 6) & 0x03);
        // DRST (bits 7-6) shows the range DRS asked for.
        return static_cast<std::uint8_t>((sc_ & 0xC1) | ((c1_ & 0x04) ? 0x10 : 0) | (clkst << 2) | 0x02);
    }
    default: return 0;
    }
}

void ClockModel::write_register(unsigned offset, std::uint8_t value) {
    switch (offset) {
    case 0: c1_ = value; break;
    case 1: c2_ = value; break;
    case 2: trim_ = value; break;
    case 3: sc_ = static_cast<std::uint8_t>(value & (profile_.dco_ranges ? 0xC1 : 0x01)); break;
    default: return;
    }
    ++generation_;
}

double ClockModel::reference_hz() const {
    const double untrimmed = profile_.ics_reference_hz * (1.0 + profile_.ics_untrimmed_error);
    // A trim9() of 256 is the midpoint and changes nothing; 258 is one whole step and divides the
    // frequency by 1 + ics_trim_step.
    const double steps = (static_cast<double>(trim9()) - 256.0) / 2.0; // in TRIM units
    return untrimmed / (1.0 + profile_.ics_trim_step * steps);
}

double ClockModel::dco_hz() const {
    // DRS values 0, 1 and 2 multiply by 1, 2 and 3; a DRS of 3 is held to 2 and so also gives 3.
    const unsigned range = profile_.dco_ranges ? std::min(sc_ >> 6, 2) + 1 : 1;
    return reference_hz() * profile_.fll_factor * range;
}

double ClockModel::ics_out_hz() const {
    // BDIV is an exponent: 0x40 in C2 gives 1 << 1 = 2.
    const double bdiv = static_cast<double>(1u << ((c2_ >> 6) & 0x03));
    switch ((c1_ >> 6) & 0x03) {
    case 1: return reference_hz() / bdiv;
    case 2: return profile_.external_clock_hz / bdiv;
    default: return dco_hz() / bdiv;
    }
}

double ClockModel::bus_hz() const { return profile_.has_ics ? ics_out_hz() / 2.0 : profile_.fixed_bus_hz; }

// With an ICS this comes straight from the DCO, so neither the clock source bits nor BDIV change
// it.
double ClockModel::alternate_bdc_hz() const { return profile_.has_ics ? dco_hz() / 2.0 : profile_.fixed_alt_bdc_hz; }

} // namespace varnok::sim
