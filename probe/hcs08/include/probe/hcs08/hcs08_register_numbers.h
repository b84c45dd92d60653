#pragma once
// How the HCS08 core numbers its registers and its debug registers in the target operation
// table (probe/interface/debug_target.h): what the layers above use, and what a stand-in for
// the core in their tests implements, without the background-debug layer behind them.

namespace varnok::hcs08 {

namespace hcs08_register {
inline constexpr unsigned kA = 0;
inline constexpr unsigned kHx = 1;
inline constexpr unsigned kSp = 2;
inline constexpr unsigned kPc = 3;
inline constexpr unsigned kCcr = 4;
inline constexpr unsigned kCount = 5;
}  // namespace hcs08_register

// The background debug controller's status/control register and its breakpoint register.
namespace hcs08_debug_register {
inline constexpr unsigned kBdcscr = 0;
inline constexpr unsigned kBkpt = 1;
}  // namespace hcs08_debug_register

// Bits of the status/control register (BDCSCR).
namespace bdcscr {
inline constexpr unsigned char ENBDM = 0x80;
inline constexpr unsigned char BDMACT = 0x40;
inline constexpr unsigned char BKPTEN = 0x20;
inline constexpr unsigned char FTS = 0x10;
inline constexpr unsigned char CLKSW = 0x08;
}  // namespace bdcscr

}  // namespace varnok::hcs08
