#pragma once
// A simulated HCS08 microcontroller: CPU, memory map of a derivative, flash controller,
// clocks, on-chip debug module, background debug controller, reset and power.
//
// Time: the target counts bus cycles. `sync()` runs the CPU up to the `Clock`'s present time
// at the current bus frequency (so a virtual clock decides how much the target runs), and
// `run_cycles()` runs a given number of cycles directly.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "sim/hcs08/bdc.h"
#include "sim/hcs08/bus.h"
#include "sim/hcs08/cpu.h"
#include "sim/hcs08/debug_module.h"
#include "sim/hcs08/profile.h"
#include "sim/onchip/clock_model.h"
#include "sim/onchip/flash_controller.h"

namespace varnok::sim::hcs08 {

enum class ResetCause : std::uint8_t { PowerOn, Pin, Cop, IllegalOpcode, IllegalAddress, Bdc, LowVoltage };

enum class BdcOutcome : std::uint8_t {
    Done,       // executed; the reply (if any) is valid
    NotActive,  // needs active background and the target is running: ignored, reply is 0xFF
    Ignored,    // BACKGROUND with ENBDM clear
    NoResponse, // target unpowered: no reply at all
    Unknown,    // not a BDC command byte
    BadLength,  // argument bytes missing or extra
};

class Hcs08Target final : private IoHandler, private CpuDebugHooks {
public:
    Hcs08Target(DerivativeProfile profile, Clock& clock);
    ~Hcs08Target() override;
    Hcs08Target(const Hcs08Target&) = delete;
    Hcs08Target& operator=(const Hcs08Target&) = delete;

    // A target of a built-in profile ("flat60k", "small8k"); nullptr for an unknown name.
    static std::unique_ptr<Hcs08Target> create(std::string_view profile_name, Clock& clock);

    const DerivativeProfile& profile() const { return profile_; }
    Cpu& cpu() { return cpu_; }
    Bus& bus() { return bus_; }
    FlashController& flash() { return flash_; }
    ClockModel& clocks() { return clocks_; }
    DebugModule& debug_module() { return dbg_; }

    // ---- Power, reset, BKGD line ------------------------------------------------------------
    // Power-on reset. With BKGD held low the part comes up halted in active background.
    // `bkgd_low` holds BKGD low for this reset only; set_bkgd_low() sets the line for good.
    void power_on(bool bkgd_low = false);
    void power_off();
    bool powered() const { return powered_; }
    double supply_volts() const { return powered_ ? supply_volts_ : 0.0; }
    void set_supply_volts(double volts) { supply_volts_ = volts; }
    // Level of the BKGD pin as driven from outside (the cable); sampled at every reset.
    void set_bkgd_low(bool low) { bkgd_low_ = low; }
    bool bkgd_low() const { return bkgd_low_; }
    void reset(ResetCause cause);
    ResetCause last_reset_cause() const { return last_reset_; }
    unsigned reset_count() const { return reset_count_; }

    // ---- Time --------------------------------------------------------------------------------
    void sync();
    void run_cycles(std::uint64_t cycles);
    std::uint64_t cycle_count() const { return cycle_count_; }
    double bus_hz() const { return clocks_.bus_hz(); }

    // ---- Background debug controller -------------------------------------------------------
    // Execute one BDC command: `bytes` is the command byte and its arguments. `reply` receives
    // the bytes the target sends back (status first for the _WS forms).
    BdcOutcome bdc_command(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply);
    // Length of the SYNC reply pulse (128 BDC clock cycles); nullopt when the target is unpowered.
    std::optional<std::chrono::nanoseconds> bdc_sync_pulse() const;
    double bdc_clock_hz() const;
    std::uint8_t bdcscr() const;
    std::uint16_t bdc_breakpoint() const { return bdc_bkpt_; }
    bool in_active_background() const { return powered_ && (bdcscr_ & bdcscr::BDMACT); }
    // When the host last started the CPU with GO, while it still runs from there; nothing
    // once it is back in background, reset or unpowered.
    std::optional<std::chrono::nanoseconds> running_since_go() const {
        return powered_ && !(bdcscr_ & bdcscr::BDMACT) ? go_at_ : std::nullopt;
    }
    // Commands that needed active background but arrived while the CPU ran, and other misuse
    // a host should never commit; tests assert on this list.
    const std::vector<std::string>& protocol_violations() const { return violations_; }

    // Typed wrappers over bdc_command for tests and tools.
    std::uint8_t bdc_read_byte(std::uint16_t address);
    void bdc_write_byte(std::uint16_t address, std::uint8_t value);
    void bdc_write_control(std::uint8_t value);
    void bdc_background();
    void bdc_go();
    void bdc_trace1();

    bool secured() const { return flash_.secured(); }

    // ---- Images ------------------------------------------------------------------------------
    // Place bytes straight into RAM and flash (as a production programmer would have left
    // them). Returns the number of bytes that fell on registers or holes and were dropped.
    std::size_t load(std::uint16_t address, std::span<const std::uint8_t> bytes);
    std::uint8_t peek(std::uint16_t address) const { return bus_.peek(address); }

    // ---- Fault injection -------------------------------------------------------------------
    // A reset the debugger did not ask for (pin reset with BKGD released).
    void inject_reset() { reset(ResetCause::Pin); }

private:
    // Register blocks.
    std::uint8_t io_read(std::uint16_t address) override;
    void io_write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t io_peek(std::uint16_t address) override;
    // Debug hooks for the CPU.
    bool break_before(std::uint16_t pc) override;
    void change_of_flow(std::uint16_t from, std::uint16_t to) override;

    void build_memory_map();
    void update_hooks();
    void handle_event(CpuEvent event);
    void enter_background();
    std::uint8_t bdc_memory_read(std::uint16_t address);
    void bdc_memory_write(std::uint16_t address, std::uint8_t value);
    void violation(std::string text);

    DerivativeProfile profile_;
    Clock& clock_;
    Bus bus_;
    Cpu cpu_{bus_};
    std::uint64_t cycle_count_ = 0;
    FlashController flash_;
    // The flash array as the bus sees it: writes go to the controller.
    struct FlashPort final : IoHandler {
        explicit FlashPort(FlashController& f) : flash(f) {}
        std::uint8_t io_read(std::uint16_t address) override { return flash.image()[address]; }
        void io_write(std::uint16_t address, std::uint8_t value) override { flash.array_write(address, value); }
        FlashController& flash;
    } flash_port_{flash_};
    ClockModel clocks_;
    DebugModule dbg_;
    std::vector<std::uint8_t> ram_ = std::vector<std::uint8_t>(0x10000, 0);
    std::vector<std::uint8_t> regs_ = std::vector<std::uint8_t>(0x10000, 0);

    bool powered_ = false;
    double supply_volts_ = 3.3;
    bool bkgd_low_ = false;
    ResetCause last_reset_ = ResetCause::PowerOn;
    unsigned reset_count_ = 0;
    std::uint8_t srs_ = 0;

    std::uint8_t bdcscr_ = 0;
    std::uint16_t bdc_bkpt_ = 0;
    std::uint16_t last_read_address_ = 0;
    bool bdc_access_ = false;
    std::vector<std::string> violations_;

    std::optional<std::chrono::nanoseconds> go_at_;
    std::chrono::nanoseconds last_sync_{0};
    double cycle_fraction_ = 0.0;
};

} // namespace varnok::sim::hcs08
