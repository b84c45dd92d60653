// Oscillator trim values (PT) and the CRC-8 device check's target side.
#include <array>

#include "platform/text.h"
#include "programmer/common/utilities.h"
#include "programmer/hcs08/engine.h"

namespace varnok::programmer::hcs08 {

namespace {
// Writes the oscillator trim found earlier into flash and computes a CRC on the target and on the
// host. The trim command loads the programming routine once, checks what the trim locations hold,
// then sends each byte through a helper that programs it and reads it back; the first byte that
// fails ends the command. The device check runs a routine on the target over an address range, and
// the host check applies CRC-8 to bytes already in memory.
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
std::string hex2(std::uint32_t v) { return text::hex(v & 0xFF, 2); }
} // namespace

// ---- trim values ------------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::program_one_trim_byte(std::uint32_t location, std::uint8_t value) {
    access().reset_buffer();
    access().current_address = access().object_address(location);
    access().range_low = access().current_address;
    access().range_high = access().current_address + 3;
    // Trim locations usually lie in preserved ranges: they are programmed all the same.
    access().skip_preserve = true;
    // The byte may stay in the buffer until the flush, so skip_preserve has to remain set across
    // both calls; clearing it earlier could drop a byte that lies in a preserved range.
    access().program_byte(value);
    access().flush_program_buffer();
    access().skip_preserve = false;
    // Success needs the chip itself to return the value: flash that was not blank can keep old
    // zero bits without any error being raised.
    return !access().error && access().read_chip_byte(location) == value;
}

void Hcs08ProgrammerEngine::program_trim_values() {
    const auto& info = loader_.info();
    if (!info.trims_declared) return;
    if (!info.trim_found) {
        fail(exit_code::programming, {" Error : Trim value not set."});
        return;
    }
    access().reset_buffer();
    // Loaded once for all the bytes below, as program_one_trim_byte does not load it.
    load_program_routine();
    end_line();
    const std::uint32_t location = info.trim_store_1;
    const std::uint32_t second = info.trim_store_2;
    auto present = [&](std::uint32_t chip) { return static_cast<std::uint8_t>(memory().read_byte(chip)); };
    auto preserved = [&](std::uint32_t chip) { return access().address_in_preserve_range(access().object_address(chip)); };
    auto refuse = [&](std::uint8_t trim, bool protected_too) {
        text("Unable to program VNK Trim ($" + hex2(trim) + ") : Location $" + text::hex(location, 4) +
             " is not blank($" + hex2(present(location)) + ")" + (protected_too ? " or is protected." : "."));
        fail(exit_code::programming);
    };
    auto program = [&](std::uint32_t at, std::uint8_t value) {
        const bool ok = program_one_trim_byte(at, value);
        if (ok) {
            line(" Success.");
            return true;
        }
        fail(exit_code::programming, {" Failure."});
        return false;
    };

    if (info.trim_kind == 1) {
        const auto trim = static_cast<std::uint8_t>(info.trim_result);
        const std::uint8_t p = present(location);
        // A byte that is blank or already equal to the trim goes ahead, so PT can be repeated.
        if (p != 0xFF && p != trim && preserved(location)) return refuse(trim, false);
        // The dollar sign and four blanks hold the place of a five-digit address; the finished
        // line reads "to location 0FFAF".
        text("Programming trim value $" + hex2(trim) + " to location $    ");
        program(location, trim);
        return;
    }
    // The result has nine bits here: $101 gives trim $80 and a fine bit of 1, which selects
    // ftrim_byte instead of 0.
    const auto trim = static_cast<std::uint8_t>(info.trim_result >> 1);
    const bool ftrim_bit = info.trim_result & 1;
    const std::uint8_t ftrim = ftrim_bit ? info.ftrim_byte : 0;
    if (info.trim_kind == 9) {
        const std::uint8_t p1 = present(location), p2 = present(second);
        if (p1 != 0xFF && p1 != trim && p2 != 0xFF && p2 != ftrim && preserved(location) && preserved(second))
            return refuse(trim, true);
        text("Programming Trim value $" + hex2(trim) + " to location $    ");
        if (!program(location, trim)) return;
        text("Programming FTrim value $" + hex2(ftrim));
        program(second, ftrim);
        return;
    }
    // Kind 99: the 9-bit trim, then the ADC reference value around the second location.
    const std::uint8_t p1 = present(location);
    if ((p1 != 0xFF && p1 != trim) || preserved(location) || preserved(second) || preserved(second - 1))
        return refuse(trim, true);
    text("Programming Trim value $" + hex2(trim) + " to location $    ");
    if (!program(location, trim)) return;
    // Bits 9 and 8 of the word move to bits 7 and 6 beside the fine trim. With word $2A5 and ftrim
    // $01 this gives $80 | $01 = $81, and the low byte $A5 goes to the address just below.
    const auto high = static_cast<std::uint8_t>(((info.qd4_word >> 8) & 0x03) << 6 | ftrim);
    text(std::string(ftrim_bit ? "Programming FTrim//ADC26H value $" : "Programming FTrim/ADC26H value $") + hex2(high));
    if (!program(second, high)) return;
    text("Programming AD26L value $" + hex2(info.qd4_word));
    program(second - 1, static_cast<std::uint8_t>(info.qd4_word));
}

// ---- CRC-8 device check -------------------------------------------------------------------------

std::uint32_t Hcs08ProgrammerEngine::device_checksum(std::uint32_t work, std::uint32_t first, std::uint32_t last) {
    const std::uint32_t first_chip = access().chip_address(first);
    const std::uint32_t last_chip = access().chip_address(last);
    // Pages are set from the first address alone, so the whole range has to be reachable with that
    // setting.
    apply_pages(first_chip);
    routines_.set_routine_hx(static_cast<std::uint16_t>(first_chip));
    // The routine takes its start in H:X and its end from this word inside its own work area, so
    // both must be in place before it runs.
    write_target_word(work + 24, low16(last_chip));
    run_routine(work, true, RoutineWait::long_run);
    restore_pages();
    return routines_.result_a();
}

std::uint32_t Hcs08ProgrammerEngine::host_checksum(std::span<const std::uint8_t> bytes) const { return crc8(bytes); }

} // namespace varnok::programmer::hcs08
