#pragma once
// What every ColdFire target layer (V1 and V2/V3/V4 alike) shares about the CPU registers:
// the nineteen values read at once, the SR as flag letters, and the debugger's CPU window
// that is kept up to date while registers are read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/coldfire/status_register.h"

namespace varnok::coldfire {

// Register values shown while they are read (the debugger's CPU window).
class CfRegisterDisplay {
public:
    virtual ~CfRegisterDisplay() = default;
    virtual void data_register(unsigned n, std::uint32_t value) = 0;
    virtual void address_register(unsigned n, std::uint32_t value) = 0;
    virtual void pc(std::uint32_t value) = 0;
    virtual void vbr(std::uint32_t value) = 0;
    virtual void sr_text(std::string_view text) = 0;
};

struct CfAllRegisters {
    std::array<std::uint32_t, 8> d{};
    std::array<std::uint32_t, 8> a{};
    std::uint32_t pc = 0;
    std::uint32_t vbr = 0;
    std::uint16_t sr = 0;
};

// PC, SR and VBR as a core last read or wrote them.
struct CfCpuModel {
    std::uint32_t pc = 0;
    std::uint16_t sr = 0;
    std::uint32_t vbr = 0;
    // Takes them from all registers read at once.
    void follow(const CfAllRegisters& all) {
        pc = all.pc;
        sr = all.sr;
        vbr = all.vbr;
    }
};

} // namespace varnok::coldfire
