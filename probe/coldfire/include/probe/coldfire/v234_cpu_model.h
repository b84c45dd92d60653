#pragma once
// PC, SR and VBR of the ColdFire V2/V3/V4 core as the layer keeps them (the CPU model), read
// and written through the control registers, and all registers read at once (one escape, or
// one access each on the parallel cable).
#include <cstdint>
#include <string>

#include "probe/coldfire/cf_model_registers.h"
#include "probe/coldfire/v234_access.h"
#include "probe/coldfire/v234_packets.h"

namespace varnok::coldfire {

class Cfv234CpuModel final : private CfModelRegisters {
public:
    Cfv234CpuModel(Cfv234Packets& packets, Cfv234Access& access) : p_(packets), access_(access) {}
    Cfv234CpuModel(const Cfv234CpuModel&) = delete;
    Cfv234CpuModel& operator=(const Cfv234CpuModel&) = delete;

    const CfCpuModel& cpu() const { return cpu_; }
    // The value the next cfz_put_... writes.
    void set_pc(std::uint32_t pc) { cpu_.pc = pc; }
    void set_sr(std::uint16_t sr) { cpu_.sr = sr; }
    void set_vbr(std::uint32_t vbr) { cpu_.vbr = vbr; }
    // The model takes what a read of all registers found.
    void follow(const CfAllRegisters& all) { cpu_.follow(all); }

    std::uint16_t cfz_get_ccr();
    void cfz_put_ccr();
    std::uint32_t cfz_get_vbr();
    void cfz_put_vbr();
    std::uint32_t cfz_get_pc();
    void cfz_put_pc();
    CfAllRegisters cfz_read_all_registers();
    void cfz_get_cpu_things();

private:
    // CfModelRegisters: PC, SR (CCR) and VBR by their control-register numbers.
    CfModelView model_view() override;
    std::uint32_t control_get(std::uint32_t number) override { return access_.cfz_get_control(number); }
    void control_put(std::uint32_t number, std::uint32_t value) override { access_.cfz_put_control(number, value); }
    CfAllRegisters control_get_all() override { return cfz_read_all_registers(); }
    void trace_enter(const std::string& text) override { p_.trace_enter(text); }
    void trace_line(const std::string& text) override { p_.trace_line(text); }
    void trace_leave() override { p_.trace_leave(); }

    Cfv234Packets& p_;
    Cfv234Access& access_;
    CfCpuModel cpu_;
};

} // namespace varnok::coldfire
