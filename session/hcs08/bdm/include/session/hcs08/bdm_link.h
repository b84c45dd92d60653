#pragma once
// The HCS08 debugger's cable link control over the background-debug layer: what the program
// plugs into the target command set beside the layer's target operation table when it talks
// to a cable (or the simulated cable).
#include <functional>

#include "session/hcs08/link_control.h"
#include "probe/hcs08/hcs08_probe.h"

namespace varnok::hcs08 {

class Hcs08BdmLink final : public Hcs08LinkControl {
public:
    // The command set re-measures the clock after GO and TRACE1 itself (its _STEPSYNC
    // switch), so the layer's own re-measure is switched off here.
    Hcs08BdmLink(bdm::Hcs08Probe& bdm, PortOpener& opener);

    bool open_port(int port_number) override;
    void init_transport() override { bdm_.raw().rearm_transport(); }
    void identify_cable() override { bdm_.cable().detect_interface(); }
    bool set_clock(std::uint32_t resync_argument) override;
    void enable_bdc() override { bdm_.extension().enable_bdc(); }
    bool link_good() override { return bdm_.raw().link_good(); }
    bool target_is_secured() override { return bdm_.extension().target_is_secured(); }
    // Switches the target power off where the settings ask for it, then closes the port
    // through the hook the program gave (the port list's close).
    void close_link() override;
    // The parallel cable's reset line (data register := 14); other links reset through the
    // connect that follows.
    void pulse_reset() override;
    void set_reset_delay(std::uint16_t ms) override { bdm_.extension().set_reset_delay(ms); }

    std::uint8_t target_voltage_reading() override { return bdm_.cable().cable_read_target_voltage(); }
    int cable_version_major() const override { return bdm_.cable().identity().cable_version_major; }
    int cable_version_minor() const override { return bdm_.cable().identity().cable_version_minor; }
    void reset_poll() override { bdm_.cable().cable_poll_reset(); }
    void set_reset_check_enabled(bool on) override { bdm_.cable().set_reset_check_enabled(on); }
    std::uint16_t clock_divider() const override { return bdm_.cable().io_delay_count(); }
    void set_clock_divider(std::uint16_t divider) override;
    bool answers_at_once() const override { return bdm_.raw().answers_at_once(); }

    void send_cable_byte(std::uint8_t b) override { bdm_.raw().bdm_put_byte(b); }
    void send_cable_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override {
        bdm_.raw().bdm_put_last_byte(b, timeout_ms);
    }
    std::uint16_t receive_cable_word() override;
    bool cable_transfer_ok() override;

    bdm::Hcs08Probe& bdm() { return bdm_; }
    void set_close_hook(std::function<void()> hook) { close_hook_ = std::move(hook); }

private:
    bdm::Hcs08Probe& bdm_;
    PortOpener& opener_;
    std::function<void()> close_hook_;
};

}  // namespace varnok::hcs08
