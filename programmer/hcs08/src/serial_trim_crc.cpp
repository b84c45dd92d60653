// Serial numbers (CS, PS), oscillator trim values (PT) and the CRC-8 device check (VC).
#include <array>

#include "platform/text.h"
#include "probe/hcs08/bdm.h"
#include "programmer/common/utilities.h"
#include "programmer/hcs08/engine.h"

namespace varnok::programmer::hcs08 {

namespace {
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
// Takes just the low byte, so a wider value such as qd4_word can be passed to show its lower half.
std::string hex2(std::uint32_t v) { return text::hex(v & 0xFF, 2); }
std::string hex8(std::uint32_t v) { return text::hex(v, 8); }
constexpr std::size_t kCrcBlockBytes = 8192;
// Room for the CRC routine and its parameter. It equals the nine 4-byte values that
// verify_crc_checksum keeps, and the two must change together.
constexpr std::uint32_t kWorkAreaBytes = 36;
} // namespace

// ---- serial numbers ----------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::read_serial_file() {
    if (serial_.read(serial_file_)) return true;
    // The old number is cleared from the view, so it does not show a serial that can no longer be
    // read.
    view().config_text(ConfigField::next_serial, "Next Serial = ");
    const std::string message = "Error reading Serial File " + serial_file_;
    answers().error_box(message);
    fail(exit_code::serial_parse_or_range, {message});
    return false;
}

void Hcs08ProgrammerEngine::choose_serial_file() {
    const auto name = answers().choose_file(FileKind::serial, "Choose Serial File to Load",
                                            "VNK Serial File (*.ser) | *.ser", options_.default_directory);
    if (!name) return;
    if (!file_exists(*name)) {
        line("");
        fail(exit_code::file_missing, {".SER file " + *name + " not found.\a"});
        return;
    }
    serial_file_ = *name;
    if (!read_serial_file()) return;
    view().config_text(ConfigField::serial_file, "Serial File = " + serial_file_);
    view().config_text(ConfigField::next_serial, "Next Serial = " + serial_.display_text().substr(0, 30));
}

void Hcs08ProgrammerEngine::program_serial_number() {
    // Without a serial file loaded the command does nothing and reports no error.
    if (!serial_.loaded()) return;
    // Edits made to the file since the last number count.
    if (!read_serial_file()) return;
    const std::uint32_t address = serial_.address();
    access_.reset_buffer();
    // The serial file gives a chip address, while the programming buffer works with object
    // addresses.
    access_.current_address = access_.object_address(address);
    // Both limits are rounded down to a multiple of 4: object address 0x1005 gives 0x1004 to
    // 0x1014. Rounding takes off at most 3 of the 18, so at least 16 bytes from the address fit
    // whatever its alignment.
    access_.range_low = access_.current_address & ~3u;
    access_.range_high = (access_.current_address + 18) & ~3u;
    load_program_routine();
    end_line();
    text("Programming serial number " + serial_.display_text() + " at address $" + hex8(address));
    const std::vector<std::uint8_t> bytes = serial_.current_bytes();
    for (std::uint8_t b : bytes) access_.program_byte(b);
    // The last block is usually not full and would stay in the buffer without this call.
    access_.flush_program_buffer();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Success is judged by what the chip holds, not by the error flag. That also catches bytes
        // program_byte dropped because they lie outside the module or in a preserved range.
        if (access_.read_chip_byte(address + static_cast<std::uint32_t>(i)) != bytes[i]) {
            line(" Failed.");
            answers().error_box("Error writing Serial File " + serial_file_);
            fail(exit_code::serial_program);
            return;
        }
    }
    line(" Success.");
    access_.error = false;
    // The number advances only after the read-back matched, so a failed attempt does not use one
    // up. It must then reach the file, because the next call reads the file again and would
    // otherwise program the same number twice.
    if (!serial_.next_serial_number()) {
        const std::string message = "Error - Can NOT update Serial Number.";
        answers().error_box(message);
        fail(exit_code::serial_advance, {message});
        return;
    }
    if (!serial_.write(serial_file_)) {
        const std::string message = "Error writing Serial File " + serial_file_;
        answers().error_box(message);
        fail(exit_code::serial_write, {message});
        return;
    }
    view().config_text(ConfigField::next_serial, "Next Serial = " + serial_.display_text().substr(0, 30));
}

// ---- trim values ------------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::program_one_trim_byte(std::uint32_t location, std::uint8_t value) {
    // The caller must have run load_program_routine. Each trim byte gets its own buffer run, so
    // its result is known before the next one is tried.
    access_.reset_buffer();
    access_.current_address = access_.object_address(location);
    access_.range_low = access_.current_address;
    access_.range_high = access_.current_address + 3;
    // Trim locations usually lie in preserved ranges: they are programmed all the same.
    access_.skip_preserve = true;
    access_.program_byte(value);
    access_.flush_program_buffer();
    // Put back right after the flush, so that later commands respect the preserved ranges again.
    access_.skip_preserve = false;
    // Both tests count: a run that was not confirmed fails even if the location already held the
    // value.
    return !access_.error && access_.read_chip_byte(location) == value;
}

void Hcs08ProgrammerEngine::program_trim_values() {
    const auto& info = loader_.info;
    // An algorithm without trim values is no error. One that declares them but has no value found
    // is, because the device would be left untrimmed.
    if (!info.trims_declared) return;
    if (!info.trim_found) {
        fail(exit_code::programming, {" Error : Trim value not set."});
        return;
    }
    access_.reset_buffer();
    load_program_routine();
    end_line();
    const std::uint32_t location = info.trim_store_1;
    const std::uint32_t second = info.trim_store_2;
    auto present = [&](std::uint32_t chip) { return static_cast<std::uint8_t>(memory_.read_byte(chip)); };
    auto preserved = [&](std::uint32_t chip) { return access_.address_in_preserve_range(access_.object_address(chip)); };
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
        // Refused only if the location is preserved and holds something other than blank (0xFF) or
        // the wanted value. With trim $7F, a preserved byte of $80 is refused, while $FF or $7F
        // goes on.
        if (p != 0xFF && p != trim && preserved(location)) return refuse(trim, false);
        text("Programming trim value $" + hex2(trim) + " to location $    ");
        program(location, trim);
        return;
    }
    // The result has 9 bits here: the upper eight are the trim byte and the lowest decides whether
    // ftrim_byte is used. A result of 0x155 gives trim 0xAA with the fine bit set.
    const auto trim = static_cast<std::uint8_t>(info.trim_result >> 1);
    const bool ftrim_bit = info.trim_result & 1;
    const std::uint8_t ftrim = ftrim_bit ? info.ftrim_byte : 0;
    if (info.trim_kind == 9) {
        const std::uint8_t p1 = present(location), p2 = present(second);
        if (p1 != 0xFF && p1 != trim && p2 != 0xFF && p2 != ftrim && preserved(location) && preserved(second))
            return refuse(trim, true);
        text("Programming Trim value $" + hex2(trim) + " to location $    ");
        // The fine trim is useless without the main one, so a failure here ends the command.
        if (!program(location, trim)) return;
        text("Programming FTrim value $" + hex2(ftrim));
        program(second, ftrim);
        return;
    }
    // Kind 99: the 9-bit trim, then the ADC reference value around the second location.
    const std::uint8_t p1 = present(location);
    // Stricter than the kinds above: a single preserved location among the three is enough to
    // refuse, even if it is blank.
    if ((p1 != 0xFF && p1 != trim) || preserved(location) || preserved(second) || preserved(second - 1))
        return refuse(trim, true);
    text("Programming Trim value $" + hex2(trim) + " to location $    ");
    if (!program(location, trim)) return;
    // Bits 8 and 9 of the reference move to bits 6 and 7 and share the byte with the fine trim.
    // With qd4_word 0x0265 and ftrim 0x01 the second location gets 0x81, and the byte below it
    // gets 0x65.
    const auto high = static_cast<std::uint8_t>(((info.qd4_word >> 8) & 0x03) << 6 | ftrim);
    text(std::string(ftrim_bit ? "Programming FTrim//ADC26H value $" : "Programming FTrim/ADC26H value $") + hex2(high));
    if (!program(second, high)) return;
    text("Programming AD26L value $" + hex2(info.qd4_word));
    program(second - 1, static_cast<std::uint8_t>(info.qd4_word));
}

// ---- CRC-8 device check -------------------------------------------------------------------------

std::uint8_t Hcs08ProgrammerEngine::device_block_crc(std::uint32_t work, std::uint32_t first, std::uint32_t last) {
    const std::uint32_t first_chip = access_.chip_address(first);
    const std::uint32_t last_chip = access_.chip_address(last);
    // The pages are set once, for the first address, and stay so while the routine runs.
    access_.apply_pages(first_chip);
    // H:X carries the low 16 bits of the start address, unlike in programming, where it carries
    // the upper half: 0x9A00 gives H = 0x9A and X = 0. The end address goes into the work area at
    // offset 24, so the routine must be in place before this call.
    bdm_.regs.h = static_cast<std::uint8_t>(first_chip >> 8);
    bdm_.regs.x = static_cast<std::uint8_t>(first_chip);
    bdm_.bdm_write_word(low16(work + 24), low16(last_chip));
    access_.run_routine(work, true, RoutineWait::long_run);
    access_.restore_pages();
    // The routine leaves its CRC in A, and run_routine has already read the registers back.
    return bdm_.regs.a;
}

void Hcs08ProgrammerEngine::verify_crc_checksum() {
    end_line();
    if (!object_file_chosen_) {
        set_current_command(command::SS);
        fail(exit_code::no_object_file, {"Error - S record file is not selected.\a"});
        return;
    }
    // Blocks are formed from runs of rising addresses, which needs the sorted image; records in
    // file order could split or repeat them.
    if (!loader_.info.sort_records || options_.nosort) {
        text("Sorting must be enabled to verify checksum.");
        access_.error = true;
        fail(exit_code::crc_nosort);
        return;
    }
    // Loaded before the CRC routine is placed, because a load afterwards could overwrite it.
    load_program_routine();
    // The routine runs in the RAM buffer, or over the algorithm's table (kept and put back)
    // when the buffer is too small for it.
    const bool in_buffer = module_.buffer_size() >= kWorkAreaBytes;
    const std::uint32_t work = in_buffer ? module_.ram_buffer() : loader_.info.base_address;
    std::array<std::uint32_t, 9> kept{};
    if (!in_buffer)
        for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = bdm_.bdm_read_long(low16(work + 4 * i));
    // From here on each return calls this before it reports, or the algorithm's table would stay
    // overwritten. When the routine sits in the RAM buffer there is nothing to put back.
    auto restore = [&] {
        if (!in_buffer)
            for (std::size_t i = 0; i < kept.size(); ++i) bdm_.bdm_write_long(low16(work + 4 * i), kept[i]);
    };
    // Four bytes are packed with the first one highest, so 11 22 33 44 becomes 0x11223344 and
    // lands in memory in the same order. The routine's size must be a multiple of 4, or the last
    // round would read past its end.
    for (std::size_t i = 0; i < sizeof kCrcRoutine; i += 4)
        bdm_.bdm_write_long(low16(work + i), std::uint32_t{kCrcRoutine[i]} << 24 | std::uint32_t{kCrcRoutine[i + 1]} << 16 |
                                                 std::uint32_t{kCrcRoutine[i + 2]} << 8 | kCrcRoutine[i + 3]);
    text("Verifying CRC-8 Checksum of device ");
    if (!image_.load_object_chunks(object_file_)) {
        text("... Error while loading S-record file.");
        access_.error = true;
        restore();
        fail(exit_code::no_object_file);
        return;
    }
    // The bytes the device holds for the file: inside the module, outside preserved ranges.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;
    std::int64_t address = 0;
    std::uint8_t byte = 0;
    while (image_.next_object_byte(address, byte)) {
        const auto a = static_cast<std::uint32_t>(address);
        // Bytes left out here make gaps in the address sequence, and the loop below starts a new
        // block at each gap.
        if (access_.address_in_module(a) && !access_.address_in_preserve_range(a)) bytes.emplace_back(a, byte);
    }
    if (bytes.empty()) {
        text("... Error - no valid data in range of module.");
        access_.error = true;
        restore();
        fail(exit_code::crc_no_data);
        return;
    }
    bool cancelled = false;
    // A block ends at a gap in the addresses or at 8192 bytes. An unbroken run from $8000 to $AFFF
    // is checked as $8000 to $9FFF and $A000 to $AFFF.
    for (std::size_t at = 0; at < bytes.size() && !cancelled;) {
        std::size_t end = at + 1;
        while (end < bytes.size() && end - at < kCrcBlockBytes && bytes[end].first == bytes[end - 1].first + 1) ++end;
        std::vector<std::uint8_t> block;
        for (std::size_t i = at; i < end; ++i) block.push_back(bytes[i].second);
        const std::uint32_t first = bytes[at].first, last = bytes[end - 1].first;
        end_line();
        text("block " + hex8(first) + "-" + hex8(last) + " ... ");
        // The device computes over its own memory and the host over the file's bytes, so crc8 and
        // the routine on the target must use the same polynomial and start value.
        if (device_block_crc(work, first, last) != crc8(block)) {
            text("Error in block.");
            access_.error = true;
            restore();
            fail(exit_code::crc_mismatch);
            return;
        }
        at = end;
        // Asked after a block has passed, so a mismatch is reported as such even if a key was
        // pressed meanwhile.
        cancelled = cancel_pressed();
    }
    // Runs for a cancelled check too, before the outcome is reported.
    restore();
    if (cancelled) {
        fail(exit_code::crc_mismatch, {"Canceled by user."});
        return;
    }
    line("(vs S-record) ... Success.");
}

} // namespace varnok::programmer::hcs08
