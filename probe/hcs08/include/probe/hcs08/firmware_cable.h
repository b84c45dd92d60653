#pragma once
// The cable firmware update's view of the HCS08 packet layer: raw commands and replies over
// the open transport, the link counts, the wake byte and identification.
#include <functional>

#include "probe/hcs08/bdm.h"
#include "probe/interface/firmware_update.h"

namespace varnok::hcs08::bdm {

class Hcs08FirmwareCable final : public FirmwareCable {
public:
    // `reply_expected` switches the USB back end's replies off while a high-speed cable
    // restarts (may be empty); `programmer` is the stand-alone programmer's session (may be
    // null).
    explicit Hcs08FirmwareCable(Hcs08Bdm& bdm, std::function<void(bool)> reply_expected = {},
                                SapLink* programmer = nullptr)
        : bdm_(bdm), reply_expected_(std::move(reply_expected)), programmer_(programmer) {}

    void put_byte(std::uint8_t b) override { bdm_.bdm_put_byte(b); }
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override { bdm_.bdm_put_last_byte(b, timeout_ms); }
    std::uint16_t receive_reply() override;
    bool link_failed() const override { return bdm_.link_state.link_good_count == 0; }
    void set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) override;
    void set_wake_data(std::uint8_t data) override { bdm_.identity.cable_wake_data = data; }
    void detect_interface() override { bdm_.detect_interface(); }
    void write_word(std::uint16_t address, std::uint16_t value) override { bdm_.cable_write_word(address, value); }
    bool high_speed() const override { return bdm_.high_speed_cable(); }
    void set_reply_expected(bool on) override {
        if (reply_expected_) reply_expected_(on);
    }
    void process_messages() override;
    SapLink* programmer() override { return programmer_; }

private:
    Hcs08Bdm& bdm_;
    std::function<void(bool)> reply_expected_;
    SapLink* programmer_;
};

}  // namespace varnok::hcs08::bdm
