#pragma once
// Bus clock and alternate debug clock of a simulated part: fixed, or produced by the internal
// clock source (ICS) whose trim registers move the frequency. The HCS08 parts and the
// ColdFire V1 parts carry the same clock source.
#include <cstdint>

namespace varnok::sim {

struct ClockProfile {
    // With an internal clock source the four ICS registers produce the bus clock and the
    // alternate debug clock; otherwise both are fixed.
    bool has_ics = false;
    double fixed_bus_hz = 8'000'000.0;
    double fixed_alt_bdc_hz = 4'000'000.0;
    double ics_reference_hz = 31'250.0;       // trimmed internal reference
    double ics_untrimmed_error = 0.0;         // relative error of this chip at TRIM = 0x80
    double ics_trim_step = 0.0012;            // relative period change per TRIM step
    double external_clock_hz = 8'000'000.0;   // for CLKS = external
    double fll_factor = 512.0;                // DCO = reference x this in FLL engaged modes
    // The DCO has three ranges, chosen by DRS (ICSSC bits 7-6): the FLL factor times 1, 2 or
    // 3 (the reserved fourth setting keeps the high range).
    bool dco_ranges = false;
};

class ClockModel {
public:
    explicit ClockModel(const ClockProfile& profile);

    bool has_ics() const { return profile_.has_ics; }
    // ICS registers: 0 ICSC1, 1 ICSC2, 2 ICSTRM, 3 ICSSC.
    std::uint8_t read_register(unsigned offset) const;
    void write_register(unsigned offset, std::uint8_t value);
    void reset();

    double bus_hz() const;
    // The debug interface's alternate clock (used while its clock-select bit is 0).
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

    ClockProfile profile_;
    std::uint8_t c1_ = 0x04, c2_ = 0x40, trim_ = 0x80, sc_ = 0x00; // sc_: DRS (7-6) and FTRIM (0)
    std::uint32_t generation_ = 0;
};

} // namespace varnok::sim
