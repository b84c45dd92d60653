#pragma once
// The ColdFire V1 one-wire background-debug command bytes and the pass-through frame that
// carries them through the cable (escape 7, 0x1D): (0x00, b) sends b to the target,
// (0x07, 0x00) receives one byte; memory, register and debug-module frames end with 0xFF,
// the XCSR, CSR2, CSR3, BACKGROUND and GO frames with the second byte of their last pair.
#include <cstdint>
#include <vector>

namespace varnok::coldfire::cfv1 {

inline constexpr std::uint8_t BACKGROUND = 0x04;
inline constexpr std::uint8_t GO = 0x08;
inline constexpr std::uint8_t WRITE_XCSR = 0x0D;
inline constexpr std::uint8_t READ_XCSR = 0x2D;
inline constexpr std::uint8_t WRITE_CSR2 = 0x0E;
inline constexpr std::uint8_t READ_CSR2 = 0x2E;
inline constexpr std::uint8_t WRITE_CSR3 = 0x0F;
inline constexpr std::uint8_t READ_CSR3 = 0x2F;
inline constexpr std::uint8_t WRITE_MEM_B = 0x11, WRITE_MEM_W = 0x15, WRITE_MEM_L = 0x19;
inline constexpr std::uint8_t FILL_MEM_B = 0x12, FILL_MEM_W = 0x16, FILL_MEM_L = 0x1A;
inline constexpr std::uint8_t READ_MEM_B = 0x31, READ_MEM_W = 0x35, READ_MEM_L = 0x39;
inline constexpr std::uint8_t DUMP_MEM_B = 0x33, DUMP_MEM_W = 0x37, DUMP_MEM_L = 0x3B;
inline constexpr std::uint8_t WRITE_Rn = 0x40;   // + register: D0-D7 0-7, A0-A7 8-15
inline constexpr std::uint8_t READ_Rn = 0x60;
inline constexpr std::uint8_t WRITE_DREG = 0x80; // + register number (5 bits)
inline constexpr std::uint8_t READ_DREG = 0xA0;  // + register number (5 bits)
inline constexpr std::uint8_t WRITE_CREG = 0xC0; // + register number below 32
inline constexpr std::uint8_t READ_CREG = 0xE0;

// Frame pieces.
inline constexpr std::uint8_t kEscape = 0x07;
inline constexpr std::uint8_t kPassThrough = 0x1D;
inline constexpr std::uint8_t kSendPrefix = 0x00;
inline constexpr std::uint8_t kReceiveSlot = 0x07;
inline constexpr std::uint8_t kEndMark = 0xFF;

// Control registers and debug-module registers the programs use.
inline constexpr unsigned kVbr = 0x01, kSr = 0x0E, kPc = 0x0F;
inline constexpr unsigned kCsr = 0x00, kTdr = 0x07, kPbr = 0x08, kPbmr = 0x09, kPbr1 = 0x18, kPbr2 = 0x1A,
                          kPbr3 = 0x1B;

// XCSR bits.
inline constexpr std::uint8_t kXcsrHalted = 0x80, kXcsrClockSelect = 0x04, kXcsrSecure = 0x02, kXcsrEnabled = 0x01;
inline constexpr std::uint8_t kXcsrReady = kXcsrHalted | kXcsrEnabled;
// Status byte of a memory access: bus error.
inline constexpr std::uint8_t kStatusBusError = 0x08;

// The words that arm a PC breakpoint: trigger halts the core on a level-1 PC match.
inline constexpr std::uint32_t kTdrArmed = 0x4000E002;
inline constexpr std::uint16_t kHaltInstruction = 0x4AC8;
// The wait before a SYNC the cable measures (ms) where nothing shorter is asked for.
inline constexpr std::int32_t kSyncTimeout = 12;
// The internal clock source's registers (24 address bits): a write there changes the debug
// clock.
inline constexpr std::uint32_t kClockRegisters = 0xFF8038, kClockRegistersEnd = 0xFF803B;

// A frame under construction: the bytes after the escape and the sub-code.
class Frame {
public:
    Frame() : bytes_{kEscape, kPassThrough} {}
    Frame& send(std::uint8_t b) {
        bytes_.push_back(kSendPrefix);
        bytes_.push_back(b);
        return *this;
    }
    Frame& send_address(std::uint32_t a) { return send_value(a, 3); }
    Frame& send_value(std::uint32_t v, unsigned bytes) {
        for (unsigned i = bytes; i-- > 0;)
            send(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Frame& receive(unsigned n = 1) {
        for (unsigned i = 0; i < n; ++i) {
            bytes_.push_back(kReceiveSlot);
            bytes_.push_back(0x00);
        }
        return *this;
    }
    Frame& end_mark() {
        bytes_.push_back(kEndMark);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace varnok::coldfire::cfv1
