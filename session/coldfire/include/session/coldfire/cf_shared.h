#pragma once
// What the ColdFire V1 and V2/V3/V4 command sets share, written once: target memory for the
// commands and windows through the read cache, the disassembler's label names, register
// values by name for the variable evaluators, and the SR flag keywords.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/session_state.h"
#include "cpu/coldfire/code_memory.h"
#include "probe/coldfire/cf_read_cache.h"
#include "probe/coldfire/register_display.h"
#include "session/target_commands/debug_info.h"
#include "session/coldfire/command_table.h"
#include "session/target_commands/target_session.h"

namespace varnok::coldfire {

// The port each port switch of the command line selects (LPT1-LPT3, PCI1-PCI6).
struct CfPortSwitch {
    int number;
    int port;
};
inline constexpr CfPortSwitch kCfPortSwitches[] = {
    {target_cmd::kLpt1, 1}, {target_cmd::kLpt2, 2}, {target_cmd::kLpt3, 3}, {cmd::kPci1, 11},
    {cmd::kPci1 + 1, 12},   {cmd::kPci1 + 2, 13},   {cmd::kPci1 + 3, 14},   {cmd::kPci1 + 4, 15},
    {cmd::kPci1 + 5, 16},
};

// Target memory through the family's read cache; reads go straight to the target while it runs.
class CfCachedMemory final : public TargetMemoryAccess {
public:
    CfCachedMemory(CfReadCache& cache, const SessionState& state) : cache_(cache), state_(state) {}
    bool cache_enabled() const override { return cache_.enabled(); }
    void set_cache_enabled(bool on) override { cache_.set_enabled(on); }
    void invalidate_cache() override { cache_.invalidate(); }
    std::uint16_t read_memory_byte(std::uint32_t address) override;
    std::uint16_t read_memory_word(std::uint32_t address) override;
    std::uint32_t read_memory_long(std::uint32_t address) override;
    void write_memory_byte(std::uint32_t address, std::uint8_t value) override { cache_.write_byte(address, value); }
    void write_memory_word(std::uint32_t address, std::uint16_t value) override { cache_.write_word(address, value); }
    void write_memory_long(std::uint32_t address, std::uint32_t value) override { cache_.write_long(address, value); }
    // 1, 2 or 4 bytes, as the variable evaluators ask.
    std::uint32_t read(std::uint32_t address, int bytes);

private:
    void sync_running() { cache_.set_running(state_.target_running); }
    CfReadCache& cache_;
    const SessionState& state_;
};

// The disassembler names addresses by the loaded program's labels. `info` is the session's
// pointer itself, so a debug information set later is used.
class CfLabelNamer final : public AddressNamer {
public:
    explicit CfLabelNamer(TargetDebugInfo* const& info) : info_(info) {}
    std::string_view label_at(std::uint32_t address) const override;

private:
    TargetDebugInfo* const& info_;
    mutable std::string label_;
};

// D0-D7, A0-A7, PC, SR and VBR by name (any case); 0 for another name.
std::uint32_t cf_register_value(const CfAllRegisters& regs, std::string_view name);

// The SR bit a flag keyword (C, V, Z, N, X, I0-I2, S, T0, T1, M) sets; `stack`: S and M change
// the active stack pointer.
struct CfFlagRow {
    int number;
    unsigned bit;
    bool stack;
};
const CfFlagRow* cf_flag_row(int command_number);

}  // namespace varnok::coldfire
