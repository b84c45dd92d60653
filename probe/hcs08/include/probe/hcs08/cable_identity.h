#pragma once
// Cable identity and firmware of the HCS08 layer: the cable's own commands (its memory words,
// version, target voltage, reset flag, background line, power relays, the shift-clock divider
// and the SYNC delay), the identification of the interface on the open link with the firmware
// check it starts, and the power and NCL08 settings of the build. It sends through the packet
// codec.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "probe/hcs08/hcs08_cable_control.h"
#include "probe/hcs08/packet_codec.h"

namespace varnok::hcs08::bdm {

class Hcs08Cable final : public Hcs08CableControl {
public:
    // Both must outlive the part.
    Hcs08Cable(Hcs08PacketCodec& codec, const Hcs08BuildHooks& hooks);
    Hcs08Cable(const Hcs08Cable&) = delete;
    Hcs08Cable& operator=(const Hcs08Cable&) = delete;

    // ---- identity ----
    void detect_interface() override;
    const CableIdentity& identity() const override { return identity_; }
    bool high_speed_cable() const override { return codec_.transport().high_speed(); }
    bool mini_cable() const override { return codec_.transport().mini(); }
    std::string cable_device_name() const override { return codec_.transport().device_name(); }
    static std::string interface_class_name(std::uint8_t major);
    void set_firmware_check(std::function<void(const FirmwareCheckRequest&)> check) override {
        firmware_check_ = std::move(check);
    }
    void set_eval_board_escape(bool on) override { send_eval_board_escape_ = on; }
    // What an identification found, set directly (a cable whose firmware the caller knows).
    void set_identity(const CableIdentity& identity) { identity_ = identity; }
    // The byte the data register holds when the parallel cable's wake sequence ends.
    void set_wake_data(std::uint8_t data) { identity_.cable_wake_data = data; }
    bool block_capable() const { return identity_.cable_block_capable; }
    // The connect's identification went unanswered just now: the connection dialog that
    // follows takes that as its own look at the cable instead of waiting for it once more.
    void set_unanswered_at_connect(bool on) { unanswered_at_connect_ = on; }
    // Whether it did, cleared by asking: a later look asks the cable itself.
    bool take_unanswered_at_connect() { return std::exchange(unanswered_at_connect_, false); }

    // ---- cable memory and version ----
    std::uint16_t cable_read_word(std::uint16_t address);
    void cable_write_word(std::uint16_t address, std::uint16_t value);
    void cable_read_version(std::uint16_t address);
    std::uint8_t cable_read_version_byte();
    void programmer_read_version();
    void programmer_link_init();

    // ---- the cable's own commands ----
    // The cable waits `ms` and then measures a SYNC pulse (the reply words follow).
    void cable_delay_ms(std::int32_t ms);
    std::uint8_t cable_read_target_voltage() override;
    void cable_line_low() override;
    void cable_line_release() override;
    void cable_clear_reset_flag();
    int cable_check_reset() override;
    void cable_poll_reset() override;
    void set_reset_check_enabled(bool on) override { identity_.reset_check_enabled = on; }

    // ---- power ----
    const PowerSettings& power() const override { return power_; }
    void set_power(const PowerSettings& power) override { power_ = power; }
    void cable_power_on(std::uint8_t supply_code) override;
    void cable_power_off() override;
    void target_power_off_at_exit() override;

    // ---- the shift-clock divider ----
    std::uint16_t io_delay_count() const override { return io_delay_count_; }
    void set_io_delay_count(std::uint16_t count) override { io_delay_count_ = count; }
    bool cable_set_io_delay() override;
    // The cable clock the divider divides.
    std::uint32_t divider_base() const { return high_speed_cable() ? 120000000u : 100000000u; }

    // ---- NCL08 ----
    void set_ncl08_mode(bool on) override { ncl08_mode_ = on; }
    bool ncl08_mode() const { return ncl08_mode_; }
    void set_ncl08_sync_value(std::int32_t value) override { identity_.ncl08_sync_value = value; }

private:
    // Identification's way to the cable: the codec's commands over whatever link is open
    // (the parallel handshake too), repeated through its recovery.
    class IdentificationChannel final : public CableCommandChannel {
    public:
        explicit IdentificationChannel(Hcs08PacketCodec& codec) : codec_(codec) {}
        void put_byte(std::uint8_t b) override { codec_.bdm_put_byte(b); }
        void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override { codec_.bdm_put_last_byte(b, timeout_ms); }
        std::uint16_t receive_word() override;
        bool link_good() const override { return codec_.link_good(); }
        void repeat(const std::function<void()>& command) override { codec_.repeat(command); }

    private:
        Hcs08PacketCodec& codec_;
    };
    CableIdentification identification();

    Hcs08PacketCodec& codec_;
    const Hcs08BuildHooks& hooks_;
    CableIdentity identity_;
    PowerSettings power_;
    std::uint16_t io_delay_count_ = 0;
    bool ncl08_mode_ = false;
    bool send_eval_board_escape_ = true;
    bool unanswered_at_connect_ = false;
    std::function<void(const FirmwareCheckRequest&)> firmware_check_;
    IdentificationChannel identification_channel_{codec_};
};

} // namespace varnok::hcs08::bdm
