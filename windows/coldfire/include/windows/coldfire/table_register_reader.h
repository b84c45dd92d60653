#pragma once
// The CPU window's register reads over the target operation table: every ColdFire core (V1,
// V2/V3/V4) gives the window its registers the same way, by the table's numbers.
#include "windows/coldfire/cpu_window.h"
#include "probe/interface/debug_target.h"

namespace varnok::coldfire {

class TableRegisterReader final : public CfRegisterReader {
public:
    explicit TableRegisterReader(TargetOperations& target) : target_(target) {}
    std::optional<CfCpuRegisters> read_all_registers() override;
    // One register by the window's tag (D0-D7, A0-A7, PC, VB); none for other tags.
    std::optional<std::uint32_t> read_register(int tag) override;

private:
    TargetOperations& target_;
};

}  // namespace varnok::coldfire
