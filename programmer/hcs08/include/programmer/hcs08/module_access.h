#pragma once
// The chosen module and every access to it: the module table the algorithm leaves in target
// RAM, which object addresses belong to the module, how they map to chip addresses, the
// algorithm's pre- and post-access routines and page registers around an access, running
// the algorithm's routines, and the programming buffer that collects bytes into blocks for
// the program routine.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/common/command_slots.h"

namespace varnok {
class SessionState;
}
namespace varnok::hcs08::bdm {
class Hcs08Bdm;
class AlgorithmLoader;
struct AlgorithmInfo;
} // namespace varnok::hcs08::bdm

namespace varnok::programmer::hcs08 {

namespace bdm = ::varnok::hcs08::bdm;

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

// How the engine waits for a routine to end.
enum class RoutineWait : std::uint8_t {
    until_key,    // blank check, set-up, user functions: until background or a key
    long_run,     // erase, program, device check: then " Canceling ... " and a short grace
    access_hook,  // pre/post access: 200 status polls, then until background or a key
};

class ModuleAccess {
public:
    // A routine that never comes back is given up after this long (no routine of a real
    // algorithm runs near it), so no wait lasts for ever.
    static constexpr std::uint32_t kRoutineLimitMs = 30000;
    static constexpr std::size_t kHostBufferBytes = 1536;

    ModuleAccess(bdm::Hcs08Bdm& bdm, bdm::AlgorithmLoader& loader, ModuleDescription& module, SessionState& state);

    // ---- which addresses belong to the module (object addresses) ----
    bool address_in_module(std::uint32_t object_address);
    // The address range the last address_in_module matched (from 1; 0: none).
    int matched_range() const { return matched_range_; }
    bool address_in_preserve_range(std::uint32_t object_address) const;
    std::uint32_t chip_address(std::uint32_t object_address) const;
    std::uint32_t object_address(std::uint32_t chip_address) const;
    // The chip address reads go to (ADDRESS_PAGING=).
    std::uint32_t read_address(std::uint32_t chip_address) const;

    // ---- blocking ----
    std::uint32_t blocking_mask_at(std::uint32_t chip_address) const;
    void set_blocking_mask(std::uint32_t mask, std::uint32_t low, std::uint32_t high);
    bool blocking_on() const { return blocking_on_; }
    void clear_blocking() { blocking_on_ = false; }

    // ---- around every access to module memory ----
    void prepare_target_access(std::uint32_t chip_address);
    void finish_target_access();
    // Only the page registers (the device check brackets its run with these).
    void apply_pages(std::uint32_t chip_address);
    void restore_pages();
    // One byte of the chip, bracketed and paged.
    std::uint8_t read_chip_byte(std::uint32_t chip_address);

    // ---- routines ----
    // Runs the routine at `pc` (already loaded): all registers from the register model, or
    // the program counter and stack pointer only; GO; wait; registers read back. False when
    // the target did not come back into background mode (it is stopped then).
    bool run_routine(std::uint32_t pc, bool all_registers, RoutineWait wait);

    // ---- the programming buffer ----
    void reset_buffer();
    void program_byte(std::uint8_t value);
    void buffer_program_byte(std::uint8_t value);
    void flush_program_buffer();
    void run_program_routine();

    std::uint32_t current_address = 0;  // object address of the next byte
    std::uint32_t range_low = 0, range_high = 0xFFFFFFFF;
    bool skip_preserve = false;
    // Set by any failed routine run or bad data; cleared by the command that starts a run.
    bool error = false;
    // Blocks that reached the program routine, for the benchmark and tests.
    std::uint64_t blocks_programmed = 0;

private:
    const bdm::AlgorithmInfo& info() const;
    void gap_fill_to(std::uint32_t address);

    bdm::Hcs08Bdm& bdm_;
    bdm::AlgorithmLoader& loader_;
    ModuleDescription& module_;
    SessionState& state_;
    int matched_range_ = 0;
    bool blocking_on_ = false;
    std::uint32_t blocking_mask_ = 1, blocking_low_ = 0, blocking_high_ = 0xFFFFFFFF;
    // Page registers while an access holds them.
    bool eeprom_page_applied_ = false, flash_page_applied_ = false;
    std::uint8_t eeprom_page_saved_ = 0, flash_page_saved_ = 0;
    // Programming buffer.
    std::int64_t expected_next_ = -1;
    std::uint32_t block_start_ = 0;
    std::vector<std::uint8_t> host_buffer_;
    std::uint32_t staged_ = 0;
};

} // namespace varnok::programmer::hcs08
