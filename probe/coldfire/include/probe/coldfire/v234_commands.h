#pragma once
// The ColdFire V2/V3/V4 background-debug command words (the published 17-bit packet command
// set), the register numbers the programs use, the parallel-cable signal bits, the cable
// escapes that carry the same commands over the USB cable and the stand-alone programmers,
// and the core types with their messages.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace varnok::coldfire::v234 {

// ---- command words (the register or size field is ORed in) ----
inline constexpr std::uint16_t NOP = 0x0000;
inline constexpr std::uint16_t GO = 0x0C00;
inline constexpr std::uint16_t RDREG = 0x2180; // + 0-7 D0-D7, + 8-15 A0-A7
inline constexpr std::uint16_t WDREG = 0x2080;
inline constexpr std::uint16_t READ_B = 0x1900, READ_W = 0x1940, READ_L = 0x1980;
inline constexpr std::uint16_t WRITE_B = 0x1800, WRITE_W = 0x1840, WRITE_L = 0x1880;
inline constexpr std::uint16_t DUMP_B = 0x1D00, DUMP_W = 0x1D40, DUMP_L = 0x1D80;
inline constexpr std::uint16_t FILL_W = 0x1C40, FILL_L = 0x1C80;
inline constexpr std::uint16_t RCREG = 0x2980, WCREG = 0x2880;
inline constexpr std::uint16_t RDMREG = 0x2D80, WDMREG = 0x2C80; // + register

// READ, WRITE and DUMP by element size (1, 2 or 4 bytes).
constexpr std::uint16_t read_command(unsigned size) { return size == 1 ? READ_B : size == 2 ? READ_W : READ_L; }
constexpr std::uint16_t write_command(unsigned size) { return size == 1 ? WRITE_B : size == 2 ? WRITE_W : WRITE_L; }
constexpr std::uint16_t dump_command(unsigned size) { return size == 1 ? DUMP_B : size == 2 ? DUMP_W : DUMP_L; }

// ---- responses with S = 1 ----
inline constexpr std::uint16_t kNotReady = 0x0000;
inline constexpr std::uint16_t kBusError = 0x0001;
// Anything else (0xFFFF in the published set) is an illegal command. With S = 0 and nothing
// to return the interface answers 0xFFFF: the command is complete.
inline constexpr std::uint16_t kComplete = 0xFFFF;

// ---- control registers ----
inline constexpr std::uint32_t kVbr = 0x801, kSr = 0x80E, kPc = 0x80F, kMbar = 0xC0F, kRambar0 = 0xC04,
                               kRambar1 = 0xC05;

// ---- debug-module registers ----
inline constexpr unsigned kCsr = 0x00, kTdr = 0x07, kPbr = 0x08, kPbmr = 0x09, kPbr1 = 0x18, kPbr2 = 0x1A,
                          kPbr3 = 0x1B;
// A PC breakpoint match halts the core.
inline constexpr std::uint32_t kTdrArmed = 0x4000E002;
inline constexpr std::uint32_t kCsrEmulation = 0x4000;
inline constexpr std::uint32_t kCsrStep = 0x4010;         // emulation and single step
inline constexpr std::uint32_t kCsrStepNoInts = 0x4030;   // the same, interrupts ignored
inline constexpr std::uint32_t kCsrAfterStepMask = 0x0000BFEF;
inline constexpr std::uint16_t kHaltInstruction = 0x4AC8;

// ---- the parallel cable: data register (base) and status register (base + 1) ----
namespace port {
inline constexpr std::uint8_t DSI = 0x01, DSCLK = 0x02, BKPT = 0x04, RESET = 0x08, DSACK = 0x40;
inline constexpr std::uint8_t IDLE = 0xF8; // RESET and bits 4-7 high, BKPT, DSCLK and DSI low
inline constexpr std::uint8_t DSO = 0x80;  // read inverted
inline constexpr std::uint8_t FREEZE = 0x40;
inline constexpr std::uint8_t POWER = 0x10;
} // namespace port

// The two values every packet is sent with, and those of GO (which raises BKPT).
inline constexpr std::uint8_t kFirst = 0xF8, kTemplate = 0xFC;
inline constexpr std::uint8_t kGoFirst = 0xFC, kGoTemplate = 0xFE;

// ---- escapes: the byte after 7 ----
namespace escape {
inline constexpr std::uint8_t status_register = 0;  // reply: word, low byte the status register
inline constexpr std::uint8_t data_register = 1;    // value
inline constexpr std::uint8_t swap = 2;             // first value, word: 2 reply words
inline constexpr std::uint8_t speed = 10;           // value
inline constexpr std::uint8_t transfer = 16;        // {FF|00}, word: 2 reply words
inline constexpr std::uint8_t read = 17;            // command, address: hi, lo, status
inline constexpr std::uint8_t freeze = 18;          // reply word, high byte != 0: FREEZE
inline constexpr std::uint8_t read_register = 19;   // command: hi, lo, status
inline constexpr std::uint8_t write_long = 20;      // command, address, value32: status
inline constexpr std::uint8_t write_short = 21;     // command, address, value16: status
inline constexpr std::uint8_t write_register = 22;  // command, value32: status
inline constexpr std::uint8_t read_longs = 23;      // address, count: per long hi, lo, status
inline constexpr std::uint8_t read_all = 24;        // 19 x (hi, lo, status)
inline constexpr std::uint8_t write_longs = 25;     // count, address, data: status
inline constexpr std::uint8_t read_words = 26;      // address, count
inline constexpr std::uint8_t read_bytes = 27;      // address, count
inline constexpr std::uint8_t start_routine = 29;   // A7, D3, A3, A0, PC, 0: word
} // namespace escape

// Escape-path status bits of a checked transfer.
namespace cable_status {
inline constexpr std::uint8_t not_ready = 0x01;
inline constexpr std::uint8_t illegal = 0x04;
inline constexpr std::uint8_t out_of_step = 0x08;
} // namespace cable_status

// ---- core types ----
enum class CfCoreType : std::uint8_t {
    cf52xx = 0,
    cf5280 = 1,
    cf53xx = 2,
    cf54xx = 3,
    cf5211 = 4,
    cf5207 = 5,
    cf5270 = 6,
    cf5232 = 7,
};

constexpr std::string_view core_type_message(CfCoreType type) {
    switch (type) {
    case CfCoreType::cf52xx: return "ColdFire Core type detected as 52xx.";
    case CfCoreType::cf5280: return "ColdFire Core type detected as 5280/81/82.";
    case CfCoreType::cf53xx: return "ColdFire Core type detected as 53xx.";
    case CfCoreType::cf54xx: return "ColdFire Core type detected as 54xx.";
    case CfCoreType::cf5211: return "ColdFire Core type detected as 5211/12/13.";
    case CfCoreType::cf5207: return "ColdFire Core type detected as 5207/08.";
    case CfCoreType::cf5270: return "ColdFire Core type detected as 5270/71.";
    case CfCoreType::cf5232: return "ColdFire Core type detected as 5232/33/34/35.";
    }
    return "ColdFire Core type detected as 52xx.";
}

// The debugger's numbered target-error messages this layer shows.
namespace message {
inline constexpr int not_ready = 24;     // "Not ready response from chip - try a RESET."
inline constexpr int illegal = 27;       // "Illegal command error from CPU - try a RESET."
inline constexpr int retrying = 31;      // "Debugger retrying force to background mode."
} // namespace message

// One escape command: 7, the sub-code, the operands (high bytes first).
class EscapeCommand {
public:
    explicit EscapeCommand(std::uint8_t sub) : bytes_{7, sub} {}
    EscapeCommand& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    EscapeCommand& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
    EscapeCommand& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v));
    }
    EscapeCommand& data(std::span<const std::uint8_t> d) {
        bytes_.insert(bytes_.end(), d.begin(), d.end());
        return *this;
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace varnok::coldfire::v234
