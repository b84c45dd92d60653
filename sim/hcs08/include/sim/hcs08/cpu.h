#pragma once
// The HCS08 CPU: registers, one-instruction and budgeted execution, interrupts.
//
// The core knows nothing about the BDC or the derivative: it stops and reports an event for
// BGND, STOP, WAIT, illegal opcodes and fetches from unimplemented memory, and the owner
// (Hcs08Target) decides what each means.
#include <cstdint>

#include "sim/hcs08/bus.h"

namespace varnok::sim::hcs08 {

namespace ccr {
inline constexpr std::uint8_t V = 0x80;
inline constexpr std::uint8_t H = 0x10;
inline constexpr std::uint8_t I = 0x08;
inline constexpr std::uint8_t N = 0x04;
inline constexpr std::uint8_t Z = 0x02;
inline constexpr std::uint8_t C = 0x01;
inline constexpr std::uint8_t kOnes = 0x60; // bits 6 and 5 always read as 1
} // namespace ccr

struct Registers {
    std::uint8_t a = 0;
    std::uint8_t h = 0;
    std::uint8_t x = 0;
    std::uint8_t ccr = 0x68;
    std::uint16_t sp = 0x00FF;
    std::uint16_t pc = 0;

    std::uint16_t hx() const { return static_cast<std::uint16_t>(h << 8 | x); }
    void set_hx(std::uint16_t v) {
        h = static_cast<std::uint8_t>(v >> 8);
        x = static_cast<std::uint8_t>(v);
    }
    bool operator==(const Registers&) const = default;
};

enum class CpuEvent : std::uint8_t {
    None,           // the cycle budget ran out
    Background,     // BGND executed; PC is past it
    Breakpoint,     // the debug hooks asked to stop before the instruction at PC
    Stop,           // in stop mode (entered now or earlier), waiting for an interrupt or reset
    Wait,           // in wait mode, waiting for an interrupt
    IllegalOpcode,  // PC is at the offending opcode
    IllegalAddress, // an opcode fetch from unimplemented memory; PC is that address
};

enum class PowerState : std::uint8_t { Run, Wait, Stop };

// Optional observer for breakpoints and change-of-flow tracing. When none is installed the
// core runs a loop with no per-instruction checks.
class CpuDebugHooks {
public:
    virtual ~CpuDebugHooks() = default;
    // Called before each instruction; true stops execution there (CpuEvent::Breakpoint).
    virtual bool break_before(std::uint16_t pc) = 0;
    // A taken branch, jump, call, return or interrupt: `from` is the address of the instruction
    // (or of the interrupted instruction), `to` the new PC.
    virtual void change_of_flow(std::uint16_t from, std::uint16_t to) = 0;
};

struct RunResult {
    std::uint64_t cycles = 0; // bus cycles consumed
    CpuEvent event = CpuEvent::None;
};

class Cpu {
public:
    explicit Cpu(Bus& bus) : bus_(bus) {}

    Registers& regs() { return regs_; }
    const Registers& regs() const { return regs_; }
    PowerState power_state() const { return power_; }
    void set_power_state(PowerState s) { power_ = s; }

    // Reset as the hardware does: SP = 0x00FF, I set, H = 0, PC from the reset vector.
    void reset();

    // Execute instructions until at least `budget` cycles have passed or an event occurs.
    // A budget of 0 executes nothing.
    RunResult run(std::uint64_t budget);
    // Exactly one instruction (or interrupt entry). In wait/stop mode nothing executes.
    RunResult step();

    // Interrupt lines: vector number n (0 = reset, 1 = SWI, 2.. = devices) fetches its vector
    // from 0xFFFE - 2n; the lowest pending number wins.
    void set_interrupt(unsigned vector_number, bool pending);
    bool interrupt_pending() const { return irq_lines_ != 0; }
    // Level of the external IRQ pin as seen by BIL and BIH (true = low).
    void set_irq_pin_low(bool low) { irq_pin_low_ = low; }

    void set_debug_hooks(CpuDebugHooks* hooks) { hooks_ = hooks; }
    bool has_debug_hooks() const { return hooks_ != nullptr; }
    // The next instruction runs without consulting break_before (resuming from a breakpoint).
    void skip_break_once() { skip_break_ = true; }

    std::uint64_t total_cycles() const { return total_cycles_; }

    // Everything besides memory that decides what the core does next: two equal states over
    // the same memory run the same instructions.
    struct CoreState {
        Registers regs;
        PowerState power = PowerState::Run;
        std::uint32_t irq_lines = 0;
        bool irq_pin_low = false;
        bool irq_inhibit = false;
        bool operator==(const CoreState&) const = default;
    };
    CoreState core_state() const { return {regs_, power_, irq_lines_, irq_pin_low_, irq_inhibit_}; }
    // Cycles of turns of a loop that its owner knows would leave everything as it is: they
    // count as run without being executed.
    void pass_idle_cycles(std::uint64_t cycles) { total_cycles_ += cycles; }

private:
    template <bool Debug>
    RunResult run_impl(std::uint64_t budget, bool single);

    Bus& bus_;
    Registers regs_;
    PowerState power_ = PowerState::Run;
    std::uint32_t irq_lines_ = 0;
    bool irq_pin_low_ = false;
    bool irq_inhibit_ = false; // one instruction after I is cleared runs before interrupts
    bool skip_break_ = false;
    CpuDebugHooks* hooks_ = nullptr;
    std::uint64_t total_cycles_ = 0;
};

} // namespace varnok::sim::hcs08
