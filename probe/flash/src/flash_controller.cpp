#include "probe/flash/flash_controller.h"

namespace varnok::flash {

namespace {
constexpr std::int32_t kFlashClockHz = 175000;
constexpr std::uint8_t kClearErrors = 0x30;
constexpr std::uint8_t kLaunch = 0x80;
constexpr std::uint8_t kComplete = 0x40;
constexpr std::uint8_t kPrescaler = 0x40;
} // namespace

std::optional<std::uint8_t> compute_fcdiv(std::int32_t bus_hz) {
    const std::int32_t d = bus_hz / kFlashClockHz;
    if (d < 1) return std::nullopt;
    if (d < 64) return static_cast<std::uint8_t>(d - 1);
    const std::int32_t divider = (d - 1) / 8;
    if (divider > 0x3F) return std::nullopt;
    return static_cast<std::uint8_t>(divider | kPrescaler);
}

std::string fcdiv_refusal(std::int32_t bus_hz) {
    return "The bus clock (" + std::to_string(bus_hz) + " Hz) is outside the range the flash clock can be set for (" +
           std::to_string(kLowestBusHz) + " to " + std::to_string(kHighestBusHz) + " Hz).";
}

bool FlashControllerRoutines::init_flash_clock(std::int32_t bus_hz) {
    const std::optional<std::uint8_t> divider = compute_fcdiv(bus_hz);
    if (!divider) return false;
    memory_.write_byte(map_.status, static_cast<std::uint8_t>(memory_.read_byte(map_.status) | kClearErrors));
    if (second_block)
        memory_.write_byte(map_.second_status,
                           static_cast<std::uint8_t>(memory_.read_byte(map_.second_status) | kClearErrors));
    memory_.read_byte(map_.status);
    memory_.write_byte(map_.fcdiv, *divider);
    memory_.read_byte(map_.fcdiv);
    return true;
}

bool FlashControllerRoutines::run_flash_command(bool second, std::uint32_t address, std::uint8_t data,
                                                std::uint32_t timeout_ms, std::uint8_t command) {
    memory_.flash_command_started();
    const std::uint32_t status = second ? map_.second_status : map_.status;
    memory_.write_byte(status - 1, 0xFF);
    memory_.write_byte(status, kClearErrors);
    memory_.write_byte(address, data);
    memory_.write_byte(status + 1, command);
    memory_.write_byte(status, kLaunch);
    timer_.delay_microseconds(10);
    const std::uint64_t limit_us = std::uint64_t{timeout_ms == 0 ? 1u : timeout_ms} * 1000;
    const std::uint64_t start = timer_.read_microseconds();
    // No status read takes less than a microsecond: the count bounds the wait on a clock
    // that does not move while nobody sleeps.
    for (std::uint64_t polls = 0;; ++polls) {
        if (memory_.read_byte(status) & kComplete) return true;
        if (timer_.read_microseconds() - start > limit_us || polls > limit_us) return false;
    }
}

void FlashControllerRoutines::flash_blank_check() {
    if (second_block) run_flash_command(true, map_.eeprom_latch, 0xFF, 500, flash_command::blank_check);
    run_flash_command(false, map_.flash_latch, 0xFF, 500, flash_command::blank_check);
}

void FlashControllerRoutines::flash_mass_erase() {
    run_flash_command(false, map_.flash_latch, 0xFF, 1000, flash_command::mass_erase);
    if (second_block) run_flash_command(true, map_.eeprom_latch, 0xFF, 1000, flash_command::mass_erase);
}

void FlashControllerRoutines::program_nvopt_unsecure() {
    run_flash_command(false, map_.nvopt, 0xFE, 500, flash_command::byte_program);
}

} // namespace varnok::flash
