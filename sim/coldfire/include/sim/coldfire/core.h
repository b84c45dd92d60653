#pragma once
// A ColdFire CPU executing real instructions on the Unicorn engine. RAM and flash arrays are
// host buffers the core reads and executes directly; peripheral space calls back into the
// owner. The owner (a simulated part) decides what a HALT, a fault or a breakpoint means.
//
// Unicorn's m68k model has gaps the core fills in:
//   - reading SR through the API loses the condition codes; the core runs MOVE.W CCR,D0 on a
//     scratch page (one instruction, ended by an exit) and merges the result;
//   - the engine keeps the condition codes lazily and settles them only where a block ends:
//     a run stopped inside a block (by the engine's instruction count or a code hook)
//     resumes with wrong flags. So runs stop only at block starts (the budget) and at engine
//     exits: the addresses breakpoints match, and for a step every address where the
//     instruction after the stepped one can start;
//   - exceptions are reported but never taken; the core builds the ColdFire exception frame,
//     enters supervisor mode and fetches the handler through VBR itself (a fault while doing
//     so halts the core, as a fault-on-fault does);
//   - VBR is not modelled; the core keeps it.
// Execution runs under an instruction budget counted by a block hook, exactly: each block's
// instructions are decoded once. A run ends at the first block start with the budget spent,
// so it may run past the budget by part of a block; instructions() counts what ran.
// A free run (run_free) counts blocks only: the fast pace's way to run, where nobody needs the
// instruction count.
// In a run for a span of the part's time (advance), a delay loop (SUBQ.L #1,Dn and a BNE.S
// back to it, maybe behind one store of a constant through an address register into RAM)
// runs all its iterations but the last in one step, with the registers, memory, condition
// codes and instruction count the iterations leave: the engine takes every store into a page
// it has translated code from as a change of that code, a slow path that made a timing loop
// of stores cost seconds. A run as fast as the host goes (run, run_instructions) executes
// every pass: a host timing the loop by its own clock must see it take time.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct uc_struct;

namespace varnok::sim::coldfire {

// Which instruction set the core executes.
enum class CpuModel : std::uint8_t {
    isa_c,   // ColdFire V1 cores (ISA_C: MVS, MVZ, MOV3Q, SATS, ...)
    v2_isa_a_plus,
    v4_isa_b,
};

// What the core asks its owner for.
class CoreBus {
public:
    virtual ~CoreBus() = default;
    // Peripheral space, 1, 2 or 4 bytes (value in the low bits). False: access error.
    virtual bool io_read(std::uint32_t address, unsigned size, std::uint32_t& value) = 0;
    virtual bool io_write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
    // The CPU wrote to an array mapped with map_array (flash). The array itself is left as it
    // was; the owner decides what the write does (a flash command latch, a NOR command cycle).
    virtual void array_write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
    // A HALT instruction in supervisor mode: true halts the core, false makes it an illegal
    // instruction (what a part whose debug interface is off does).
    virtual bool halt_allowed() = 0;
};

enum class StopReason : std::uint8_t {
    budget,       // the instruction budget ran out
    halted,       // HALT instruction
    breakpoint,   // a PC breakpoint matched before the instruction at the PC
    faulted,      // a fault while taking an exception: the core stopped
};

// Why a part's core is halted (or that it runs).
enum class HaltCause : std::uint8_t {
    running,
    reset,            // held after a reset into background
    debug_request,    // BACKGROUND, a halt request, BKPT asserted
    halt_instruction,
    breakpoint,
    step,
    fault,            // a fault while taking an exception
};

struct CoreRegisters {
    std::array<std::uint32_t, 8> d{};
    std::array<std::uint32_t, 8> a{};
    std::uint32_t pc = 0;
    std::uint16_t sr = 0x2700;
    bool operator==(const CoreRegisters&) const = default;
};

// A PC breakpoint: matches when (pc XOR address) AND NOT mask is 0.
struct PcBreakpoint {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
};

class ColdFireCore {
public:
    ColdFireCore(CpuModel model, CoreBus& bus);
    ~ColdFireCore();
    ColdFireCore(const ColdFireCore&) = delete;
    ColdFireCore& operator=(const ColdFireCore&) = delete;

    // ---- memory (bases and sizes multiples of 4 KB; buffers outlive the core) ----
    void map_ram(std::uint32_t base, std::span<std::uint8_t> host);
    void map_array(std::uint32_t base, std::span<std::uint8_t> host);
    void map_io(std::uint32_t base, std::uint32_t size);
    void unmap(std::uint32_t base, std::uint32_t size);
    // The owner changed code the core may have translated (a debug write, a flash command).
    // Pages the core never ran code from hold no translations: a change there costs nothing
    // (a part that takes exception after exception writes a frame each time). `before`, when
    // the owner knows it, is what the bytes held before the change: code written over and
    // then written back as it was before the next run keeps its translations.
    void code_changed(std::uint32_t address, std::uint32_t size, std::span<const std::uint8_t> before = {});
    // Changed ranges not yet settled: a run drops their translations when it reaches them
    // (or at its start, where the change left too little known), or forgets them once they
    // are written back as they were.
    std::size_t code_changes_pending() const { return dirty_code_.size(); }
    // Changed ranges whose translations a run dropped, since the core was made.
    std::uint64_t code_ranges_dropped() const { return code_ranges_dropped_; }

    // ---- running ----
    // Execute `max_instructions` (rounded up to the end of a block); the core's registers are
    // valid afterwards.
    StopReason run(std::uint64_t max_instructions);
    // One instruction; a breakpoint at the present PC does not stop it.
    StopReason step();
    // Instructions executed, exactly.
    std::uint64_t instructions() const { return instructions_; }
    // Of those, the ones delay loops took in one step (see above).
    std::uint64_t instructions_in_one_step() const { return instructions_in_one_step_; }
    // The same, counting also the part of a run done so far (by whole blocks): from the bus
    // hooks, how far into its budget the core is.
    std::uint64_t instructions_so_far() const;
    // Run for `elapsed` of a part's time at `bus_hz` (the fraction of an instruction carries
    // over to the next call; one call runs at most `max_instructions`): running, or why the
    // core stopped.
    HaltCause advance(std::chrono::nanoseconds elapsed, double bus_hz, double cycles_per_instruction,
                      std::uint64_t max_instructions = 20'000'000);
    // Run `count` instructions whatever the time (the fast pace): running, or why it stopped.
    HaltCause run_instructions(std::uint64_t count);
    // Run `max_blocks` blocks (as the engine cuts them), counting no instructions: the block
    // hook counts blocks only, never decoding what they hold, so the engine goes near its own
    // speed. Running, or why the core stopped. What a free run executes is not in
    // instructions().
    HaltCause run_free(std::uint64_t max_blocks);
    // The blocks free runs executed, in all.
    std::uint64_t free_blocks() const { return free_blocks_; }
    bool running_free() const;
    // How many times a run or a step has entered the engine (its costly part: each entry
    // may translate code again).
    std::uint64_t engine_runs() const { return engine_runs_; }
    // What one step ended with.
    HaltCause step_cause();
    // ColdFire reset: VBR 0, SR 0x2700, A7 from address 0, PC from address 4.
    void reset();
    // Take an exception now (e.g. a fault the owner detected); false: the core faulted.
    // With `entered_sr`: the SR the last entry left, when no code has run since (nothing when
    // unknown); it is read from there instead of from the engine, and updated.
    bool take_exception(unsigned vector, std::uint32_t return_pc, std::optional<std::uint16_t>* entered_sr = nullptr);

    // ---- registers ----
    CoreRegisters registers();
    void set_registers(const CoreRegisters& r);
    std::uint32_t d(unsigned n) const;
    std::uint32_t a(unsigned n) const;
    void set_d(unsigned n, std::uint32_t v);
    void set_a(unsigned n, std::uint32_t v);
    std::uint32_t pc() const;
    void set_pc(std::uint32_t v);
    std::uint16_t sr();
    void set_sr(std::uint16_t v);
    std::uint32_t vbr() const { return vbr_; }
    void set_vbr(std::uint32_t v) { vbr_ = v; }

    // ---- breakpoints ----
    void set_breakpoints(std::vector<PcBreakpoint> breakpoints);
    const std::vector<PcBreakpoint>& breakpoints() const { return breakpoints_; }

    // Read or write memory mapped as RAM or array (not peripheral space); false when unmapped.
    bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) const;
    bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes);

    // For the hooks.
    struct Hooks;

private:
    StopReason execute(std::uint64_t max_instructions, bool stepping);
    StopReason execute_free(std::uint64_t max_blocks);
    // A free run's further passes through an exception that its own handler at `at` raises
    // again at once (the engine's pass stopped at `left`); nothing: the run goes on in the
    // engine.
    std::optional<StopReason> repeat_exception(unsigned vector, std::uint32_t at, std::uint32_t left,
                                               std::optional<std::uint16_t>& entered_sr);
    // A free run's further passes through an exception whose handler at `at` the engine
    // cannot even fetch (it ran no block there); nothing: the run goes on in the engine.
    std::optional<StopReason> repeat_unfetchable(unsigned vector, std::uint32_t at,
                                                 std::optional<std::uint16_t>& entered_sr);
    HaltCause cause_of(StopReason reason);
    bool return_from_exception();
    std::uint64_t skip_delay_loop(std::uint64_t budget);
    // SR with X N Z V C left 0: straight from the engine, without the engine run (and the
    // translation it makes) that reading the condition codes costs.
    std::uint16_t sr_without_flags() const;
    void apply_breakpoints();
    bool breakpoint_at(std::uint32_t address) const;
    // The engine's exits: the breakpoints', one no code reaches, and a step's when stepping.
    void set_exits(std::optional<std::uint32_t> step_from);
    // Forgets the changed ranges written back as they were and drops the translations of the
    // others; with `wait`, ranges whose old bytes are known keep theirs and are watched
    // (waiting_code_) until a block of the run reaches one.
    void flush_code(bool wait);
    [[gnu::noinline]] bool reaches_waiting_code(std::uint64_t address, std::uint32_t size) const;
    void remove_translations(std::uint64_t lo, std::uint64_t hi);
    bool settle_exception(std::uint32_t& pending_vector);
    std::uint32_t instructions_between(std::uint32_t from, std::uint32_t to);
    std::uint32_t block_instructions(std::uint32_t address, std::uint32_t size);

    uc_struct* uc_ = nullptr;
    CoreBus& bus_;
    std::uint32_t vbr_ = 0;
    std::uint64_t instructions_ = 0;
    std::uint64_t engine_runs_ = 0;
    std::uint64_t instructions_in_one_step_ = 0;
    std::uint64_t free_blocks_ = 0;
    bool timed_run_ = false;  // advance() is running the core
    double instruction_fraction_ = 0.0;
    std::vector<PcBreakpoint> breakpoints_;
    std::vector<std::size_t> breakpoint_hooks_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> breakpoint_ranges_;
    std::vector<std::uint64_t> breakpoint_exits_; // sorted
    std::vector<std::uint64_t> exits_;            // sorted, as the engine has them
    struct BlockCount {
        std::uint32_t address = 0;
        std::uint32_t size = 0; // 0: empty
        std::uint32_t count = 0;
    };
    std::array<BlockCount, 4096> block_counts_{};
    // One bit per 4 KB page that the core has run a block from (and so may have translated).
    std::vector<std::uint64_t> code_pages_ = std::vector<std::uint64_t>((std::uint64_t{1} << 20) / 64);
    void note_code(std::uint64_t address, std::uint32_t size);
    bool holds_code(std::uint64_t lo, std::uint64_t hi) const;
    bool block_counts_used_ = false; // something to clear when code changes
    bool breakpoints_dirty_ = false;
    std::uint64_t map_changes_ = 0; // the memory map's changes (what the engine can fetch)
    // Code changed since the last run: [lo, hi), and the bytes the range held at the run's end
    // (what its translations were made from) where every change to it said so.
    struct DirtyCode {
        std::uint64_t lo = 0, hi = 0;
        std::optional<std::vector<std::uint8_t>> before;
        // The bytes found changed, [lo, hi), at a run's start, while nothing wrote to the range since.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> differs;
    };
    std::vector<DirtyCode> dirty_code_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> waiting_code_; // [lo, hi) the run watches
    std::vector<std::uint8_t> code_now_; // what a changed range holds now (kept: runs are many)
    std::uint64_t code_ranges_dropped_ = 0;
    // The memory mapped from host bytes: map_ram's and map_array's.
    struct HostRegion {
        std::uint32_t base;
        std::span<std::uint8_t> host;
        bool ram;
    };
    std::vector<HostRegion> host_regions_;
    std::unique_ptr<Hooks> hooks_;
};

} // namespace varnok::sim::coldfire
