#pragma once
// The chosen module and every access to it, for every family: the module table the
// algorithm leaves in target RAM, which object addresses belong to the module, how they map
// to chip addresses, the blocking rule, single reads bracketed by the algorithm's pre- and
// post-access routines, and the programming pipeline that collects bytes into blocks for the
// program routine (padding blocks to the blocking mask, filling gaps inside an aligned unit
// from the chip, keeping blocks inside the boundary mask, leaving preserved ranges alone).
// What differs between the families (how a routine runs, how an address is paged, the width
// of the address space) comes from the family's ModuleTarget.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "probe/algorithm/algorithm_file.h"
#include "programmer/common/command_slots.h"

namespace varnok {
class SessionState;
}

namespace varnok::programmer {

// Entries of the module table.
namespace table {
inline constexpr int parameter_area = 0, ram_buffer = 1, buffer_size = 2, module_start = 3, module_size = 4,
                     byte_blank_check = 5, word_blank_check = 6, byte_erase = 7, word_erase = 8, module_erase = 9,
                     byte_program = 10, word_program = 11, setup = 14, pre_access = 16, post_access = 17, count = 18;
} // namespace table

// A function an algorithm defines with a USER= line (commands 19 to 24).
struct UserFunction {
    std::string label;           // 22 characters; the first two are the key
    int parameter_digits = 0;    // 0: no parameter
    std::string prompt;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::string comment;
};

struct ModuleDescription {
    std::array<std::uint32_t, table::count> entries{};
    std::array<std::uint32_t, kUserFunctionCount> user_routines{};
    std::vector<UserFunction> user_functions;
    std::uint32_t base = 0;  // object address at which the module lies in the object file
    bool chosen = false;

    std::uint32_t entry(int k) const { return entries[static_cast<std::size_t>(k)]; }
    std::uint32_t parameter_area() const { return entry(table::parameter_area); }
    std::uint32_t ram_buffer() const { return entry(table::ram_buffer); }
    std::uint32_t buffer_size() const { return entry(table::buffer_size); }
    std::uint32_t start() const { return entry(table::module_start); }
    std::uint32_t size() const { return entry(table::module_size); }
    // The word routine when there is one, else the byte routine.
    std::uint32_t program_routine() const {
        return entry(table::word_program) ? entry(table::word_program) : entry(table::byte_program);
    }
};

// What the module access needs of the family's target layer. Addresses are chip addresses
// as the family's layer takes them.
class ModuleTarget {
public:
    virtual ~ModuleTarget() = default;
    virtual std::uint8_t target_read_byte(std::uint32_t address) = 0;
    virtual std::uint16_t target_read_word(std::uint32_t address) = 0;
    virtual std::uint32_t target_read_long(std::uint32_t address) = 0;
    virtual void target_write_byte(std::uint32_t address, std::uint8_t value) = 0;
    virtual void target_write_block(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;
    // Reads up to cells.size() bytes from `address` into cells, 256 for a byte that could not
    // be read; returns how many it read (fewer at the end of the address space).
    virtual std::size_t target_read_cells(std::uint32_t address, std::span<std::uint16_t> cells) = 0;
    // The algorithm's pre-access routine for an access at `chip` (and the family's paging
    // set-up), and what undoes it afterwards.
    virtual void prepare_target_access(std::uint32_t chip) = 0;
    virtual void finish_target_access() = 0;
    // The chip address a read goes to (ADDRESS_PAGING=).
    virtual std::uint32_t read_address(std::uint32_t chip) const = 0;
    // The RAM address of a routine, its section loaded first when needed.
    virtual std::uint32_t load_routine(std::uint32_t address, bool show) = 0;
    // Runs the program routine at `pc` on the `count` bytes in the RAM buffer for `chip`;
    // true when it came back reporting success.
    virtual bool run_program_routine(std::uint32_t pc, std::uint32_t chip, std::uint32_t count) = 0;
    // The same with the bytes at `buffer`, returning while the routine runs (only asked of a
    // target whose memory can be written meanwhile, see overlap_programming); false when it
    // could not be started.
    virtual bool start_program_routine(std::uint32_t pc, std::uint32_t buffer, std::uint32_t chip,
                                       std::uint32_t count) {
        (void)buffer;
        return run_program_routine(pc, chip, count);
    }
    // Waits for the routine start_program_routine left running; true when it ended reporting
    // success.
    virtual bool finish_program_routine() { return true; }
    // The progress field's text of an object address (after the backspaces that take back
    // the previous one).
    virtual std::string progress_text(std::uint32_t object_address) const = 0;
};

struct ModuleAccessOptions {
    // Bytes the host collects before a block goes to the RAM buffer.
    std::size_t host_buffer_bytes = 1536;
    // A gap inside one aligned unit is filled with the chip's bytes.
    bool gap_fill = true;
    // The RAM buffer is used in two halves: the next block goes into one while the program
    // routine still works on the other, so the link and the flash work at the same time.
    // Only for targets whose memory the debug link can write while the core runs.
    bool overlap_programming = false;
};

class ModuleAccess {
public:
    ModuleAccess(ModuleTarget& target, ModuleDescription& module, const algorithm::AlgorithmSettings& settings,
                 SessionState& state, ModuleAccessOptions options = {});

    // ---- which addresses belong to the module (object addresses) ----
    bool address_in_module(std::uint32_t object_address);
    // The address range the last address_in_module matched (from 1; 0: none).
    int matched_range() const { return matched_range_; }
    bool address_in_preserve_range(std::uint32_t object_address) const;
    std::uint32_t chip_address(std::uint32_t object_address) const;
    std::uint32_t object_address(std::uint32_t chip_address) const;
    std::uint32_t read_address(std::uint32_t chip_address) const { return target_.read_address(chip_address); }

    // ---- blocking ----
    std::uint32_t blocking_mask_at(std::uint32_t chip_address) const;
    void set_blocking_mask(std::uint32_t mask, std::uint32_t low, std::uint32_t high);
    bool blocking_on() const { return blocking_on_; }
    void clear_blocking() { blocking_on_ = false; }

    // ---- around every access to module memory ----
    void prepare_target_access(std::uint32_t chip) { target_.prepare_target_access(chip); }
    void finish_target_access() { target_.finish_target_access(); }
    // One byte of the chip, bracketed and paged.
    std::uint8_t read_chip_byte(std::uint32_t chip_address);

    // ---- the programming buffer ----
    void reset_buffer();
    void program_byte(std::uint8_t value);
    void buffer_program_byte(std::uint8_t value);
    // The collected block goes to the program routine; when this returns the routine has
    // ended and `error` tells how (also for a block an earlier flush left running).
    void flush_program_buffer() { flush_program_buffer(false); }
    // Waits for a block that is still being programmed; false (and `error`) when it failed.
    bool finish_programming();
    // The target was lost or reset: no routine runs any more.
    void abandon_programming() { in_flight_ = false; }

    std::uint32_t current_address = 0;  // object address of the next byte
    std::uint32_t range_low = 0, range_high = 0xFFFFFFFF;
    bool skip_preserve = false;
    // Each block overwrites the end of the open status text with its address; a command whose
    // text ends in an address of its own (the serial number's) turns that off.
    bool show_block_address = true;
    // Block addresses left out of the status text while it lives.
    struct QuietBlocks {
        ModuleAccess& access;
        explicit QuietBlocks(ModuleAccess& a) : access(a) { access.show_block_address = false; }
        ~QuietBlocks() { access.show_block_address = true; }
        QuietBlocks(const QuietBlocks&) = delete;
        QuietBlocks& operator=(const QuietBlocks&) = delete;
    };
    // Set by any failed routine run or bad data; cleared by the command that starts a run.
    bool error = false;
    // Blocks that reached the program routine, for the benchmark and tests.
    std::uint64_t blocks_programmed = 0;

private:
    void gap_fill_to(std::uint32_t address);
    // With `leave_running` and overlapping on, the routine may still run on return.
    void flush_program_buffer(bool leave_running);
    void run_program_routine();
    // Bytes one block may hold, and where in target RAM the next one goes.
    std::uint32_t block_capacity() const;
    std::uint32_t fill_address() const;
    bool overlapping() const;

    ModuleTarget& target_;
    ModuleDescription& module_;
    const algorithm::AlgorithmSettings& settings_;
    SessionState& state_;
    ModuleAccessOptions options_;
    int matched_range_ = 0;
    bool blocking_on_ = false;
    std::uint32_t blocking_mask_ = 1, blocking_low_ = 0, blocking_high_ = 0xFFFFFFFF;
    // Programming buffer.
    std::int64_t expected_next_ = -1;
    std::uint32_t block_start_ = 0;
    std::vector<std::uint8_t> host_buffer_;
    std::uint32_t staged_ = 0;
    // Overlapped programming: a routine runs on the half not being filled.
    bool in_flight_ = false;
    unsigned fill_half_ = 0;
};

} // namespace varnok::programmer
