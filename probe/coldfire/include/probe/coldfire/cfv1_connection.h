#pragma once
// The ColdFire V1 layer's connection: the debug interface enabled on the clock source the
// build asks for, background entry, reset into background, the register tests, a secured part
// (blank check, and the mass erase when the user agrees), the boards that power themselves,
// demonstration boards of other parts refused, the factory trim from flash, the connect the
// builds start with, and the connection dialog loop.
#include <cstdint>

#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_cable_commands.h"
#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_codec.h"
#include "probe/coldfire/cfv1_host.h"
#include "probe/coldfire/cfv1_options.h"
#include "probe/coldfire/cfv1_run_control.h"
#include "probe/flash/flash_controller.h"

namespace varnok::coldfire {

// The parts the connection works through.
struct Cfv1ConnectionParts {
    Cfv1Codec& codec;
    Cfv1Clock& clock;
    Cfv1RunControl& run;
    Cfv1CableCommands& cable_commands;
    const Cfv1Options& options;
    Cfv1Host& host;
};

class Cfv1Connection final : private flash::TargetMemory {
public:
    explicit Cfv1Connection(const Cfv1ConnectionParts& parts) : p_(parts) {}
    Cfv1Connection(const Cfv1Connection&) = delete;
    Cfv1Connection& operator=(const Cfv1Connection&) = delete;

    bool cfv1_enable_bdm();
    bool cfv1_enter_background();
    void cfv1_reset_to_halt();
    bool cfv1_test_target();
    // Bit 0: both patterns read back from A3 with the link good; bits 8-15: the link-check
    // switch as it was.
    std::uint16_t cfv1_test_address_register();
    bool cfv1_test_data_register();
    bool cfv1_connect_sequence();
    bool cfv1_check_demo_board();
    bool cfv1_force_background();
    // After a port was opened: detect the cable; unless the connection dialog is up, connect
    // and test the registers, and when that fails run the dialog loop.
    void cfv1_open_port_and_connect(ConnectionRecovery& recovery);
    // The connection dialog until a port connects and passes the register test (or the
    // user gives up, which ends the session through the recovery).
    void cfv1_connection_dialog_loop(ConnectionRecovery& recovery);

    // ---- security ----
    bool cfv1_is_secure();
    void cfv1_check_secure_and_erase();
    void flash_blank_check();
    // The security is read again before it is next asked for (a flash command ran, a reset).
    void security_stale() { check_pending_ = true; }
    // check_and_fix_if_secure_enable_flag: a secured part may be erased (after the question).
    bool erase_allowed() const { return erase_allowed_; }
    void set_erase_allowed(bool on) { erase_allowed_ = on; }
    // The part has a second flash block to blank-check.
    void set_second_block(bool on) { second_block_ = on; }

    // ---- settings ----
    std::uint32_t reset_delay_ms() const { return reset_delay_ms_; }
    void set_reset_delay_ms(std::uint32_t ms) { reset_delay_ms_ = ms; }
    // The register test of a connection (NOSYNC switches it off).
    bool register_check() const { return register_check_; }
    void set_register_check(bool on) { register_check_ = on; }

private:
    // flash::TargetMemory: the blank check's view of the part.
    std::uint8_t read_byte(std::uint32_t address) override { return p_.codec.cfv1_read_data_byte(address); }
    void write_byte(std::uint32_t address, std::uint8_t value) override { p_.codec.cfv1_write_data_byte(address, value); }
    void flash_command_started() override { check_pending_ = true; }
    void demo_refuse();
    void delay_ms(std::uint32_t ms) { p_.codec.cable().timer().delay_milliseconds(ms); }
    void settle_ms(std::uint32_t ms) { p_.codec.cable().settle_milliseconds(ms); }

    Cfv1ConnectionParts p_;
    bool check_pending_ = true;
    bool secure_ = false;
    bool erase_allowed_ = true;
    bool second_block_ = false;
    std::uint32_t reset_delay_ms_ = 0;
    bool register_check_ = true;
    bool dialog_active_ = false;
};

} // namespace varnok::coldfire
