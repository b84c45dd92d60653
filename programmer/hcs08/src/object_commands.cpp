// The object file (SS), its range check, verify (VM, VR), upload (UM, UR) and the module
// view (SM).
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/kstring.h"
#include "base/status_output.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "probe/hcs08/bdm.h"
#include "programmer/common/upload_records.h"
#include "programmer/hcs08/engine.h"

namespace varnok::programmer::hcs08 {

using bdm::AlgorithmLoader;

namespace {
std::string paged(std::uint32_t a) { return AlgorithmLoader::paged_address_text(a); }
std::string hex8(std::uint32_t v) { return text::hex(v, 8); }
// The progress address is overwritten in place: five backspaces go back over the five blanks that
// end kProgressPrefix. The two lengths must change together. The prefix's own leading backspace
// removes the dot printed just before it.
const std::string kBackspaces(5, '\b');
constexpr std::string_view kProgressPrefix = "\b Address $     ";
} // namespace

bool Hcs08ProgrammerEngine::ask_yes_no(std::string_view message) {
    line("");
    std::string question;
    // Bells are sent to the status output at once and left out of the question. Callers leave off
    // the question mark: "Continue \a" rings and asks "Continue ?".
    for (char c : message) {
        if (c == '\a') text("\a");
        else question += c;
    }
    return answers().yes_no(question + "?");
}

void Hcs08ProgrammerEngine::specify_object_file() {
    const auto name = answers().choose_file(FileKind::object, "Specify Object File to Load",
                                            "Object File (*.s19;*.elf;*.abs) | *.s19;*.elf;*.abs",
                                            options_.default_directory);
    // A dismissed dialog or a missing file leaves the previously chosen object file in force.
    if (!name) return;
    if (!file_exists(*name)) {
        line("");
        fail(exit_code::file_missing, {"Object file " + *name + " not found.\a"});
        return;
    }
    set_object_file(*name);
    view().config_text(ConfigField::object_file, "Object File = " + *name);
}

// The object file's records must each lie in the module (in one of its address ranges when
// it has some). The records are those the programming reads: every object file type, not
// only S-records, so no byte is dropped unseen.
bool Hcs08ProgrammerEngine::check_object_ranges(std::uint32_t low, std::uint32_t high) {
    // With the check switched off the file is not even read here, so a bad file first shows when
    // the command itself loads it.
    if (options_.skip_range_check) return true;
    line("");
    text("Checking range of S records.");
    // Each way out from here on stops the indicator before it prints anything more.
    busy_indicator().start();
    std::vector<ObjectChunk> records;
    bool read = false;
    std::string error;
    // verify_range makes the same choice, so the check sees the records in the form the verify
    // uses. The nosort option overrides the algorithm's wish to sort.
    if (loader_.info.sort_records && !options_.nosort) {
        read = image_.load_object_chunks(object_file_);
        if (read) records = image_.chunks();
    } else {
        read = object_records_from_lines(records, error);
    }
    if (!read) {
        busy_indicator().stop();
        if (!error.empty()) line("Error in " + object_file_ + " " + error + ".");
        text("Error reading S record file.\a");
        fail(exit_code::bad_srecord);
        return false;
    }
    const auto& ranges = loader_.info.address_ranges;
    const std::uint64_t base = module_.base;
    for (const ObjectChunk& r : records) {
        if (cancel_pressed()) {
            busy_indicator().stop();
            fail(exit_code::cancelled, {"Canceled by user."});
            return false;
        }
        const std::uint64_t first = r.address;
        // The last address is inclusive and 64 bits wide, so a record at the top of the 32-bit
        // space does not wrap.
        const std::uint64_t last = first + r.data.size() - 1;
        bool accepted = false;
        // The low and high arguments count only when the algorithm has no ranges. Otherwise a
        // record must fit into a single range: with ranges 0x000 to 0x0FF and 0x100 to 0x1FF, a
        // record from 0x0F0 to 0x10F is refused although both its halves are covered.
        if (ranges.empty()) {
            accepted = low <= first && last <= high;
        } else {
            for (const auto& range : ranges)
                if (base + range.low <= first && last <= base + range.high) accepted = true;
        }
        if (accepted) continue;
        busy_indicator().stop();
        line(" Invalid address detected.");
        const std::string what = "Invalid addresses in srecord block from $" + hex8(static_cast<std::uint32_t>(first)) +
                                 " to $" + hex8(static_cast<std::uint32_t>(last)) + ".";
        if (unattended()) {
            fail(exit_code::serial_parse_or_range, {what});
            return false;
        }
        line(what);
        // A yes accepts the records not yet looked at as well; the question is not repeated.
        // verify_range later skips single bytes outside the module.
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

void Hcs08ProgrammerEngine::ask_verify_range() {
    if (!object_file_chosen_) {
        line("");
        fail(exit_code::no_object_file, {"Error - S record file not selected.\a"});
        return;
    }
    if (const auto r = ask_range("Start Address? ")) verify_range(r->start, r->end);
}

void Hcs08ProgrammerEngine::verify_range(std::uint32_t low, std::uint32_t high) {
    // Repeated from ask_verify_range because this method also has to hold for a caller that brings
    // its own range.
    if (!object_file_chosen_) {
        line("");
        set_current_command(command::SS);
        access_.finish_target_access();
        fail(exit_code::no_object_file, {"Error - S record file is not selected.\a"});
        return;
    }
    // The check has already reported its failure or the user's refusal, so nothing is added here.
    if (!check_object_ranges(low, high)) return;
    // A local object, so it is released on each return path, the early ones included.
    ProgrammerMemory::Enabled cache(memory_);
    line("");
    text("Verifying.");
    text(kProgressPrefix);
    std::vector<ObjectChunk> records;
    // The records are loaded again because the check keeps its list to itself, and with the range
    // check switched off it loads none.
    if (loader_.info.sort_records && !options_.nosort) {
        if (!image_.load_object_chunks(object_file_)) {
            access_.error = true;
            line("");
            fail(exit_code::no_object_file, {"Error while loading S-record file."});
            return;
        }
        records = image_.chunks();
    } else {
        std::string error;
        if (!object_records_from_lines(records, error)) {
            line("");
            fail(exit_code::no_object_file, {"Error while loading S-record file."});
            return;
        }
    }
    std::uint64_t differences = 0;
    std::uint32_t last = low;
    std::size_t number = 0;
    for (const ObjectChunk& r : records) {
        // Shows the address for records 1, 21, 41 and so on, which keeps the output from slowing
        // the verify.
        if (++number % 20 == 1) text(kBackspaces + paged(r.address));
        for (std::size_t i = 0; i < r.data.size(); ++i) {
            const std::uint32_t a = r.address + static_cast<std::uint32_t>(i);
            // Bytes outside the asked range or the module are passed over: they are neither read
            // nor counted as differences.
            if (a < low || a > high || !access_.address_in_module(a)) continue;
            // The value stays 16 bits wide for the comparison. Cut to a byte, a result such as
            // 0x1FF would match a file byte of 0xFF.
            const std::uint16_t chip = memory_.read_byte(access_.chip_address(a));
            // Preserved ranges may differ from the file, since program_byte normally leaves them
            // out; such bytes are not reported.
            if (chip == r.data[i] || access_.address_in_preserve_range(a)) continue;
            ++differences;
            text(kBackspaces + paged(a) + ". ");
            line("Verify error at address $" + paged(a) + ".");
            text("Byte in module is $" + byte_hex_or_unknown(chip) + " and should be $" + text::hex(r.data[i], 2) +
                 ".\a");
            // With nobody to ask, the first difference ends the verify.
            if (unattended()) {
                fail(exit_code::verify_difference);
                return;
            }
            if (!ask_yes_no("Verify error at address $" + paged(a) + ".  Byte in module is $" +
                            byte_hex_or_unknown(chip) + " and should be $" + text::hex(r.data[i], 2) +
                            ".  Continue Verifying")) {
                access_.finish_target_access();
                fail(exit_code::verify_difference, {" - Verify Terminated."});
                return;
            }
            line("");
            text("Verifying.");
            text(kProgressPrefix);
        }
        // Remembered for the closing progress line, which shows the end of the last record even if
        // part of it was skipped.
        last = r.address + static_cast<std::uint32_t>(r.data.size()) - 1;
        // Cancelling is looked for once per record, so a long record is finished first.
        if (cancel_pressed()) {
            access_.finish_target_access();
            fail(exit_code::verify_cancelled, {" Verify canceled by user."});
            return;
        }
    }
    text(kBackspaces + paged(last) + ". ");
    access_.finish_target_access();
    // Differences the user chose to verify past are still differences.
    if (differences != 0) {
        fail(exit_code::verify_difference, {"Verify found " + std::to_string(differences) + " differing bytes."});
        return;
    }
    line("Verified.");
}

// ---- upload ----------------------------------------------------------------------------------------

void Hcs08ProgrammerEngine::ask_upload_range() {
    if (const auto r = ask_range("Start Address?")) upload_range(r->start, r->end);
}

void Hcs08ProgrammerEngine::upload_range(std::uint32_t low, std::uint32_t high) {
    std::string name;
    for (;;) {
        const auto answer = answers().text("", "S19 File ?", 30);
        if (!answer) return;
        name = trim_blanks(*answer);
        // An empty name is asked for again, but not without a user, where the same empty answer
        // could come back forever.
        if (!name.empty() || unattended()) break;
    }
    name = default_extension(name, "S19");
    // The default directory is added only to a bare file name; a name with its own path keeps it.
    if (just_path_name(name).empty() && !options_.default_directory.empty())
        name = add_backslash(options_.default_directory) + name;
    if (file_exists(name) && !ask_yes_no("File " + name + " already exists, overwrite file ")) return;
    const auto path = resolve_output_path(name);
    // The upload goes to a temporary file first: a failed upload leaves an existing file as it was.
    std::filesystem::path temporary;
    std::ofstream out;
    if (path) {
        temporary = *path;
        // Appending the suffix, as in "a.S19.tmp", keeps the temporary file in the target's
        // directory, so the later rename does not have to cross file systems.
        temporary += ".tmp";
        out.open(temporary, std::ios::binary | std::ios::trunc);
    }
    // Both tests are needed: a stream that was not opened at all still reports no error, so an
    // unresolved path would slip through a test of the stream alone.
    if (!path || !out) {
        line("");
        fail(exit_code::upload_create, {"Unable to open file " + name + " for uploading."});
        return;
    }
    // The stream is closed before the removal because Windows does not normally delete a file that
    // is still open. A failed removal is ignored, as the command has failed already.
    auto discard = [&] {
        out.close();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    };
    line("");
    text("Uploading to " + name + " .");
    text(kProgressPrefix);
    ProgrammerMemory::Enabled cache(memory_);
    std::uint32_t record_start = low;
    std::vector<std::uint8_t> record;
    auto write_record = [&] {
        if (record.empty()) return;
        out << upload_record(record_start, record) << '\n';
        // Moves the start past the bytes just written: 16 bytes at 0x1000 leave 0x1010 for the
        // next record.
        record_start += static_cast<std::uint32_t>(record.size());
        record.clear();
    };
    // The counter has 64 bits because with high at 0xFFFFFFFF a 32-bit one would wrap to 0 and the
    // loop would not end.
    for (std::uint64_t a64 = low; a64 <= high; ++a64) {
        const auto a = static_cast<std::uint32_t>(a64);
        if ((a & 0xFF) == 0) text(kBackspaces + paged(a));
        if (access_.address_in_module(a)) {
            record.push_back(static_cast<std::uint8_t>(memory_.read_byte(access_.chip_address(a))));
            if (record.size() == 16) write_record();
        } else {
            // An address outside the module ends the record, since a record has one start address
            // and no holes. If 0x1000 to 0x1004 are inside and 0x1005 is not, five bytes are
            // written and the next record is set to start at 0x1006.
            write_record();
            record_start = a + 1;
        }
        if ((a & 0x0F) == 0x0F && cancel_pressed()) {
            text(kBackspaces + paged(a) + " - ");
            discard();
            fail(exit_code::upload_cancelled, {"Upload canceled by user."});
            return;
        }
    }
    write_record();
    // Closing writes out what is still buffered, so an error such as a full disk may show only
    // now. The stream is therefore tested after the close and before the rename replaces an
    // existing file.
    out.close();
    std::error_code renamed;
    if (out) std::filesystem::rename(temporary, *path, renamed);
    if (!out || renamed) {
        discard();
        text(" - ");
        fail(exit_code::upload_write, {"File write error during upload.\a"});
        return;
    }
    access_.finish_target_access();
    text(kBackspaces + paged(high) + ". ");
    line("Uploaded.");
}

// ---- module view -----------------------------------------------------------------------------------

void Hcs08ProgrammerEngine::show_module() {
    if (unattended()) {
        // A script has no memory window: the range goes to the status output.
        const auto r = ask_range("Start Address?");
        if (!r) return;
        for (std::uint64_t a = r->start; a <= r->end; ++a) {
            // Rows count from the start of the range, not from multiples of 16: a range from
            // 0x1005 has its second row at 0x1015.
            if ((a - r->start) % 16 == 0) {
                line("");
                text(hex8(static_cast<std::uint32_t>(a)) + " ");
            }
            text(text::hex(access_.read_chip_byte(access_.chip_address(static_cast<std::uint32_t>(a))), 2) + " ");
        }
        return;
    }
    const auto address =
        answers().hex_value("Show Address?", 5, trim_blanks(paged(module_.base)));
    if (!address) return;
    // Signed 64-bit arithmetic turns an address below the base into a negative offset instead of a
    // huge one. For a module of size 0 the upper limit is -1, so no address passes.
    const std::int64_t offset = std::int64_t{*address} - module_.base;
    if (offset < 0 || offset > std::int64_t{module_.size()} - 1) {
        line("");
        line("Show address does not point into module.\a");
        return;
    }
    // The view works with object addresses; the last argument is what must be subtracted from one
    // to get the chip address. It is signed because start may lie above base: base 0 and start
    // 0x8000 give -0x8000.
    view().show_memory(*address, module_.base, module_.base + module_.size() - 1,
                       std::int64_t{module_.base} - module_.start());
    // Bytes cached before the view was shown are dropped, so later commands read the chip again.
    memory_.invalidate();
    access_.finish_target_access();
}

} // namespace varnok::programmer::hcs08
