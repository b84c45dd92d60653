/*
 * Carries the runner interface on three borrowed parts and keeps no state of its own: arguments
 * are set first, run_routine starts the routine and waits, and the results then come from the
 * register set the access part holds.
 */
#pragma once
// The HCS08 flash-routine runner over the background-debug parts (hcs08_routine_runner.h).
#include <cstdint>

#include "probe/hcs08/bdc_access.h"
#include "probe/hcs08/hcs08_routine_runner.h"
#include "probe/hcs08/packet_codec.h"
#include "probe/hcs08/run_control.h"

namespace varnok::hcs08::bdm {

class Hcs08Routines final : public Hcs08RoutineRunner {
public:
    // All must outlive the part.
    Hcs08Routines(Hcs08PacketCodec& codec, Hcs08BdcAccess& bdc, Hcs08RunControl& run)
        : codec_(codec), bdc_(bdc), run_(run) {}

    void set_routine_a(std::uint8_t a) override;
    void set_routine_hx(std::uint16_t hx) override;
    bool run_routine(std::uint32_t pc, bool all_registers, RoutineWait wait, std::uint32_t limit_ms) override;
    // No copy is kept per run, so take both results before anything else changes the access part's
    // registers.
    std::uint16_t result_hx() const override { return bdc_.registers().hx(); }
    std::uint8_t result_a() const override { return bdc_.registers().a; }

private:
    Hcs08PacketCodec& codec_;
    Hcs08BdcAccess& bdc_;
    Hcs08RunControl& run_;
};

} // namespace varnok::hcs08::bdm
