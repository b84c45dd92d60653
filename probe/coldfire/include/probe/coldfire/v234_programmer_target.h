/*
 * Adapts the flash-routine runner's interface to one set of V2/V3/V4 parts. Most calls are
 * forwarded unchanged: memory and control registers go to the access part, halt tests and stopping
 * to run control, the register test to the connection. The runner keeps no target state of its
 * own, so whatever it does shows in the parts that other code shares.
 */
#pragma once
// The flash-routine runner (CfProgrammerTarget) over the ColdFire V2/V3/V4 parts.
#include <cstdint>

#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/v234_access.h"
#include "probe/coldfire/v234_connection.h"
#include "probe/coldfire/v234_core.h"
#include "probe/coldfire/v234_cpu_model.h"
#include "probe/coldfire/v234_packets.h"
#include "probe/coldfire/v234_run_control.h"

namespace varnok::coldfire {

// The parts the runner works through.
struct Cfv234RunnerParts {
    // References only: the parts belong to the caller and must outlive the runner. Cfv234Parts
    // ensures this by declaring its runner last, so it is built after the six parts and destroyed
    // before them.
    Cfv234Packets& packets;
    Cfv234Access& access;
    Cfv234CpuModel& model;
    Cfv234RunControl& run;
    Cfv234Connection& connection;
    Cfv234Core& core;
};

class Cfv234ProgrammerTarget final : public CfTableProgrammerTarget {
public:
    // Copies the struct of references, not the parts, so a temporary struct may be passed.
    explicit Cfv234ProgrammerTarget(const Cfv234RunnerParts& parts) : p_(parts) {}

    CfFamily family() const override { return CfFamily::v234; }
    HiresTimer& timer() override { return p_.packets.timer(); }
    std::uint8_t read_byte(std::uint32_t a) override { return p_.access.cfz_read_data_byte(a); }
    std::uint16_t read_word(std::uint32_t a) override { return p_.access.cfz_read_data_word(a); }
    std::uint32_t read_long(std::uint32_t a) override { return p_.access.cfz_read_data_long(a); }
    void write_byte(std::uint32_t a, std::uint8_t v) override { p_.access.cfz_write_data_byte(a, v); }
    void write_word(std::uint32_t a, std::uint16_t v, bool next) override;
    void write_long(std::uint32_t a, std::uint32_t v, bool next) override;
    void write_block(std::uint32_t a, std::span<const std::uint8_t> bytes) override {
        p_.access.cfz_put_data_byte_block(a, bytes);
    }
    void read_block(std::uint32_t a, std::uint32_t count, unsigned size, std::uint8_t* data, std::uint8_t* errors) override {
        p_.access.cfz_get_data_block(a, count, size, data, errors);
    }
    // The reads return only a value, so failure has to be asked for here, before another access
    // through the same packet part can replace the answer.
    bool access_failed() const override { return p_.packets.last_access_failed(); }
    std::uint32_t get_control(std::uint32_t number) override { return p_.access.cfz_get_control(number); }
    void put_control(std::uint32_t number, std::uint32_t v) override { p_.access.cfz_put_control(number, v); }
    void start_routine(std::uint32_t pc, std::uint32_t a7, std::uint32_t d3, std::uint32_t a3, std::uint32_t a0) override;
    bool halted() override { return p_.run.cfz_freeze_asserted(); }
    bool wait_for_halt() override { return p_.run.cfz_wait_for_freeze(); }
    bool wait_halt_or_key() override;
    bool wait_halt_or_key_delay(std::int32_t ms) override;
    bool stop() override { return p_.run.cfz_go_to_background(); }
    void read_cpu_state() override { p_.model.cfz_get_cpu_things(); }
    bool connect() override;
    bool register_test() override { return p_.connection.cfz_check_registers_access(); }
    bool register_check_enabled() const override { return p_.connection.register_test_enabled(); }
    // Only the escape path asks the cable; on the register path the link always counts as good.
    bool link_good() override { return !p_.packets.escape_path() || p_.packets.cable().link_good(); }
    // Does nothing on the register path, matching link_good.
    void check_link() override {
        if (p_.packets.escape_path())
            p_.packets.cable().cable_check_link();
    }
    std::uint32_t link_failures() override { return p_.packets.cable().failures(); }
    v234::CfCoreType core_type() const override { return p_.run.core_type(); }
    // Every interface hears the connection settings' speed again.
    void before_download() override;

private:
    // Private, yet the base class still reaches it by virtual dispatch to get this layer's
    // operation table.
    TargetOperations& core() override { return p_.core; }

    Cfv234RunnerParts p_;
};

} // namespace varnok::coldfire
