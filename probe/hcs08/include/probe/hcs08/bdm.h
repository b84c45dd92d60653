#pragma once
// The HCS08 background-debug packet layer: every background-debug command, cable escape and
// programmer request of the HCS08 programs goes through one Hcs08Bdm. It builds each command
// once over the transport of the open link (parallel handshake, USB packets, programmer
// streams: transport.h), repeats it until its transfer went through (reconnecting through
// the failure policy in between), identifies the cable, measures the target's background
// clock, brings the target into active background and runs it.
//
// Names follow the operations they implement; state is grouped in public structs so that
// the builds and tests can read and set it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "probe/hcs08/bdc_commands.h"
#include "probe/hcs08/policies.h"
#include "probe/hcs08/transport.h"
#include "platform/clock.h"
#include "probe/interface/connection_settings.h"
#include "probe/interface/firmware_update.h"

namespace varnok {
class ProbeHost;
}

namespace varnok::hcs08::bdm {

// The host's copy of the CPU registers the layer reads and writes.
struct BdmRegisters {
    std::uint8_t a = 0;
    std::uint8_t h = 0;
    std::uint8_t x = 0;
    std::uint8_t ccr = 0x68;
    std::uint16_t pc = 0;
    std::uint16_t sp = 0;
    bool operator==(const BdmRegisters&) const = default;
};

struct CableIdentity {
    std::uint8_t cable_version_major = 0;
    std::uint8_t cable_version_minor = 0;
    std::string cable_version_text = "   ";
    bool cable_block_capable = false;
    bool firmware_check_pending = true;
    bool reset_check_enabled = false;
    std::int32_t ncl08_sync_value = 125;
    std::uint8_t cable_wake_data = 0xAA;
};

struct PowerSettings {
    bool use_relays = true;          // USE_VORTRAPRO_RELAYS
    bool power_off_on_exit = false;  // VortraPro_poweroffonexit
    std::uint8_t supply_code = 255;  // VortraPro_currentvoltage
    std::uint32_t power_down_delay_ms = 250;
    std::uint32_t power_up_delay_ms = 250;
};

// The power options the connection settings keep (out-of-range values clamped).
PowerSettings power_settings(const ConnectionSettings& settings);

struct ClockState {
    std::int32_t bdc_frequency = 0;  // Hz; 0 = no valid measurement
    std::uint32_t cable_timer_hz = 0;
    bool sync_ok = false;
    std::uint16_t IO_DELAY_CNT = 0;
    bool use_bus_clock = true;
    std::uint32_t reported_frequency = 1;  // debugger build
    // The cable's wait before each SYNC of a connect, re-measure and background entry (ms).
    std::int32_t sync_ms = 10;
};

struct SecurityState {
    bool target_secured = false;
    bool security_test_pending = true;
    bool ncl08_mode = false;
};

struct RunState {
    bool resync_after_go = true;
    bool target_stopped = false;
    std::uint32_t go_start_us = 0;
    std::uint32_t go_stop_us = 0;
};

// The firmware image check that identification starts (the firmware update decides).
using FirmwareCheckRequest = varnok::FirmwareCheckRequest;

// The bound of a poll wait: the clock's time since the start, and at least a millisecond for
// every poll before this one, so a bound also holds where the polls do not rest (a device
// that answers at once). Where each poll rests (a millisecond, or the rests behind a part that
// runs in wall time) the clock alone decides.
class PollWait {
public:
    // `limit_ms` 0: no bound.
    PollWait(Clock& clock, std::uint32_t limit_ms);
    // Called once per poll, before the rest: the bound has passed.
    bool over();
    // The clock's time since the start.
    std::chrono::nanoseconds waited() const { return clock_.now() - start_; }

private:
    Clock& clock_;
    std::chrono::nanoseconds start_;
    std::uint32_t limit_ms_;
    std::int64_t polls_ = 0;
};

class Hcs08Bdm {
public:
    // The session and policy must outlive the layer.
    Hcs08Bdm(ProbeHost& state, TransferFailurePolicy& policy);
    // Sends what is still batched (the link's devices must still be there).
    ~Hcs08Bdm();
    Hcs08Bdm(const Hcs08Bdm&) = delete;
    Hcs08Bdm& operator=(const Hcs08Bdm&) = delete;

    // ---- configuration ----
    // Talk through `link` from now on. Anything still queued for the old link is dropped:
    // call release_link() before the old port closes or another one opens.
    void set_link(const CableLink& link);
    // Before the port closes or another opens: batched packets go out now. Packets that
    // cannot be sent are reported on the status output and dropped; no recovery runs. True
    // when nothing was lost.
    bool send_queued();
    // The port is about to close: send_queued(), then the layer keeps the link's kind but
    // no device to talk through.
    bool release_link();
    const CableLink& link() const { return link_; }
    InterfaceKind interface_kind() const { return link_.kind().link; }
    // What the open port's class can do.
    const CableKind& cable_kind() const { return link_.kind(); }
    // The transport of the open link.
    Hcs08Transport& transport() const { return *transport_; }
    void set_policy(TransferFailurePolicy& policy) { policy_ = &policy; }
    TransferFailurePolicy& policy() const { return *policy_; }
    // Debugger build when set.
    void set_debugger_hooks(DebuggerHooks* hooks) { hooks_ = hooks; }
    bool debugger_build() const { return hooks_ != nullptr; }
    void set_power_prompt(PowerPrompt* prompt) { power_prompt_ = prompt; }
    PowerPrompt* power_prompt() const { return power_prompt_; }
    // Who decides whether a block transfer goes by block escapes; null: the layer's own rule
    // (block-capable firmware and an unsecured target).
    void set_block_policy(BlockPolicy* policy) { block_policy_ = policy; }
    void set_firmware_check(std::function<void(const FirmwareCheckRequest&)> check) { firmware_check_ = std::move(check); }
    // USB batching: commands without a reply collect into one transfer of at most 254
    // packets or the link's byte limit; anything that needs an answer or a wait sends them.
    void set_batching(bool on) { packets_.set_batching(on); }
    bool batching() const { return packets_.batching(); }
    // A command that keeps failing after this many reconnections ends with TransferFailed.
    void set_max_command_attempts(int n) { max_attempts_ = n; }
    ProbeHost& state() const { return state_; }

    LinkState link_state;
    CableIdentity identity;
    PowerSettings power;
    ClockState clock;
    SecurityState security;
    RunState run;
    BdmRegisters regs;
    TransferStats stats;
    std::uint16_t RESET_DELAY = 0;
    bool connect_dialog_active = false;
    // Identification sends the evaluation-board escape (7, 47) to the boards that need it;
    // the library's build never sends it.
    bool send_eval_board_escape = true;

    // ---- byte transport and packets ----
    void bdm_put_byte(std::uint8_t b);
    void bdm_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms);
    void bdm_send_last_byte(std::uint8_t b) { bdm_put_last_byte(b, kNormalTimeoutMs); }
    void bdm_send_last_byte_long(std::uint8_t b) { bdm_put_last_byte(b, kLongTimeoutMs); }
    void bdm_receive_reply();
    bool bdm_check_transfer();
    void bdm_poll_hook() {}
    // Send batched USB packets now (3500 ms).
    void bdm_flush_packets() { packets_.flush(); }
    // The parallel port's registers (nothing on another link).
    std::uint8_t lpt_read(std::uint16_t address) { return parallel_.read_register(address); }
    void lpt_write(std::uint16_t address, std::uint8_t value) { parallel_.write_register(address, value); }
    // The parallel port's control register (nothing on another link).
    void parallel_control(std::uint8_t value) {
        if (on_parallel() && parallel_.attached())
            parallel_.write_register(static_cast<std::uint16_t>(parallel_.base_address() + 2), value);
    }
    // Re-arm the transport (identification does this).
    void rearm_transport();
    // Every host-side wait between commands: sends batched packets first, then waits.
    void delay_ms(std::uint32_t ms);
    // A wait that only gives a real cable or target time to settle (a purge, a clock switch,
    // power switched): delay_ms, but none at all where the device answers at once.
    void settle_ms(std::uint32_t ms);
    // The device behind the open link answers at once (the simulator in this process).
    bool link_answers_at_once() const { return transport_->answers_at_once(); }
    // Between two polls of a wait for the target: a millisecond of rest for a real cable;
    // none for a device that answers at once, which does its work while it is polled. Where
    // such a device's part runs in wall time the host rests instead of spinning: until most
    // of the `expected` time has passed (a routine run again takes about as long as the last
    // time), then an eighth of the time `waited` so far (20 us to 1 ms), so a short wait's end
    // is seen soon and a long wait sleeps.
    void poll_pause(std::chrono::nanoseconds waited = std::chrono::milliseconds(8),
                    std::chrono::nanoseconds expected = {});

    // ---- cable commands and identification ----
    std::uint16_t cable_read_word(std::uint16_t address);
    void cable_write_word(std::uint16_t address, std::uint16_t value);
    void cable_read_version(std::uint16_t address);
    std::uint8_t cable_read_version_byte();
    void programmer_read_version();
    void programmer_link_init();
    void cable_delay_ms(std::int32_t ms);
    std::uint8_t cable_read_target_voltage();
    void cable_line_low();
    void cable_line_release();
    void cable_clear_reset_flag();
    int cable_check_reset();
    void cable_poll_reset();
    bool cable_set_io_delay();
    void cable_power_on(std::uint8_t supply_code);
    void cable_power_off();
    void target_power_off_at_exit();
    void detect_interface();
    bool high_speed_cable() const;
    bool mini_cable() const;
    std::string cable_device_name() const;
    static std::string interface_class_name(std::uint8_t major);

    // ---- target access ----
    std::uint8_t bdm_read_byte(std::uint16_t address);
    std::uint16_t bdm_read_word(std::uint16_t address);
    std::uint32_t bdm_read_long(std::uint16_t address);
    void bdm_read_word_discard(std::uint16_t address) { bdm_read_word(address); }
    void bdm_write_byte(std::uint16_t address, std::uint8_t value);
    void bdm_write_word(std::uint16_t address, std::uint16_t value);
    void bdm_write_long(std::uint16_t address, std::uint32_t value);
    std::uint32_t target_read_long(std::uint16_t address) { return bdm_read_long(address); }
    void target_write_word(std::uint16_t address, std::uint16_t v) { bdm_write_word(address, v); }
    void target_write_long(std::uint16_t address, std::uint32_t v) { bdm_write_long(address, v); }
    void bdm_read_block(std::uint16_t address, std::span<std::uint8_t> buffer);
    void bdm_write_block(std::uint16_t address, std::span<const std::uint8_t> data);
    void bdm_read_registers();
    void bdm_read_pc_sp();
    // The whole host copy: PC, SP, CCR, A, then H:X.
    void bdm_write_registers();
    void bdm_write_pc_sp();
    // One register of the host copy, one command each.
    void bdm_write_pc();
    void bdm_write_sp();
    void bdm_write_ccr();
    void bdm_write_a();
    void bdm_write_hx();
    std::uint16_t bdm_read_status_word();
    std::uint8_t bdm_read_status();
    void bdm_write_control(std::uint8_t value);
    std::uint16_t bdm_read_bkpt();
    void bdm_write_bkpt(std::uint16_t value);
    bool bdm_status_active();
    bool bdm_wait_active();
    // Poll until active, a key, or `limit_ms` of waiting (0: no limit but the key and the
    // program's end). True when the target became active.
    bool bdm_wait_active_or_key(std::uint32_t limit_ms = 0);
    // Wait for active background (bdm_wait_active_or_key with `limit_ms`); when it does not
    // come, " Canceling ... " and at most ms / 2 further polls.
    void bdm_wait_active_ms(std::uint32_t ms, std::uint32_t limit_ms = 0);
    void bdm_go();
    bool target_is_secured();
    std::uint16_t target_hx_value() const { return static_cast<std::uint16_t>(regs.h << 8 | regs.x); }

    // ---- clock, background entry, trim ----
    std::int32_t measure_bdc_clock(std::int32_t ms);
    std::int32_t measure_bdc_clock_retry(std::int32_t ms);
    std::uint16_t bdc_divider_for_frequency(std::int32_t f) const;
    std::uint32_t divider_base() const { return high_speed_cable() ? 120000000u : 100000000u; }
    void bdm_set_clock(std::int32_t ms);
    bool bdm_enable_bdc();
    bool bdm_enter_background();
    bool trim_search_8bit(std::uint16_t trim_address, std::int32_t target_hz, std::uint8_t& trim);
    bool trim_search_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t ftrim_mask,
                          std::int32_t target_hz, std::uint16_t& trim);

    // ---- connection ----
    bool target_answers();
    bool cable_self_test();
    bool reset_with_power_cycle();
    bool init_interface_after_open();
    bool debugger_connect_target();
    // The connect the recovery runs: the debugger's or the programmers'.
    bool connect_after_reconnect() { return debugger_build() ? debugger_connect_target() : init_interface_after_open(); }
    bool ensure_active_background();
    void connect_target(ConnectionDialogRunner& dialog, PortOpener& opener);
    void programmer_connect_dialog_loop(ConnectionDialogRunner& dialog, PortOpener& opener);

    // ---- debugger run control ----
    bool bdm_target_halted();
    void bdm_go_and_time();
    void bdm_trace_one();
    void wait_for_halt(std::uint32_t limit_ms = 0);
    void wait_for_halt_or_key(std::uint32_t limit_ms = 0);
    // One poll step of the terminal window's wait: true when the target has stopped.
    bool terminal_wait_halt();
    void write_byte_while_running();
    void bdm_write_byte_resync(std::uint16_t address, std::uint8_t value);
    static bool clock_register_address(std::uint16_t address);

private:
    // How long the last routine run took to come back to background (the next one's likely time).
    std::chrono::nanoseconds last_routine_wait_{};
    // Repeat one command until its transfer check passes.
    template <class F>
    void repeat(F&& command);
    void one_command(std::span<const std::uint8_t> bytes, std::uint32_t timeout_ms);

    bool on_parallel() const { return transport_ == &parallel_; }
    void block_write_chunk(std::uint16_t start, std::span<const std::uint8_t> chunk);
    void block_read_chunk(std::uint16_t start, std::span<std::uint8_t> out);
    BlockChunk chunk_sizes() const;
    // The parallel cable's block transfers use H:X on the target: kept before, put back after.
    std::uint16_t block_keep_hx();
    void block_restore_hx(std::uint16_t hx);
    void send_write_hx(std::uint16_t hx);  // one WRITE_HX command, not repeated on its own
    // The steps both connects share: before the reset, and once in background after it.
    void begin_connect();
    bool finish_connect();
    void report_frequency(std::int32_t result);
    void run_recovery();
    bool in_recovery_ = false;

    ProbeHost& state_;
    TransferFailurePolicy* policy_;
    DebuggerHooks* hooks_ = nullptr;
    PowerPrompt* power_prompt_ = nullptr;
    BlockPolicy* block_policy_ = nullptr;
    std::function<void(const FirmwareCheckRequest&)> firmware_check_;
    CableLink link_;
    int max_attempts_ = 16;

    // Identification's way to the cable: this layer's own commands over whatever link is open
    // (the parallel handshake too), repeated through its recovery.
    class IdentificationChannel final : public CableCommandChannel {
    public:
        explicit IdentificationChannel(Hcs08Bdm& bdm) : bdm_(bdm) {}
        void put_byte(std::uint8_t b) override { bdm_.bdm_put_byte(b); }
        void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override { bdm_.bdm_put_last_byte(b, timeout_ms); }
        std::uint16_t receive_word() override;
        bool link_good() const override { return bdm_.link_state.link_good_count != 0; }
        void repeat(const std::function<void()>& command) override { bdm_.repeat(command); }

    private:
        Hcs08Bdm& bdm_;
    };
    CableIdentification identification();

    // The parallel handshake, and the cable packet link for USB cables and programmers; the
    // one of the open link carries the commands.
    ParallelTransport parallel_{TransportShared{link_state, stats, state_}};
    CablePacketLink packets_;
    PacketTransport packet_transport_{TransportShared{link_state, stats, state_}, packets_};
    Hcs08Transport* transport_ = &parallel_;
    IdentificationChannel identification_channel_{*this};
};

template <class F>
void Hcs08Bdm::repeat(F&& command) {
    repeat_until_transferred(max_attempts_, command, [this] { return bdm_check_transfer(); }, [] {
        throw TransferFailed("Lost contact with the target: a command kept failing after reconnection.", 45);
    });
}

} // namespace varnok::hcs08::bdm
