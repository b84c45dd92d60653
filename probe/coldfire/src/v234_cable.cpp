// The ColdFire V2/V3/V4 layer's interfaces: the shift speeds, the port registers the USB
// cable and the programmers emulate, identification, and the connection with its dialog.
#include "probe/coldfire/v234_target.h"

namespace varnok::coldfire {

using namespace v234;

// ---- speeds ------------------------------------------------------------------------------

void Cfv234Target::set_interface_speed(InterfaceKind kind, std::uint16_t value) {
    speed_of(speeds, kind) = value;
    // Only the interface that is open hears of it (the parallel cables' speed stays here).
    if (kind == kind_->link && cable_.kind().link == kind)
        cable_set_shift_speed(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint16_t Cfv234Target::get_interface_speed(InterfaceKind kind) const { return speed_of(speeds, kind); }

void Cfv234Target::cable_set_shift_speed(std::uint8_t value) {
    // The USB cable takes escape 7, 10; a programmer takes its setting the same way, as the
    // escape its command 8 carries.
    if (!cable_.attached())
        return;
    const std::uint8_t command[] = {7, escape::speed, value};
    send_escape(command);
    escape_lost();
}

// ---- the emulated port registers ---------------------------------------------------------

std::uint8_t Cfv234Target::cable_emulated_port_in(std::uint16_t address) {
    if (address <= 64)
        return 0xFF;
    if (address == data_address())
        return cable_data_.read();
    if (address == control_address())
        return cable_control_.read();
    if (address != status_address())
        return 0xFF;
    const std::uint8_t command[] = {7, escape::status_register};
    send_escape(command);
    const auto status = static_cast<std::uint8_t>(cable_.cable_receive_word());
    return escape_lost() ? 0 : status;
}

void Cfv234Target::cable_emulated_port_out(std::uint16_t address, std::uint8_t value) {
    if (address <= 64)
        return;
    if (address == control_address()) {
        cable_control_.set(value); // the cable has no control lines: kept, not sent
    } else if (address == data_address()) {
        cable_data_.set(value);
        const std::uint8_t command[] = {7, escape::data_register, value};
        send_escape(command);
        escape_lost();
    }
}

// ---- identification ----------------------------------------------------------------------

void Cfv234Target::cfz_detect_interface() { cable_.cable_detect_interface(); }

void Cfv234Target::cable_link_reset() {
    cable_.cable_reset_link_state();
    bdm.io_delay_count = 0;
    cable_data_ = {};
    cable_control_ = {};
}

// ---- connection --------------------------------------------------------------------------

bool Cfv234Target::cfz_check_registers_access() {
    if (!register_test_enabled)
        return true;
    const std::uint32_t kept = cfz_get_add_reg(0);
    cfz_put_add_reg(0, 0x12345678);
    const std::uint32_t back = cfz_get_add_reg(0);
    const bool failed = bdm.last_access_failed;
    cfz_put_add_reg(0, kept);
    return !failed && back == 0x12345678;
}

bool Cfv234Target::cfz_connect_port() {
    if (escape_path()) {
        cfz_detect_interface();
        if (!cable_.link_good())
            return false;
    }
    set_data_register(port::IDLE);
    // The register test decides (with NOSYNC it passes without touching A0).
    cfz_force_background_mode();
    return cfz_check_registers_access();
}

void Cfv234Target::cfz_connect_loop(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener) {
    connect_loop_running_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{connect_loop_running_};
    reconnect_through_dialog(context, dialog, opener, [this](const CableLink& link) {
        set_link(link);
        set_interface_speed(InterfaceKind::parallel, speeds.setting);
        set_interface_speed(InterfaceKind::programmer, speeds.setting);
        return cfz_connect_port();
    });
}

void Cfv234Target::cfz_connect(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener) {
    if (connect_loop_running_)
        return;
    if (!cfz_connect_port())
        cfz_connect_loop(context, dialog, opener);
}

void Cfv234ReconnectOnLinkDown::link_down(CableLayer& cable) {
    // A link lost again while the dialog is up goes back to that dialog.
    if (!target_ || recovering_ || dialog_.visible())
        throw LinkLost();
    recovering_ = true;
    context_.link_lost();
    struct Recovering {
        bool& flag;
        ~Recovering() { flag = false; }
    } guard{recovering_};
    reconnect_through_dialog(context_, dialog_, opener_, [this, &cable](const CableLink& link) {
        target_->set_link(link);
        if (target_->escape_path()) {
            target_->cfz_detect_interface();
            if (!cable.link_good())
                return false;
        }
        return target_->cfz_force_background_mode();
    });
}

} // namespace varnok::coldfire
