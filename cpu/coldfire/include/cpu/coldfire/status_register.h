#pragma once
// The ColdFire status register as the CPU window and the register listings show it.
#include <cstdint>
#include <string>

namespace varnok::coldfire {

// The SR as 16 characters, bit 15 first: "TTSM-III---XNZVC", upper case for a set bit, lower
// case for a clear one; the four "-" positions are fixed.
std::string cf_sr_text(std::uint16_t sr);

} // namespace varnok::coldfire
