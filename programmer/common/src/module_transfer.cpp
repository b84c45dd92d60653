// The object file (SS), its range check, verify (VM, VR), upload (UM, UR), the module view
// (SM), serial numbers (CS, PS) and the device checksum (VC).
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "base/kstring.h"
#include "base/status_output.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "programmer/common/module_engine.h"
#include "programmer/common/upload_records.h"

namespace varnok::programmer {

namespace {
std::string hex8(std::uint32_t v) { return text::hex(v, 8); }
} // namespace

// The object file changes only once the answer names an existing file. A dismissed dialog returns
// without a message and a missing file fails, and in both cases the earlier choice stays.
void ModuleEngine::specify_object_file() {
    const auto name = answers().choose_file(FileKind::object, "Specify Object File to Load",
                                            "Object File (*.s19;*.elf;*.abs) | *.s19;*.elf;*.abs",
                                            options_.default_directory);
    if (!name) return;
    if (!file_exists(*name)) {
        line("");
        fail(exit_code::file_missing, {"Object file " + *name + " not found.\a"});
        return;
    }
    set_object_file(*name);
    view().config_text(ConfigField::object_file, "Object File = " + *name);
}

// The range check and verify both take their records from here, so they judge the same data. The
// sorted way loads through image_ and replaces what it held. It can return false with error left
// untouched, so a caller must not count on there being a text to show.
bool ModuleEngine::object_records(std::vector<ObjectChunk>& records, std::string& error) {
    if (settings_.sort_records && !options_.nosort) {
        if (!image_.load_object_chunks(object_file_)) return false;
        records = image_.chunks();
        return true;
    }
    return object_records_from_lines(records, error);
}

// The object file's records must each lie in the module (in one of its address ranges when
// it has some). The records are those the programming reads: every object file type, not
// only S-records, so no byte is dropped unseen.
bool ModuleEngine::check_object_ranges(std::uint32_t low, std::uint32_t high) {
    // Skipping counts as passed and does not open the file, so a caller that needs the records
    // must still handle a read error itself.
    if (options_.skip_range_check) return true;
    line("");
    text("Checking range of S records.");
    // Each way out below stops the indicator before it prints or asks anything; a new return must
    // do the same.
    busy_indicator().start();
    std::vector<ObjectChunk> records;
    std::string error;
    if (!object_records(records, error)) {
        busy_indicator().stop();
        if (!error.empty()) line("Error in " + object_file_ + " " + error + ".");
        text("Error reading S record file.\a");
        fail(exit_code::bad_srecord);
        return false;
    }
    // The configured ranges are offsets from the module base, and once there are any, low and high
    // play no part. With base $10000, a range of $0 to $FFF accepts $10000 to $10FFF. The base is
    // held in 64 bits so that the sums cannot wrap.
    const auto& ranges = settings_.address_ranges;
    const std::uint64_t base = module_.base;
    for (const ObjectChunk& r : records) {
        if (cancel_pressed()) {
            busy_indicator().stop();
            fail(exit_code::cancelled, {"Canceled by user."});
            return false;
        }
        const std::uint64_t first = r.address;
        // The last address is inclusive: 16 bytes at $1000 end at $100F. In 64 bits a record of 32
        // bytes at $FFFFFFF0 ends at $10000000F and is refused; in 32 bits it would wrap to $F and
        // could look acceptable.
        const std::uint64_t last = first + r.data.size() - 1;
        bool accepted = false;
        if (ranges.empty()) {
            accepted = low <= first && last <= high;
        } else {
            // One single range must hold the whole record. A record that runs from one range into
            // the next is refused, even when the two ranges touch.
            for (const auto& range : ranges)
                if (base + range.low <= first && last <= base + range.high) accepted = true;
        }
        if (accepted) continue;
        busy_indicator().stop();
        line(" Invalid address detected.");
        const std::string what = "Invalid addresses in srecord block from $" + hex8(static_cast<std::uint32_t>(first)) +
                                 " to $" + hex8(static_cast<std::uint32_t>(last)) + ".";
        // With nobody there to answer, the first bad record fails the run, and the message goes
        // with the failure.
        if (unattended()) {
            fail(exit_code::serial_parse_or_range, {what});
            return false;
        }
        line(what);
        // One yes covers the whole file: it returns at the first bad record, and the records after
        // it are not looked at.
        if (ask_yes_no("All S record addresses not in range or module. Continue \a")) return true;
        line("");
        fail(exit_code::cancelled, {"Canceled by user."});
        return false;
    }
    busy_indicator().stop();
    text("Checked.");
    return true;
}

// ---- verify ----------------------------------------------------------------------------------------

void ModuleEngine::ask_verify_range() {
    // Tested before the prompt, so that nobody enters a range that could not be used. verify_range
    // makes the same test for its own callers.
    if (!object_file_chosen_) {
        line("");
        fail(exit_code::no_object_file, {"Error - S record file not selected.\a"});
        return;
    }
    if (const auto r = ask_range("Start Address? ")) verify_range(r->start, r->end);
}

// Compares the file with the module, reading only those addresses that the file has bytes for.
// Bytes of the range that the file does not mention are neither read nor reported.
void ModuleEngine::verify_range(std::uint32_t low, std::uint32_t high) {
    if (!object_file_chosen_) {
        line("");
        set_current_command(command::SS);
        access_.finish_target_access();
        fail(exit_code::no_object_file, {"Error - S record file is not selected.\a"});
        return;
    }
    if (!check_object_ranges(low, high)) return;
    // Without the read cache (the algorithm forbids it), each long is read once.
    ProgrammerMemory::Enabled cache(memory_, settings_.buffering);
    // The value -1 matches no 32-bit address, so the first call always reads. Zero would not do,
    // because address 0 is a real long and its byte would be taken from the unread long_value.
    std::int64_t last_long = -1;
    std::uint32_t long_value = 0;
    // The result is wider than a byte so that the cache can also report values above $FF, which
    // stand for no data. Such a value equals no file byte and so comes out as a difference.
    auto chip_byte = [&](std::uint32_t chip) -> std::uint16_t {
        if (memory_.enabled) return memory_.read_byte(chip);
        const std::uint32_t aligned = chip & ~3u;
        if (static_cast<std::int64_t>(aligned) != last_long) {
            access_.prepare_target_access(chip);
            long_value = target_read_long(access_.read_address(aligned));
            last_long = aligned;
        }
        // The long has its lowest address in the top byte. For chip address $1002 the aligned
        // address is $1000 and the shift is 24 - 8 * 2 = 8, which picks the third byte from the
        // top.
        return static_cast<std::uint8_t>(long_value >> (24 - 8 * (chip & 3)));
    };
    line("");
    text("Verifying.");
    text(progress_prefix());
    std::vector<ObjectChunk> records;
    std::string error;
    if (!object_records(records, error)) {
        access_.error = true;
        line("");
        fail(exit_code::no_object_file, {"Error while loading S-record file."});
        return;
    }
    std::uint64_t differences = 0;
    // Starts at low so that the closing text has an address to show even when the file gives no
    // records.
    std::uint32_t last = low;
    std::size_t number = 0;
    for (const ObjectChunk& r : records) {
        // The address is refreshed at records 1, 21, 41 and so on, which keeps the output small
        // for files with many short records.
        if (++number % 20 == 1) text(backspaces() + hex_address(r.address));
        for (std::size_t i = 0; i < r.data.size(); ++i) {
            const std::uint32_t a = r.address + static_cast<std::uint32_t>(i);
            // A record may reach past the range or the module, for instance after the user chose
            // to continue in the range check. Those bytes are passed over without being read or
            // counted.
            if (a < low || a > high || !access_.address_in_module(a)) continue;
            const std::uint16_t chip = chip_byte(access_.chip_address(a));
            // A preserved address may differ from the file without being an error. The question is
            // asked only after a mismatch, so matching bytes skip the lookup.
            if (chip == r.data[i] || access_.address_in_preserve_range(a)) continue;
            ++differences;
            text(backspaces() + hex_address(a) + ". ");
            line("Verify error at address $" + hex_address(a) + ".");
            text("Byte in module is $" + byte_hex_or_unknown(chip) + " and should be $" + text::hex(r.data[i], 2) +
                 ".\a");
            // An unattended run ends at its first difference; only a user can choose to go on and
            // collect a total.
            if (unattended()) {
                fail(exit_code::verify_difference);
                return;
            }
            if (!ask_yes_no("Verify error at address $" + hex_address(a) + ".  Byte in module is $" +
                            byte_hex_or_unknown(chip) + " and should be $" + text::hex(r.data[i], 2) +
                            ".  Continue Verifying")) {
                access_.finish_target_access();
                fail(exit_code::verify_difference, {" - Verify Terminated."});
                return;
            }
            // The messages have left the progress line, so its opening is printed again. The next
            // backspaces then take back this text and not part of a message.
            line("");
            text("Verifying.");
            text(progress_prefix());
        }
        // Inclusive end of the record just compared. After the last record it is the address shown
        // in the closing text.
        last = r.address + static_cast<std::uint32_t>(r.data.size()) - 1;
        if (cancel_pressed()) {
            access_.finish_target_access();
            fail(exit_code::verify_cancelled, {" Verify canceled by user."});
            return;
        }
    }
    text(backspaces() + hex_address(last) + ". ");
    access_.finish_target_access();
    // Differences the user chose to verify past are still differences.
    if (differences != 0) {
        fail(exit_code::verify_difference, {"Verify found " + std::to_string(differences) + " differing bytes."});
        return;
    }
    line("Verified.");
}

// ---- upload ----------------------------------------------------------------------------------------

void ModuleEngine::ask_upload_range() {
    if (const auto r = ask_range("Start Address?")) upload_range(r->start, r->end);
}

// Collects the whole range as S-record text in memory and writes the file in one go at the end.
// Until then each early return, including a cancel, leaves the disk untouched.
void ModuleEngine::upload_range(std::uint32_t low, std::uint32_t high) {
    std::string name;
    for (;;) {
        const auto answer = answers().text("", "S19 File ?", 30);
        if (!answer) return;
        name = trim_blanks(*answer);
        // A user is asked again until the name is not blank. Unattended, a blank answer ends the
        // loop, since asking again could go on forever.
        if (!name.empty() || unattended()) break;
    }
    // A device or pipe is written as named: "/dev/full" must not become a new "/dev/full.S19".
    if (!names_device_or_pipe(name)) name = default_extension(name, "S19");
    // Only a name without a folder part is moved to the default directory; a name that gives its
    // own path is kept as it is.
    if (just_path_name(name).empty() && !options_.default_directory.empty())
        name = add_backslash(options_.default_directory) + name;
    // Declining to overwrite is an ordinary way out: it returns without reporting a failure.
    if (file_exists(name) && !ask_yes_no("File " + name + " already exists, overwrite file ")) return;
    const auto path = resolve_output_path(name);
    // The upload is written at its end, through a temporary file renamed over the old one (a
    // failed upload leaves an existing file as it was; a link is written through, a device
    // in place). A folder that cannot take the file is refused before anything is read.
    auto writable = [](const std::filesystem::path& p) {
        // A bare file name has no parent path, so the current folder is tested in its place.
        const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
        std::error_code ec;
        // A device or pipe is written in place, so only its own write permission counts and its
        // folder may be read-only.
        if (std::filesystem::exists(p, ec) && !std::filesystem::is_regular_file(p, ec))
            return ::access(p.c_str(), W_OK) == 0;
        // The temporary file and the rename need a writable folder. An existing file must be
        // writable as well, because a rename alone would replace even a write-protected one.
        return ::access(folder.c_str(), W_OK) == 0 && (!std::filesystem::exists(p, ec) || ::access(p.c_str(), W_OK) == 0);
    };
    if (!path || !writable(*path)) {
        line("");
        fail(exit_code::upload_create, {"Unable to open file " + name + " for uploading."});
        return;
    }
    std::string out;
    line("");
    text("Uploading to " + name + " .");
    text(progress_prefix());
    ProgrammerMemory::Enabled cache(memory_, settings_.buffering);
    std::uint32_t record_start = low;
    std::vector<std::uint8_t> record;
    std::uint64_t unreadable = 0;
    // Ends the record being collected and moves the start past it: 16 bytes from $1000 leave the
    // next start at $1010. With nothing collected it does nothing, so it may be called at each gap
    // and once more at the end.
    auto write_record = [&] {
        if (record.empty()) return;
        out += upload_record(record_start, record);
        out += style_.upload_line_end;
        record_start += static_cast<std::uint32_t>(record.size());
        record.clear();
    };
    // Counts in 64 bits because high may be $FFFFFFFF. A 32-bit counter would wrap to 0 there and
    // the loop would not end.
    for (std::uint64_t a64 = low; a64 <= high; ++a64) {
        const auto a = static_cast<std::uint32_t>(a64);
        if ((a & 0xFF) == 0) text(backspaces() + hex_address(a));
        // An address outside the module is not read at all. It makes a gap in the file but does
        // not count as unreadable.
        const std::uint16_t value = access_.address_in_module(a) ? memory_.read_byte(access_.chip_address(a)) : kOutsideModule;
        if (value <= 0xFF) {
            record.push_back(static_cast<std::uint8_t>(value));
            // Records count 16 bytes from the start or from the last gap, not from round
            // addresses: an upload from $1003 has its first record at $1003 to $1012.
            if (record.size() == 16) write_record();
        } else {
            // A byte that could not be read is left out, not written as data.
            if (value == kUnreadable) ++unreadable;
            // A gap closes the record early, since a record holds only consecutive bytes. If $1005
            // is missing, $1000 to $1004 become a record of five bytes and the next one starts at
            // $1006.
            write_record();
            record_start = a + 1;
        }
        // The keyboard is polled once per 16 addresses, at those ending in F.
        if ((a & 0x0F) == 0x0F && cancel_pressed()) {
            text(backspaces() + hex_address(a) + " - ");
            fail(exit_code::upload_cancelled, {"Upload canceled by user."});
            return;
        }
    }
    // The loop writes only full records and those cut by a gap, so the bytes left at the end of
    // the range still need this call.
    write_record();
    if (!write_file_atomically(*path, out)) {
        text(" - ");
        fail(exit_code::upload_write, {"File write error during upload.\a"});
        return;
    }
    access_.finish_target_access();
    text(backspaces() + hex_address(style_.upload_ends_after_last ? high + 1 : high) + ". ");
    // The file has been written by now and stays. The failure only tells that it has gaps where
    // bytes could not be read.
    if (unreadable != 0) {
        fail(exit_code::upload_write,
             {"Uploaded without " + std::to_string(unreadable) + " bytes that could not be read."});
        return;
    }
    line("Uploaded.");
}

// ---- module view -----------------------------------------------------------------------------------

void ModuleEngine::show_module() {
    if (unattended()) {
        // A script has no memory window: the range goes to the status output.
        const auto r = ask_range("Start Address?");
        if (!r) return;
        // The counter is 64 bits wide so that a range ending at $FFFFFFFF still ends the loop.
        // Rows hold 16 bytes counted from the start address, so a start of $1004 gives rows at
        // $1004, $1014 and so on.
        for (std::uint64_t a = r->start; a <= r->end; ++a) {
            if ((a - r->start) % 16 == 0) {
                line("");
                text(hex8(static_cast<std::uint32_t>(a)) + " ");
            }
            text(text::hex(access_.read_chip_byte(access_.chip_address(static_cast<std::uint32_t>(a))), 2) + " ");
        }
        return;
    }
    const auto address = answers().hex_value("Show Address?", style_.address_digits, trim_blanks(hex_address(module_.base)));
    if (!address) return;
    // Signed 64-bit arithmetic makes an address below the base negative: $0FFF with base $1000
    // gives -1. Unsigned, it would become a huge offset.
    const std::int64_t offset = std::int64_t{*address} - module_.base;
    if (offset < 0 || offset > std::int64_t{module_.size()} - 1) {
        line("");
        line("Show address does not point into module.\a");
        return;
    }
    {
        // The inner block ends the cache setting before target access is finished.
        ProgrammerMemory::Enabled cache(memory_, settings_.buffering);
        view().show_memory(*address, module_.base, module_.base + module_.size() - 1,
                           std::int64_t{module_.base} - module_.start());
    }
    access_.finish_target_access();
}

// ---- serial numbers ----------------------------------------------------------------------------

bool ModuleEngine::read_serial_file() {
    // Reports its own failure, so callers need only return on false. The next number is blanked in
    // the view, because the one shown before can no longer be relied on.
    if (serial_.read(serial_file_)) return true;
    view().config_text(ConfigField::next_serial, "Next Serial = ");
    const std::string message = "Error reading Serial File " + serial_file_;
    answers().error_box(message);
    fail(exit_code::serial_parse_or_range, {message});
    return false;
}

void ModuleEngine::choose_serial_file() {
    const auto name = answers().choose_file(FileKind::serial, "Choose Serial File to Load",
                                            "VNK Serial File (*.ser) | *.ser", options_.default_directory);
    if (!name) return;
    if (!file_exists(*name)) {
        line("");
        fail(exit_code::file_missing, {".SER file " + *name + " not found.\a"});
        return;
    }
    // Stored before the read because read_serial_file takes the name from this member.
    serial_file_ = *name;
    if (!read_serial_file()) return;
    view().config_text(ConfigField::serial_file, "Serial File = " + serial_file_);
    // The cut at 30 characters includes the 14 of the label, which leaves 16 for the number.
    view().config_text(ConfigField::next_serial, ("Next Serial = " + serial_.display_text()).substr(0, 30));
}

// The order is what keeps numbers unique: read the file again, check that the place is erased,
// store the next number in the file, program, then read back. Up to the erased check a failure
// uses up no number; once the file has moved on, the number is spent even if programming fails.
void ModuleEngine::program_serial_number() {
    if (!serial_.loaded()) {
        end_line();
        line("No serial file chosen. Choose one with Specify Serial File (CS) first.");
        return;
    }
    // Edits made to the file since the last number count.
    if (!read_serial_file()) return;
    const std::uint32_t address = serial_.address();
    // The file names the place as the family's users know it; programming needs both forms.
    const std::uint32_t object = style_.serial_address_is_object ? address : access_.object_address(address);
    // The object address steers the program buffer below, while the blank check and the read-back
    // address the chip directly.
    const std::uint32_t chip = access_.chip_address(object);
    // Bytes, number and display text are all taken now, because serial_ moves on to the next
    // number before programming starts.
    const std::vector<std::uint8_t> bytes = serial_.current_bytes();
    // The log names numbers by their bytes: a number need not be printable.
    auto hex_number = [](const SerialNumberFile& f) {
        std::string out = "$";
        for (std::uint8_t b : f.current_bytes()) out += text::hex(b, 2);
        return out;
    };
    const std::string number = hex_number(serial_);
    const std::string display = serial_.display_text();
    access_.reset_buffer();
    // program_byte is given no address, so the place has to be set beforehand. The bounds are
    // rounded down to whole longs: for object address $1006 they become $1004 and $1018.
    access_.current_address = object;
    access_.range_low = object & ~3u;
    access_.range_high = (object + 18) & ~3u;
    load_program_routine();
    end_line();
    // Programming only clears bits: a number written over data would mix with it.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint16_t value = access_.read_chip_byte(chip + static_cast<std::uint32_t>(i));
        // Only $FF passes. A value above $FF means the byte could not be read, and it is refused
        // too, since nothing shows that the place is empty.
        if (value == 0xFF) continue;
        const std::string where = hex8(address + static_cast<std::uint32_t>(i));
        const std::string message = "Serial number " + number + " not programmed: the byte at address $" + where +
                                    (value <= 0xFF ? " is $" + text::hex(value, 2) + ", not erased." : " cannot be read.");
        text("Programming serial number " + display + " at address $" + hex8(address));
        line(" Failed.");
        answers().error_box(message);
        fail(exit_code::serial_program, {message});
        return;
    }
    // The number is taken from the file before it reaches the part: a run that fails after
    // this never hands the same number to the next part. The last number of the range has
    // no next one; it is programmed and then reported (55), as the file cannot say "used".
    SerialNumberFile next = serial_;
    const bool advances = next.next_serial_number();
    if (advances) {
        if (!next.write(serial_file_)) {
            const std::string message = "Error writing Serial File " + serial_file_;
            answers().error_box(message);
            fail(exit_code::serial_write, {message, "Serial number " + number + " was not programmed."});
            return;
        }
        serial_ = next;
        view().config_text(ConfigField::next_serial, ("Next Serial = " + serial_.display_text()).substr(0, 30));
    }
    // Said before programming: a run that a lost link ends still names the number it used.
    const std::string used = advances ? "Serial number " + number + " is taken; the file holds " + hex_number(serial_) +
                                            " next."
                                      : "Serial number " + number + " is the last of its range.";
    line(used);
    text("Programming serial number " + display + " at address $" + hex8(address));
    // The blocks' addresses would overwrite the serial number's own address in the text.
    {
        const ModuleAccess::QuietBlocks quiet(access_);
        for (std::uint8_t b : bytes) access_.program_byte(b);
        // Bytes still waiting in the buffer must reach the part before the read-back below, or it
        // would find them missing.
        access_.flush_program_buffer();
    }
    // Success is decided by reading the chip again, byte by byte, and the error flag is cleared
    // only after every byte matched.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (access_.read_chip_byte(chip + static_cast<std::uint32_t>(i)) != bytes[i]) {
            line(" Failed.");
            answers().error_box("Error writing Serial File " + serial_file_);
            fail(exit_code::serial_program, {used});
            return;
        }
    }
    line(" Success.");
    access_.error = false;
    if (!advances) {
        const std::string message = "Error - Can NOT update Serial Number.";
        answers().error_box(message);
        fail(exit_code::serial_advance, {message});
    }
}

// ---- device checksum ------------------------------------------------------------------------------

void ModuleEngine::verify_crc_checksum() {
    // A small routine is written to the target and computes a checksum over each block of the
    // module, while the host computes the same over the file's bytes. Block by block the two must
    // agree, and the first mismatch ends the run.
    end_line();
    if (!object_file_chosen_) {
        set_current_command(command::SS);
        fail(exit_code::no_object_file, {"Error - S record file is not selected.\a"});
        return;
    }
    // Blocks are built from runs of consecutive addresses, which needs the sorted chunks that
    // image_ delivers.
    if (!settings_.sort_records || options_.nosort) {
        text("Sorting must be enabled to verify checksum.");
        access_.error = true;
        fail(exit_code::crc_nosort);
        return;
    }
    load_program_routine();
    // The routine runs in the RAM buffer, or over the algorithm's table (kept and put back)
    // when the buffer is too small for it.
    const std::span<const std::uint8_t> routine = checksum_routine();
    // Rounded up to whole longs: a routine of 10 bytes takes (10 + 3) / 4 = 3 longs. The resize
    // below fills the two spare bytes with zeros.
    const auto longs = static_cast<std::uint32_t>((routine.size() + 3) / 4);
    const bool in_buffer = module_.buffer_size() >= style_.checksum_work_bytes;
    const std::uint32_t work = in_buffer ? module_.ram_buffer() : settings_.algorithm_start;
    std::vector<std::uint32_t> kept;
    // Must happen before the routine is written. It saves the whole work area, not just the longs
    // that the routine itself covers.
    if (!in_buffer)
        for (std::uint32_t i = 0; i < (style_.checksum_work_bytes + 3) / 4; ++i) kept.push_back(target_read_long(work + 4 * i));
    // From here on every way out has to call this, or the algorithm's table stays overwritten. The
    // bytes go back highest first, as they were read: $12345678 becomes 12 34 56 78. When the RAM
    // buffer was used, kept is empty and nothing is written.
    auto restore = [&] {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::uint32_t v = kept[i];
            const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                       static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
            target_write_block(work + 4 * static_cast<std::uint32_t>(i), b);
        }
        if (!kept.empty()) checksum_routine_written(work);
    };
    std::vector<std::uint8_t> image(routine.begin(), routine.end());
    image.resize(std::size_t{longs} * 4);
    target_write_block(work, image);
    checksum_routine_written(work);
    // Each later message takes back the blanks after the opening text (when they overwrite).
    const std::string field = style_.checksum_overwrites ? std::string(28, ' ') : std::string();
    const std::string back = std::string(field.size(), '\b');
    text("Verifying " + style_.checksum_name + " Checksum of device " + field);
    if (!image_.load_object_chunks(object_file_)) {
        text(back + "... Error while loading S-record file.");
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
        // Leaving out foreign and preserved bytes here also splits the blocks at those places, so
        // the device does not include them in its checksum.
        if (access_.address_in_module(a) && !access_.address_in_preserve_range(a)) bytes.emplace_back(a, byte);
    }
    // Without this test the loop below would have no blocks to compare and the run would end in a
    // success message.
    if (bytes.empty()) {
        text(back + "... Error - no valid data in range of module.");
        access_.error = true;
        restore();
        fail(exit_code::crc_no_data);
        return;
    }
    // A limit of 0 in the style means none: the block may then be as long as all the bytes
    // together.
    const std::size_t limit = style_.checksum_block_limit ? style_.checksum_block_limit : bytes.size();
    bool cancelled = false;
    for (std::size_t at = 0; at < bytes.size() && !cancelled;) {
        // The block grows until an address is skipped or the limit is reached. With a limit of 4
        // and bytes at $100 to $105 and $110, the blocks are $100-$103, $104-$105 and $110-$110. A
        // block must not span a gap, since the device works over every address from first to last.
        std::size_t end = at + 1;
        while (end < bytes.size() && end - at < limit && bytes[end].first == bytes[end - 1].first + 1) ++end;
        std::vector<std::uint8_t> block;
        for (std::size_t i = at; i < end; ++i) block.push_back(bytes[i].second);
        const std::uint32_t first = bytes[at].first, last = bytes[end - 1].first;
        if (field.empty()) end_line();
        text(back + "block " + hex8(first) + "-" + hex8(last) + " ... ");
        if (device_checksum(work, first, last) != host_checksum(block)) {
            text("Error in block.");
            access_.error = true;
            restore();
            fail(exit_code::crc_mismatch);
            return;
        }
        at = end;
        // A cancel only ends the loop, so that the work area is put back before the message.
        cancelled = cancel_pressed();
    }
    restore();
    if (cancelled) {
        fail(exit_code::crc_mismatch, {"Canceled by user."});
        return;
    }
    if (field.empty()) line("(vs S-record) ... Success.");
    else text(back + "(vs S-record) ... Success.");
}

} // namespace varnok::programmer
