#pragma once
// PC, SR and VBR as both ColdFire layers (V1 and V2/V3/V4) keep them in their CPU model: read
// through the core's control registers into the model, shown in the register display and
// traced; SR and VBR are read back after a write, since the core need not keep every bit.
// Each layer supplies its control-register access, its model and its trace.
#include <array>
#include <cstdint>
#include <string>

#include "probe/coldfire/register_display.h"

namespace varnok::coldfire {

enum class CfModelRegister : std::uint8_t { pc, sr, vbr };

// A layer's CPU model, its register display and its control-register numbers (PC, SR, VBR).
struct CfModelView {
    std::uint32_t& pc;
    std::uint16_t& sr;
    std::uint32_t& vbr;
    CfRegisterDisplay* display;
    std::array<std::uint32_t, 3> numbers;
    // The display takes the PC when it is read alone (else with the other registers).
    bool shows_pc;
};

class CfModelRegisters {
public:
    virtual ~CfModelRegisters() = default;

protected:
    // The register read from the core into the model (shown, traced); its value.
    std::uint32_t model_get(CfModelRegister which);
    // `value` written to the core (traced); SR and VBR then read back into the model.
    void model_put(CfModelRegister which, std::uint32_t value);
    // get_cpu_things: every register read at once into the model and the display, then VBR
    // read once more on its own.
    void model_get_all();

    // ---- the layer's part ----
    virtual CfModelView model_view() = 0;
    virtual std::uint32_t control_get(std::uint32_t number) = 0;
    virtual void control_put(std::uint32_t number, std::uint32_t value) = 0;
    virtual CfAllRegisters control_get_all() = 0;
    virtual void trace_enter(const std::string& text) = 0;
    virtual void trace_line(const std::string& text) = 0;
    virtual void trace_leave() = 0;
};

}  // namespace varnok::coldfire
