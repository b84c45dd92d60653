#pragma once
// The on-chip flash controller driven straight through debug memory accesses, with no
// algorithm in target RAM: the clock divider, one command, blank check, mass erase and the
// option byte that leaves a part unsecured. The HCS08 parts and the ColdFire V1 parts carry
// the same controller at different register addresses, so the routines take a register map
// and a memory accessor.
#include <cstdint>
#include <optional>
#include <string>

#include "base/timer.h"

namespace varnok::flash {

// The bus clocks the divider can serve: d = f / 175000 must be at least 1, and with the
// prescaler ((d - 1) / 8) must fit the divider's six bits.
inline constexpr std::int32_t kLowestBusHz = 175000;
inline constexpr std::int32_t kHighestBusHz = 513 * 175000 - 1;

// The divider for a flash clock near 175 kHz: d = f / 175000; d - 1 up to d = 63, else
// ((d - 1) / 8) OR 0x40 (prescaler). Nothing for a clock outside kLowestBusHz..kHighestBusHz
// (0 and below included): a wrong divider would run the flash outside its clock range.
std::optional<std::uint8_t> compute_fcdiv(std::int32_t bus_hz);

// Why `bus_hz` gives no divider, for a status line: "The bus clock (100000 Hz) is outside
// the range the flash clock can be set for (175000 to 89774999 Hz)."
std::string fcdiv_refusal(std::int32_t bus_hz);

// How the routines reach target memory.
class TargetMemory {
public:
    virtual ~TargetMemory() = default;
    virtual std::uint8_t read_byte(std::uint32_t address) = 0;
    virtual void write_byte(std::uint32_t address, std::uint8_t value) = 0;
    // A flash command is about to start: the remembered security answer is stale.
    virtual void flash_command_started() {}
};

struct FlashControllerMap {
    std::uint32_t fcdiv = 0x1820;
    // Each block's status register; its protection register is one below, its command
    // register one above.
    std::uint32_t status = 0x1825;
    std::uint32_t second_status = 0x182D;
    std::uint32_t flash_latch = 0xFFFE;   // written to latch erase and blank-check commands
    std::uint32_t eeprom_latch = 0x1000;
    std::uint32_t nvopt = 0xFFBF;

    static FlashControllerMap hcs08() { return {}; }
    static FlashControllerMap coldfire_v1() {
        FlashControllerMap m;
        m.fcdiv = 0x00FF9820;
        m.status = 0x00FF9825;
        m.second_status = 0x00FF982D;
        return m;
    }
};

namespace flash_command {
inline constexpr std::uint8_t blank_check = 0x05;
inline constexpr std::uint8_t byte_program = 0x20;
inline constexpr std::uint8_t mass_erase = 0x41;
} // namespace flash_command

class FlashControllerRoutines {
public:
    // Memory and timer must outlive the routines.
    FlashControllerRoutines(TargetMemory& memory, HiresTimer& timer, FlashControllerMap map = FlashControllerMap::hcs08())
        : memory_(memory), timer_(timer), map_(map) {}

    // The second (EEPROM) block takes part in clock set-up, blank check and mass erase.
    bool second_block = false;
    const FlashControllerMap& map() const { return map_; }

    // Clears the error flags and writes the divider; false, with nothing written, when the
    // bus clock gives no divider (not measured, or outside the range it can serve).
    bool init_flash_clock(std::int32_t bus_hz);
    // One command on one block: protection off, errors cleared, the array write that latches
    // address and data, the command, the launch; then the status is polled until the command
    // completes or the time-out (0 counts as 1 ms) has passed. True when it completed.
    bool run_flash_command(bool second, std::uint32_t address, std::uint8_t data, std::uint32_t timeout_ms,
                           std::uint8_t command);
    void flash_blank_check();
    void flash_mass_erase();
    void program_nvopt_unsecure();

private:
    TargetMemory& memory_;
    HiresTimer& timer_;
    FlashControllerMap map_;
};

} // namespace varnok::flash
