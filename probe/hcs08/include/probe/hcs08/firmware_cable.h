#pragma once
// The cable firmware update's view of the HCS08 packet layer: raw commands and replies over
// the open transport, the link counts, the wake byte and identification.
#include <functional>

#include "probe/hcs08/hcs08_parts.h"
#include "probe/interface/firmware_update.h"

namespace varnok::hcs08::bdm {

class Hcs08FirmwareCable final : public FirmwareCable {
public:
    // `reply_expected` switches the USB back end's replies off while a high-speed cable
    // restarts (may be empty); `programmer` is the stand-alone programmer's session (may be
    // null).
    explicit Hcs08FirmwareCable(Hcs08Parts& parts, std::function<void(bool)> reply_expected = {},
                                SapLink* programmer = nullptr)
        : codec_(parts.codec()), cable_(parts.cable()), reply_expected_(std::move(reply_expected)),
          programmer_(programmer) {}

    void put_byte(std::uint8_t b) override { codec_.bdm_put_byte(b); }
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override { codec_.bdm_put_last_byte(b, timeout_ms); }
    std::uint16_t receive_reply() override;
    bool link_failed() const override { return !codec_.link_good(); }
    void set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) override {
        codec_.set_link_counts(handshake, poll_divider);
    }
    void set_wake_data(std::uint8_t data) override { cable_.set_wake_data(data); }
    void detect_interface() override { cable_.detect_interface(); }
    void write_word(std::uint16_t address, std::uint16_t value) override { cable_.cable_write_word(address, value); }
    bool high_speed() const override { return cable_.high_speed_cable(); }
    void set_reply_expected(bool on) override {
        if (reply_expected_) reply_expected_(on);
    }
    void process_messages() override;
    SapLink* programmer() override { return programmer_; }

private:
    Hcs08PacketCodec& codec_;
    Hcs08Cable& cable_;
    std::function<void(bool)> reply_expected_;
    SapLink* programmer_;
};

}  // namespace varnok::hcs08::bdm
