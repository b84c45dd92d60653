#pragma once
// A simulated HCS08 microcontroller: CPU, memory map of a derivative, flash controller,
// clocks, on-chip debug module, background debug controller, reset and power.
//
// Time: the target counts bus cycles. `sync()` brings the target up to the present before
// the host looks at it: at the `realtime` pace it runs the CPU up to the `Clock`'s present
// time at the current bus frequency (so a virtual clock decides how much the target runs);
// at the `fast` pace a running CPU gets one slice of cycles per look, as fast as the core
// executes them, whatever the clock says (a halted part still lets the clock's time pass,
// so flash timing and resets behave alike at both paces). `run_cycles()` runs a given
// number of cycles directly, and `pass_time()` lets the part live through a wait the host
// does not see (a cable's own delay) without anyone sleeping.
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
#include "sim/hcs08/sci.h"
#include "sim/onchip/clock_model.h"
#include "sim/onchip/flash_controller.h"

namespace varnok::sim::hcs08 {

// How simulated time relates to the host's clock while the CPU runs.
enum class Pace : std::uint8_t {
    realtime, // the part runs at its bus clock in wall time
    fast,     // the part runs as fast as the simulated core goes
};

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
    // The serial line's side of the SCI (null: the profile has none).
    Sci* sci() { return profile_.sci_regs ? &sci_ : nullptr; }

    // ---- Power, reset, BKGD line ------------------------------------------------------------
    // Power-on reset. With BKGD held low the part comes up halted in active background.
    // `bkgd_low` holds BKGD low for this reset only; set_bkgd_low() sets the line for good.
    void power_on(bool bkgd_low = false);
    void power_off();
    bool powered() const { return powered_; }
    // The part is wedged (a runaway that turned the BKGD pin into an output, a stop mode with
    // the BDC off): its background controller answers nothing, SYNC included, and no reset
    // through the pin brings it back. Only switching the power off and on again does.
    void refuse_background_until_power_cycle() { wedged_ = true; }
    bool refusing_background() const { return wedged_; }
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
    // sync() for what the background controller answers without the CPU (the SYNC pulse):
    // at the fast pace a running CPU gets no slice for it, the pulse being no look at what
    // the code did; otherwise the same as sync().
    void sync_controller();
    void run_cycles(std::uint64_t cycles);
    // The part lives through `duration` at its bus clock (running or halted), now.
    void pass_time(std::chrono::nanoseconds duration);
    // A command's `duration` on the background line: a halted part's timers (a flash
    // command) move on by it; a running part keeps to its pace (the wall clock at the
    // realtime pace, which a host polling without rest must not outrun).
    void link_time(std::chrono::nanoseconds duration) {
        if (!powered_ || (bdcscr_ & bdcscr::BDMACT))
            pass_time(duration);
    }
    void set_pace(Pace pace) { pace_ = pace; }
    Pace pace() const { return pace_; }
    // Cycles a running CPU gets per look at the fast pace: large enough that a host polling
    // for a halt costs little beside the core's own work, small enough that a stop the host
    // asks for (BACKGROUND) lands within milliseconds.
    static constexpr std::uint64_t kFastSliceCycles = 1u << 18;
    // A run of at least this many cycles looks, now and then, whether the code spins in a
    // loop that changes nothing (a blank part, a program waiting for an interrupt that never
    // comes): the loop's remaining turns then pass as cycles without being executed, leaving
    // the part exactly as running them would have.
    static constexpr std::uint64_t kIdleProbeCycles = 1u << 14;
    // The longest loop, in instructions, that counts as idle.
    static constexpr unsigned kIdleLoopInstructions = 256;
    // How many cycles the part let pass without executing them, for tests.
    std::uint64_t idle_cycles_skipped() const { return idle_skipped_; }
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
    // How many times the host's GO (or TAGGO) has set the CPU running; TRACE1 is no run.
    unsigned host_runs() const { return host_runs_; }
    // Commands that needed active background but arrived while the CPU ran, and other misuse
    // a host should never commit; tests assert on this list.
    const std::vector<std::string>& protocol_violations() const { return violations_; }

    // Typed wrappers over bdc_command for tests and tools.
    std::uint8_t bdc_read_byte(std::uint16_t address);
    void bdc_write_byte(std::uint16_t address, std::uint8_t value);
    // A run of READ_BYTE or WRITE_BYTE commands from `first` upward (wrapping at $FFFF), as
    // a cable's block escape sends them back to back: the target is brought up to the
    // present once for the run. An unpowered target reads 0xFF and takes nothing.
    void bdc_read_block(std::uint16_t first, std::span<std::uint8_t> out);
    void bdc_write_block(std::uint16_t first, std::span<const std::uint8_t> bytes);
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
    // One probe for an idle loop: at most kIdleLoopInstructions executed (for good) within
    // `budget`; `period` is the loop's cycles when the part came back to where it started
    // with nothing changed, 0 otherwise.
    struct IdleProbe {
        std::uint64_t cycles = 0;
        CpuEvent event = CpuEvent::None;
        std::uint64_t period = 0;
    };
    IdleProbe probe_idle_loop(std::uint64_t budget);
    // RAM and the plain register bytes, which the code changes without a device seeing it.
    void copy_plain_memory(std::vector<std::uint8_t>& out) const;
    // Registers with a model behind them (not plain bytes): the idle probe stays off them,
    // save the reads that change nothing (the debug module, compared whole, aside).
    bool device_register(std::uint16_t address) const;
    bool sci_register(std::uint16_t address) const;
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
    // The code's writes to modelled registers and the flash array, and its reads of the
    // serial interface (whose receive side another thread feeds): an idle loop has none.
    std::uint64_t device_accesses_ = 0;
    std::uint64_t idle_skipped_ = 0;
    std::vector<std::uint8_t> idle_before_, idle_after_;

    FlashController flash_;
    // The flash array as the bus sees it: writes go to the controller.
    struct FlashPort final : IoHandler {
        FlashPort(FlashController& f, std::uint64_t& accesses) : flash(f), device_accesses(accesses) {}
        std::uint8_t io_read(std::uint16_t address) override { return flash.image()[address]; }
        void io_write(std::uint16_t address, std::uint8_t value) override {
            ++device_accesses;
            flash.array_write(address, value);
        }
        FlashController& flash;
        std::uint64_t& device_accesses;
    } flash_port_{flash_, device_accesses_};
    ClockModel clocks_;
    DebugModule dbg_;
    std::vector<std::uint8_t> ram_ = std::vector<std::uint8_t>(0x10000, 0);
    std::vector<std::uint8_t> regs_ = std::vector<std::uint8_t>(0x10000, 0);
    Sci sci_;

    bool powered_ = false;
    bool wedged_ = false;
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

    unsigned host_runs_ = 0;
    std::chrono::nanoseconds last_sync_{0};
    double cycle_fraction_ = 0.0;
    Pace pace_ = Pace::realtime;
};

} // namespace varnok::sim::hcs08
