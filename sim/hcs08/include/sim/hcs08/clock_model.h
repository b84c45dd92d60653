#pragma once
// Bus clock and alternate BDC clock of a simulated derivative: fixed, or produced by the
// internal clock source (ICS) whose trim registers move the frequency.
#include <cstdint>

#include "sim/hcs08/profile.h"

namespace varnok::sim::hcs08 {

class ClockModel {
public:
    explicit ClockModel(const DerivativeProfile& profile);

    bool has_ics() const { return has_ics_; }
    // ICS registers: 0 ICSC1, 1 ICSC2, 2 ICSTRM, 3 ICSSC.
    std::uint8_t read_register(unsigned offset) const;
    void write_register(unsigned offset, std::uint8_t value);
    void reset();

    double bus_hz() const;
    // The BDC's alternate clock (used while BDCSCR CLKSW = 0).
    double alternate_bdc_hz() const;
    // Internal reference after trimming: TRIM (8 bits) and FTRIM make a 9-bit value; larger
    // values lengthen the period.
    double reference_hz() const;
    std::uint16_t trim9() const { return static_cast<std::uint16_t>(trim_ << 1 | (sc_ & 0x01)); }

    // A change counter, so owners can notice frequency changes cheaply.
    std::uint32_t generation() const { return generation_; }

private:
    double ics_out_hz() const;
    double dco_hz() const;

    const DerivativeProfile& profile_;
    bool has_ics_;
    std::uint8_t c1_ = 0x04, c2_ = 0x40, trim_ = 0x80, sc_ = 0x00;
    std::uint32_t generation_ = 0;
};

} // namespace varnok::sim::hcs08
