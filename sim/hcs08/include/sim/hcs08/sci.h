#pragma once
// The serial communications interface (SCI) of the simulated HCS08: a byte the program writes
// to the data register with the transmitter on goes out on the line at once; a byte that
// arrives on the line with the receiver on waits to be read from the data register (RDRF).
// The line side may be used from another thread (a pseudo terminal's service thread).
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace varnok::sim::hcs08 {

namespace sci_reg {
enum : unsigned { BDH, BDL, C1, C2, S1, S2, C3, D, Count };
inline constexpr std::uint8_t kTe = 0x08;    // SCIC2 transmitter enable
inline constexpr std::uint8_t kRe = 0x04;    // SCIC2 receiver enable
inline constexpr std::uint8_t kTdre = 0x80;  // SCIS1 transmit data register empty
inline constexpr std::uint8_t kTc = 0x40;    // SCIS1 transmission complete
inline constexpr std::uint8_t kRdrf = 0x20;  // SCIS1 receive data register full
}  // namespace sci_reg

class Sci {
public:
    Sci() { reset(); }
    void reset();
    // The program's side: reading the data register takes the waiting byte.
    std::uint8_t read_register(unsigned offset);
    std::uint8_t peek_register(unsigned offset) const;
    void write_register(unsigned offset, std::uint8_t value);
    // The line's side: what the program sent since the last call, and bytes arriving.
    std::vector<std::uint8_t> take_sent();
    void receive(std::span<const std::uint8_t> bytes);
    std::size_t received_waiting() const;

private:
    std::uint8_t status() const;
    mutable std::mutex mutex_;
    std::array<std::uint8_t, sci_reg::Count> regs_{};
    std::deque<std::uint8_t> sent_, received_;
    std::uint8_t last_read_ = 0;
};

} // namespace varnok::sim::hcs08
