/*
 * Lets the flash programmers load, start and await routines on a V1 part. Memory and
 * control-register access goes straight to the codec and block transfers rather than through the
 * core's table; the core is kept for the base class, which gets it from core(). A run goes from
 * write_block() through start_routine() to one of the halt waits, and read_cpu_state() then
 * fetches the CPU state through run control.
 */
#pragma once
// The flash-routine runner (CfProgrammerTarget) over the ColdFire V1 parts.
#include <cstdint>

#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_blocks.h"
#include "probe/coldfire/cfv1_codec.h"
#include "probe/coldfire/cfv1_connection.h"
#include "probe/coldfire/cfv1_core.h"
#include "probe/coldfire/cfv1_run_control.h"

namespace varnok::coldfire {

class Cfv1ProgrammerTarget final : public CfTableProgrammerTarget {
public:
    // All must outlive the runner.
    Cfv1ProgrammerTarget(Cfv1Codec& codec, Cfv1Blocks& blocks, Cfv1RunControl& run, Cfv1Connection& connection,
                         Cfv1Clock& clock, Cfv1Core& core)
        : codec_(codec), blocks_(blocks), run_(run), connection_(connection), clock_(clock), core_(core) {}

    CfFamily family() const override { return CfFamily::v1; }
    HiresTimer& timer() override { return codec_.cable().timer(); }
    std::uint8_t read_byte(std::uint32_t a) override { return codec_.cfv1_read_data_byte(a); }
    std::uint16_t read_word(std::uint32_t a) override { return codec_.cfv1_read_data_word(a); }
    std::uint32_t read_long(std::uint32_t a) override;
    void write_byte(std::uint32_t a, std::uint8_t v) override { codec_.cfv1_write_data_byte(a, v); }
    void write_word(std::uint32_t a, std::uint16_t v, bool next) override;
    void write_long(std::uint32_t a, std::uint32_t v, bool next) override;
    // Returns nothing, so a caller that needs to know whether the write worked must ask
    // access_failed() afterwards.
    void write_block(std::uint32_t a, std::span<const std::uint8_t> bytes) override {
        blocks_.cfv1_put_data_byte_block(a, bytes);
    }
    // Both buffers are plain pointers without lengths, so the caller must provide room for what
    // count and size ask for.
    void read_block(std::uint32_t a, std::uint32_t count, unsigned size, std::uint8_t* data, std::uint8_t* errors) override;
    // This is the codec's own flag, the one the core's clear_access_failed() resets, so accesses
    // made through the core change the answer here too.
    bool access_failed() const override { return codec_.bus_error(); }
    std::uint32_t get_control(std::uint32_t number) override { return codec_.cfv1_get_control(number); }
    void put_control(std::uint32_t number, std::uint32_t v) override { codec_.cfv1_put_control(number, v); }
    void start_routine(std::uint32_t pc, std::uint32_t a7, std::uint32_t d3, std::uint32_t a3, std::uint32_t a0) override;
    bool halted() override { return run_.cfv1_is_halted(); }
    bool wait_for_halt() override { return run_.cfv1_wait_for_halt(); }
    bool wait_halt_or_key() override { return run_.cfv1_wait_halt_or_key(); }
    bool wait_halt_or_key_delay(std::int32_t ms) override { return run_.cfv1_wait_halt_or_key_delay(ms); }
    bool stop() override;
    void read_cpu_state() override { run_.cfv1_get_cpu_things(); }
    bool connect() override { return connection_.cfv1_force_background(); }
    // Runs the data-register test alone; the A3 address-register test is not part of this result.
    // The method does not look at register_check_enabled(), so honouring that switch is up to the
    // caller.
    bool register_test() override { return connection_.cfv1_test_data_register(); }
    bool register_check_enabled() const override { return connection_.register_check(); }
    bool link_good() override { return codec_.cable().link_good(); }
    void check_link() override { codec_.cable().cable_check_link(); }
    std::uint32_t link_failures() override { return codec_.cable().failures(); }
    bool secured() override { return connection_.cfv1_is_secure(); }
    // Call this after anything that may change the part's security, or the next secured() may
    // answer from the state the connection remembered earlier.
    void security_stale() override { connection_.security_stale(); }
    // The timeout is fixed at kSyncTimeout, so callers cannot choose their own wait as they can
    // with the extension's cfv1_sync_and_set_speed().
    std::int32_t sync_clock() override { return clock_.cfv1_sync_clock(cfv1::kSyncTimeout); }

private:
    // Hands the base class the same Cfv1Core the debugger side uses, so both work on one set of
    // parts and one bus-error flag.
    TargetOperations& core() override { return core_; }

    Cfv1Codec& codec_;
    Cfv1Blocks& blocks_;
    Cfv1RunControl& run_;
    Cfv1Connection& connection_;
    Cfv1Clock& clock_;
    Cfv1Core& core_;
};

} // namespace varnok::coldfire
