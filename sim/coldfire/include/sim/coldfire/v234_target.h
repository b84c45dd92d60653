#pragma once
// A simulated ColdFire V2, V3 or V4 board behind the 17-bit background debug interface: the
// CPU (on the Unicorn engine), SDRAM, on-chip SRAM placed by RAMBAR, a NOR flash with its
// command cycles, peripheral space placed by MBAR, the debug module (CSR with its hardware
// revision, TDR, PC breakpoints, stepping), the RESET, BKPT, DSACK and FREEZE signals and
// the packet protocol with its pipelined responses.
//
// Packets: each exchange shifts one 16-bit word in (after a control bit) and one status bit
// S and 16 bits out. What a command returns comes out in the packets after its last operand
// word. S = 1 marks a response code: 0x0000 not ready, 0x0001 bus error, 0xFFFF illegal
// command. With nothing to return the interface answers S = 0, 0xFFFF (command complete).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/coldfire/core.h"
#include "sim/coldfire/profile.h"

namespace varnok::sim::coldfire {

// A board's memory: a fixed number of bytes taken from the system whole. Zeroed bytes are the
// zeros the system hands out, never written to clear them: a board's 16 MB of SDRAM costs
// nothing until the part or the host touches a page of it. Erased bytes (all ones, as NOR
// flash leaves the factory) are all written at once, so their pages are taken in one go
// instead of one fault each.
class BoardBytes {
public:
    BoardBytes() = default;
    static BoardBytes zeroed(std::size_t size) { return BoardBytes(size, false); }
    static BoardBytes erased(std::size_t size) { return BoardBytes(size, true); }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t& operator[](std::size_t i) { return bytes_.get()[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_.get()[i]; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }

private:
    BoardBytes(std::size_t size, bool erased);
    struct Unmap {
        std::size_t size;
        void operator()(std::uint8_t* p) const noexcept;
    };
    std::unique_ptr<std::uint8_t, Unmap> bytes_;
    std::size_t size_ = 0;
};

struct PacketResponse {
    bool s = false;
    std::uint16_t data = 0xFFFF;
    bool operator==(const PacketResponse&) const = default;
};

namespace bdm_response {
inline constexpr PacketResponse complete{false, 0xFFFF};
inline constexpr PacketResponse not_ready{true, 0x0000};
inline constexpr PacketResponse bus_error{true, 0x0001};
inline constexpr PacketResponse illegal{true, 0xFFFF};
} // namespace bdm_response

struct V234Faults {
    // The next n result fetches answer "not ready" first (a slow bus cycle).
    unsigned not_ready = 0;
    // Memory accesses never finish: results stay "not ready" until a DSACK ends the cycle with
    // a bus error.
    bool hung_bus = false;
    // The next n commands are answered as illegal.
    unsigned illegal = 0;
    bool never_halts = false; // BKPT, HALT and breakpoints do not stop the core
    // Addresses where every memory access is a bus error.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bus_errors; // first, last
    // Bytes written here read back inverted (RAM that does not hold).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bad_ram;
};

class Cfv234Target final : private CoreBus {
public:
    // Fast pace: each look at the part while it runs lets the core run free (nothing on the
    // board needs its instruction count) for this many blocks, whatever the clock says (a
    // host waiting for a halt gets there in the core's own time).
    static constexpr std::uint64_t kFreeSliceBlocks = 1u << 19;
    static constexpr std::uint64_t kFreeBlockInstructions = 2;
    void set_fast_pace(bool fast) { fast_pace_ = fast; }
    bool fast_pace() const { return fast_pace_; }

    // The part's own time: the instructions it ran at the profile's cycles per instruction and
    // bus clock (a block run free counting as kFreeBlockInstructions, as a short loop's body:
    // free runs count blocks only), plus what the host waited on this clock. At the fast pace
    // the part runs only when the host looks at it, so a wait here costs no host time and
    // every run of a routine measures the same on any machine, however busy.
    class PartClock final : public Clock {
    public:
        explicit PartClock(const Cfv234Target& target) : target_(target) {}
        std::chrono::nanoseconds now() const override;
        void sleep_for(std::chrono::nanoseconds duration) override {
            if (duration.count() > 0) waited_ += duration;
        }

    private:
        const Cfv234Target& target_;
        std::chrono::nanoseconds waited_{0};
    };
    Clock& part_clock() { return part_clock_; }
    Cfv234Target(PartProfile profile, Clock& clock);
    ~Cfv234Target() override;
    Cfv234Target(const Cfv234Target&) = delete;
    Cfv234Target& operator=(const Cfv234Target&) = delete;

    const PartProfile& profile() const { return profile_; }
    ColdFireCore& core() { return core_; }
    V234Faults& faults() { return faults_; }

    // ---- power and signals ----
    void power_on();
    void power_off();
    bool powered() const { return powered_; }
    // RESET held low keeps the core in reset; its release resets the part, which comes up
    // halted when BKPT is asserted then. BKPT asserted while the core runs halts it.
    void set_reset(bool asserted);
    void set_bkpt(bool asserted);
    bool reset_asserted() const { return reset_low_; }
    bool bkpt_asserted() const { return bkpt_low_; }
    // End a pending bus cycle.
    void dsack();
    bool freeze() const { return powered_ && halted(); }
    unsigned reset_count() const { return reset_count_; }

    // ---- time ----
    void sync();

    // ---- debug interface ----
    PacketResponse exchange(std::uint16_t word);
    // What the next exchange answers, before its word is known (a bit-level interface shifts
    // the answer out while the word comes in).
    PacketResponse pending_response() const;
    bool halted() const { return halt_ != HaltCause::running; }
    HaltCause halt_cause() const { return halt_; }
    // How many times the host's GO has set the core running; a single step is no run.
    unsigned host_runs() const { return host_runs_; }
    std::uint32_t csr() const;
    std::uint32_t debug_register(unsigned n) const { return n == 0 ? csr() : dregs_[n & 0x1F]; }
    std::uint32_t mbar() const { return mbar_; }
    std::uint32_t rambar() const { return rambar_; }
    const std::vector<std::string>& violations() const { return violations_; }
    unsigned packets() const { return packets_; }

    // ---- images ----
    std::size_t load(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::optional<std::uint8_t> peek(std::uint32_t address) const;
    std::uint64_t instructions() const { return core_.instructions(); }
    struct NorCounters {
        unsigned programs = 0, sector_erases = 0, chip_erases = 0, ignored = 0;
    };
    const NorCounters& nor_counters() const { return nor_counters_; }

private:
    // CoreBus
    bool io_read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
    bool io_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    void array_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    bool halt_allowed() override { return !faults_.never_halts; }

    struct Memory {
        std::uint32_t base = 0;
        BoardBytes bytes;
        RegionKind kind = RegionKind::ram;
        bool contains(std::uint32_t a, unsigned size) const {
            return a >= base && a - base < bytes.size() && a - base + size <= bytes.size();
        }
    };
    Memory* memory_at(std::uint32_t a, unsigned size);
    const Memory* memory_at(std::uint32_t a, unsigned size) const;
    // The base of the peripheral block that holds `a`, if one does.
    std::optional<std::uint32_t> peripheral_base(std::uint32_t a) const;
    bool bus_error_at(std::uint32_t a, unsigned size) const;
    bool read(std::uint32_t a, unsigned size, std::uint32_t& value);
    bool write(std::uint32_t a, unsigned size, std::uint32_t value);
    void nor_write(Memory& nor, std::uint32_t a, unsigned size, std::uint32_t value);

    void execute();
    void queue(PacketResponse r) { results_.push_back(r); }
    bool results_waiting() const { return results_taken_ < results_.size(); }
    void clear_results() {
        results_.clear();
        results_taken_ = 0;
    }
    void queue_long(std::uint32_t v) {
        queue({false, static_cast<std::uint16_t>(v >> 16)});
        queue({false, static_cast<std::uint16_t>(v)});
    }
    bool control_read(std::uint32_t number, std::uint32_t& value);
    bool control_write(std::uint32_t number, std::uint32_t value);
    void place_rambar(std::uint32_t value);
    void place_mbar(std::uint32_t value);
    void reset();
    void halt(HaltCause cause) { halt_ = cause; }
    void go();
    void update_breakpoints();
    void violation(std::string text) { violations_.push_back(std::move(text)); }

    PartProfile profile_;
    Clock& clock_;
    bool fast_pace_ = false;
    std::vector<Memory> memories_;   // SDRAM and NOR flash at fixed places
    Memory sram_;                    // placed by RAMBAR
    ColdFireCore core_;
    V234Faults faults_;

    bool powered_ = false;
    bool reset_low_ = false, bkpt_low_ = false;
    unsigned reset_count_ = 0;
    HaltCause halt_ = HaltCause::reset;
    std::uint32_t csr_ = 0;
    std::uint32_t dregs_[32] = {};
    std::uint32_t mbar_ = 0, rambar_ = 0;
    std::optional<std::uint32_t> mapped_mbar_, mapped_sram_;
    BoardBytes peripherals_ = BoardBytes::zeroed(0x1000);

    // Packet state: the command being collected, its operands, what it returns.
    std::vector<std::uint16_t> words_;
    unsigned operands_needed_ = 0;
    // Taken from the front by counting: the storage stays for the next command, where a
    // queue that frees and takes blocks as it moves would allocate for ever.
    std::vector<PacketResponse> results_;
    std::size_t results_taken_ = 0;
    bool hung_ = false;               // a memory access waits for DSACK
    std::uint32_t next_address_ = 0;  // DUMP and FILL continue here
    unsigned packets_ = 0;

    // NOR flash command cycles.
    unsigned nor_cycle_ = 0;
    std::uint8_t nor_command_ = 0;
    NorCounters nor_counters_;

    std::chrono::nanoseconds last_sync_{0};
    unsigned host_runs_ = 0;
    PartClock part_clock_{*this};
    std::vector<std::string> violations_;
};

} // namespace varnok::sim::coldfire
