// Blank check (BM, BR), erase (EB, EW, EM, with preserved ranges), programming single bytes
// and words (PB, PW) and the object file (PM, PR).
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "base/kstring.h"
#include "base/srecord.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "programmer/common/module_engine.h"
#include "programmer/common/upload_records.h"

namespace varnok::programmer {

namespace {

// The bytes of an S-record file by address; empty when it is missing or damaged.
std::map<std::uint32_t, std::uint8_t> kept_bytes(const std::filesystem::path& file) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const SrecordLine r = read_srecord_line(line);
        // One bad line discards the whole file: half a set of kept bytes must not pass for a
        // complete one.
        if (r.kind == SrecordLine::Kind::bad) return {};
        if (r.kind != SrecordLine::Kind::data) continue;
        for (std::size_t i = 0; i < r.data.size(); ++i) bytes[r.address + static_cast<std::uint32_t>(i)] = r.data[i];
    }
    return bytes;
}

} // namespace

std::filesystem::path ModuleEngine::preserved_file() {
    return std::filesystem::path(state().program_directory) / "preserved.s19";
}

// Works on the ranges erase_range has just read and must run before the erase. First it swaps in
// bytes from the file for ranges that now read erased, then it logs what will go back and writes
// that to the file, so an erase that breaks off can be made good by the next one.
void ModuleEngine::keep_preserved() {
    const std::filesystem::path file = state().program_directory.empty() ? std::filesystem::path() : preserved_file();
    // A part that reads erased where data is to be kept lost it to an erase that did not
    // finish: the bytes kept then go back.
    const auto kept = file.empty() ? std::map<std::uint32_t, std::uint8_t>() : kept_bytes(file);
    bool from_file = false;
    for (Preserved& p : preserved_) {
        // A range with even one byte that is not $FF, or one that could not be read, is taken as
        // the chip has it.
        if (!p.all_erased || kept.empty()) continue;
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
            const auto it = kept.find(module_.base + p.low + static_cast<std::uint32_t>(i));
            // A hole in the file stops the copy, and the size test below then leaves this range
            // alone: it is replaced whole or not at all.
            if (it == kept.end()) break;
            bytes.push_back(it->second);
        }
        if (bytes.size() != p.bytes.size()) continue;
        p.bytes = std::move(bytes);
        p.readable.assign(p.bytes.size(), true);
        // The kept copy can itself be blank; then there is nothing to put back and the message is
        // not due.
        p.all_erased = std::all_of(p.bytes.begin(), p.bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
        from_file = from_file || !p.all_erased;
    }
    if (from_file) line("Preserved data kept by an erase that did not finish is put back (" + file.string() + ").");
    std::string records;
    for (const Preserved& p : preserved_) {
        // Blank ranges need no programming after an erase, so they are neither logged nor kept.
        if (p.all_erased) continue;
        std::string shown;
        for (std::size_t i = 0; i < p.bytes.size(); ++i) shown += " " + (p.readable[i] ? text::hex(p.bytes[i], 2) : "??");
        line("Preserved $" + text::hex(module_.base + p.low, 8) + ":" + shown);
        // Runs of readable bytes, as the upload writes them.
        for (std::size_t i = 0; i < p.bytes.size();) {
            if (!p.readable[i]) {
                ++i;
                continue;
            }
            // Twenty readable bytes in a row make a record of 16 and one of 4; an unreadable byte
            // ends a record, so the file holds no invented data.
            std::size_t end = i;
            while (end < p.bytes.size() && p.readable[end] && end - i < 16) ++end;
            records += upload_record(module_.base + p.low + static_cast<std::uint32_t>(i),
                                     std::span<const std::uint8_t>(p.bytes).subspan(i, end - i)) +
                       "\n";
            i = end;
        }
    }
    // Without a settings folder (a test's engine) the log is all there is.
    if (records.empty() || state().program_directory.empty()) return;
    std::string error;
    // A write that fails only warns: the erase goes on with the copy in preserved_.
    if (write_file_atomically(file, records, &error)) line("Preserved data kept in " + file.string() + " until the erase ends.");
    else line("Warning - preserved data could not be kept in a file: " + error);
}

// Returns object addresses with the end included, or nothing after a cancelled question or an
// error already reported. The tests use offsets from the base and the module's size; the address
// ranges are not looked at here.
std::optional<ModuleEngine::Range> ModuleEngine::ask_range(std::string_view start_prompt, EvenCheck even) {
    const auto start = answers().hex_value(start_prompt, style_.address_digits);
    if (!start) return std::nullopt;
    const std::int64_t size = module_.size();
    // Signed 64-bit, so a start below the base gives a negative offset: base $1000 and start $0FF0
    // give -16.
    const std::int64_t start_offset = std::int64_t{*start} - module_.base;
    if (start_offset < 0 || start_offset > size - 1) {
        line("");
        fail(exit_code::start_outside_module, {"Starting address is not in module.\a"});
        return std::nullopt;
    }
    // The offset from the base has to be even, not the address itself; the two differ when the
    // base is odd.
    if (even == EvenCheck::erase_words && (start_offset & 1)) {
        line("");
        fail(exit_code::ew_odd_start, {"Word erase starting address must be even.\a"});
        return std::nullopt;
    }
    const auto end = answers().hex_value("  End Address?", style_.address_digits);
    if (!end) return std::nullopt;
    const std::int64_t end_offset = std::int64_t{*end} - module_.base;
    if (end_offset < 0 || end_offset > size - 1 || *end < *start) {
        line("");
        fail(exit_code::end_outside_module, {"Ending address is not in module or is less than starting address.\a"});
        return std::nullopt;
    }
    // The end of a word erase names the last word, not its last byte; ask_erase_range adds 2 to
    // get the length.
    if (even == EvenCheck::erase_words && (end_offset & 1)) {
        line("");
        fail(exit_code::ew_odd_end, {"Word erase ending address must be even.\a"});
        return std::nullopt;
    }
    return Range{*start, *end};
}

// ---- blank check -----------------------------------------------------------------------------

void ModuleEngine::blank_check_range(std::uint32_t start, std::uint32_t length) {
    const std::uint32_t word_routine = module_.entry(table::word_blank_check);
    // The word routine covers whole words, so it is used only when start and length are both even;
    // from $8001 or over 5 bytes the byte routine runs.
    const bool word = word_routine != 0 && !(start & 1) && !(length & 1);
    const std::uint32_t routine = word ? word_routine : module_.entry(table::byte_blank_check);
    if (routine == 0) {
        line("");
        fail(exit_code::no_byte_check, {"Selected ." + slots().stem() + "P file does not implement byte checking."});
        return;
    }
    const RoutineResult r = run_blank_check(load_routine(routine, true), start, length);
    if (r.ok && !poll_keyboard(state())) {
        line("");
        line("Erased.");
        return;
    }
    // The routine stops one unit past the cell that failed: a word check ending at $8012 found the
    // word at $8010.
    const std::uint32_t failing = r.failed_at - (word ? 2u : 1u);
    // The read has to stay between prepare and finish, as in read_chip_byte.
    access_.prepare_target_access(failing);
    const std::uint32_t at = access_.read_address(failing);
    const std::uint16_t value = word ? target_read_word(at) : target_read_byte(at);
    access_.finish_target_access();
    const std::string where = hex_address(failing - module_.start() + module_.base);
    line("");
    if (word) {
        text("Module word not erased at address $" + where + " word is $" + text::hex(value, 4) + ".");
        fail(exit_code::word_not_erased);
    } else {
        text("Module byte not erased at address $" + where + " byte is $" + text::hex(value, 2) + ".");
        fail(exit_code::byte_not_erased);
    }
}

void ModuleEngine::ask_blank_check_range() {
    const auto r = ask_range("Start Address?");
    if (!r) return;
    blank_check_range(access_.chip_address(r->start), r->end - r->start + 1);
}

// ---- erase -------------------------------------------------------------------------------------

void ModuleEngine::ask_erase_range(bool words) {
    const auto r = ask_range("Start Address?", words ? EvenCheck::erase_words : EvenCheck::none);
    if (!r) return;
    // ask_range has only compared with the module's size; here both ends must also lie in the same
    // address range, as the erase runs straight through from one to the other.
    if (style_.erase_range_module_test) {
        if (!access_.address_in_module(r->start)) {
            line("");
            fail(exit_code::start_outside_module, {"Address range not in module.\a"});
            return;
        }
        // Saved now because the test of the end address overwrites it. Without ranges both values
        // are 0 and compare equal.
        const int start_range = access_.matched_range();
        if (!access_.address_in_module(r->end)) {
            line("");
            fail(exit_code::end_outside_module, {"Address range not in module.\a"});
            return;
        }
        if (access_.matched_range() != start_range) {
            line("");
            fail(exit_code::end_outside_module, {"Erase range is not contiguous memory.\a"});
            return;
        }
    }
    // The range $1000 to $1002 is 4 bytes long as words and 3 as bytes.
    const std::uint32_t length = r->end - r->start + (words ? 2 : 1);
    erase_range(module_.entry(words ? table::word_erase : table::byte_erase), access_.chip_address(r->start), length);
}

// Saves the preserved ranges, runs the erase routine and programs the ranges back. The start is a
// chip address and the length is in bytes. Saving happens just for the module erase, recognised by
// its routine address, and not on a secured device, where the user has to confirm instead.
void ModuleEngine::erase_range(std::uint32_t routine, std::uint32_t start, std::uint32_t length) {
    preserved_.clear();
    const bool whole = routine == module_.entry(table::module_erase);
    // Copied, as choose_module_again can read the algorithm again before the list is used below.
    const std::vector<algorithm::AddressPair> ranges = settings_.preserve_ranges;
    bool unreadable = false;
    if (whole && !ranges.empty()) {
        if (target_secured()) {
            if (!answers().yes_no("Warning - This device is secure. Erasing this device will completely erase the "
                                  "device. Memory regions set to be preserved will not be. Continue?")) {
                end_line();
                line("Erase Module Aborted. Module not erased.");
                return;
            }
        } else {
            // On a line of its own, after whatever line the last command left open.
            end_line();
            text("Preserving data before erase ... ");
            ProgrammerMemory::Enabled cache(memory_, settings_.buffering);
            for (const auto& r : ranges) {
                Preserved p;
                p.low = r.low;
                // The 64-bit counter lets a range that ends at $FFFFFFFF finish instead of
                // wrapping to 0.
                for (std::uint64_t a = std::uint64_t{module_.base} + r.low; a <= std::uint64_t{module_.base} + r.high; ++a) {
                    const std::uint16_t v = memory_.read_byte(access_.chip_address(static_cast<std::uint32_t>(a)));
                    // An unreadable location has no data to put back.
                    p.readable.push_back(v <= 0xFF);
                    unreadable = unreadable || v > 0xFF;
                    // Pushed for unreadable locations too, so that index i stays the offset from
                    // p.low.
                    p.bytes.push_back(static_cast<std::uint8_t>(v));
                    if (v != 0xFF) p.all_erased = false;
                }
                preserved_.push_back(std::move(p));
            }
            text("Done.");
            end_line();
            if (unreadable) line("Warning - preserved data that could not be read is not programmed back.");
            // The bytes have to be kept on disk before the erase routine is run.
            keep_preserved();
        }
    }

    const std::uint32_t pc = load_routine(routine, true);
    line("");
    text("Erasing.");
    busy_indicator().start();
    const bool back = run_erase(pc, start, length);
    busy_indicator().stop();
    const bool reported_ok = back && !poll_keyboard(state());
    bool failed = false;
    if (!reported_ok) {
        if (target_secured()) choose_module_again();
        else {
            text("Module could not be erased.\a");
            // Held back until the end, so that preserved data is still programmed back and the
            // failed erase is reported last.
            failed = true;
        }
    } else if (target_secured()) {
        text("Module erasure reported no errors. (Can not verify secured device).");
    } else {
        text(whole || !style_.range_erase_message ? "Module has been erased." : "Memory range erase function complete.");
    }

    if (style_.erase_reset_conditions) {
        // A copy again, because choose_module_again inside the loop can change the settings being
        // walked.
        for (const auto& c : std::vector<algorithm::EraseResetCondition>(settings_.erase_reset)) {
            // With mask $C0 and value $80 a byte of $BF matches, since $BF and $C0 give $80.
            if ((target_read_byte(c.address) & c.mask) == c.value) {
                choose_module_again();
                end_line();
            }
        }
    }

    // The preserved contents go back, from the erase's own copy.
    if (!ranges.empty() && !preserved_.empty() && !target_secured() && module_.chosen) {
        // program_byte would otherwise drop exactly these addresses; the flag is cleared again
        // before the error return below.
        access_.skip_preserve = true;
        access_.range_low = module_.base;
        access_.range_high = module_.base + module_.size() - 1;
        access_.error = false;
        load_program_routine();
        // On a line of its own, naming the addresses the "Preserved" lines named (the blocks
        // the routine programs start at aligned addresses before them).
        end_line();
        text("Re-programming preserved data ...");
        std::optional<ModuleAccess::QuietBlocks> quiet(std::in_place, access_);
        for (const Preserved& p : preserved_) {
            if (p.all_erased) continue;
            text(" $" + text::hex(module_.base + p.low, 8));
            // Also clears the error flag, which is why the loop must break on an error before the
            // next range gets here.
            access_.reset_buffer();
            access_.current_address = module_.base + p.low;
            for (std::size_t i = 0; i < p.bytes.size(); ++i) {
                if (p.readable[i]) {
                    access_.program_byte(p.bytes[i]);
                } else {
                    // An unreadable byte is stepped over: what is staged is programmed first, then
                    // the address moves on without a value for this one.
                    access_.flush_program_buffer();
                    ++access_.current_address;
                }
            }
            access_.flush_program_buffer();
            if (access_.error) break;
        }
        access_.skip_preserve = false;
        // Ended by hand before the messages below rather than at the end of the block.
        quiet.reset();
        if (access_.error) {
            // A file written by keep_preserved stays, so that the next module erase can take the
            // bytes from it.
            preserved_.clear();
            line("");
            fail(exit_code::programming, {"Error during programming."});
            return;
        }
        text(". Done.");
        // Back where they belong: the file has done its work.
        std::error_code ignored;
        if (!state().program_directory.empty()) std::filesystem::remove(preserved_file(), ignored);
    }
    preserved_.clear();
    if (failed) fail(exit_code::erase_failed);
}

// ---- PB and PW --------------------------------------------------------------------------------

void ModuleEngine::program_bytes(bool words) {
    const std::uint32_t step = words ? 2 : 1;
    const auto start = answers().hex_value("Start Address?", style_.address_digits);
    if (!start) return;
    const std::int64_t size = module_.size();
    const std::int64_t start_offset = std::int64_t{*start} - module_.base;
    if (words) {
        if (start_offset < 0 || start_offset > size - 1) {
            line("");
            fail(exit_code::pb_start_outside, {"Start address does not point into module.\a"});
            return;
        }
        if (start_offset & 1) {
            line("");
            fail(exit_code::pw_odd_start, {"Start address is not on an aligned word boundary.\a"});
            return;
        }
    } else if (!access_.address_in_module(*start)) {
        line("");
        fail(exit_code::pb_start_outside, {"Start address does not point into module.\a"});
        return;
    }
    std::uint32_t address = *start;
    for (;;) {
        const std::uint32_t chip = access_.chip_address(address);
        // Reads the chip anew at each call, once for the prompt and once after programming to
        // compare. A word has its high byte at the lower address.
        auto present = [&] {
            return words ? (std::uint32_t{access_.read_chip_byte(chip)} << 8 | access_.read_chip_byte(chip + 1))
                         : std::uint32_t{access_.read_chip_byte(chip)};
        };
        // A cancelled prompt counts as ".", which ends the command below.
        const std::string answer =
            answers()
                .text(words ? "Program word" : "Program byte", hex_address(address) + " = " + text::hex(present(), words ? 4 : 2),
                      words ? 5 : 3)
                .value_or(".");
        std::string typed = answer.substr(0, words ? 5 : 3);
        char direction = '+';
        // The last character may give the direction: "12-" programs $12 and steps back, "12="
        // stays on the address, "12" goes forward.
        if (!typed.empty() && (typed.back() == '+' || typed.back() == '-' || typed.back() == '=')) {
            direction = typed.back();
            typed.pop_back();
        }
        if (const auto value = text::parse_hex(typed)) {
            load_program_routine();
            access_.reset_buffer();
            access_.current_address = address;
            access_.range_low = address;
            access_.range_high = address + 3;
            // The user names the address here, so a preserved range does not stop the write.
            access_.skip_preserve = true;
            // High byte first; program_byte moves current_address on for the low one.
            if (words) access_.program_byte(static_cast<std::uint8_t>(*value >> 8));
            access_.program_byte(static_cast<std::uint8_t>(*value));
            access_.flush_program_buffer();
            access_.skip_preserve = false;
            // The value is cut to the cell's size, as the casts above do, before it is compared
            // with what the chip now holds.
            if (present() != (*value & (words ? 0xFFFFu : 0xFFu))) {
                line("");
                fail(words ? exit_code::pw_readback : exit_code::pb_readback,
                     {words ? "Error during last word programming." : "Error during last byte programming."});
                return;
            }
            if (poll_keyboard(state())) {
                consume_keys();
                return;
            }
        } else if (!typed.empty()) {
            return;  // "." or another word ends the command
        }
        // With "=" neither branch applies and the same cell is shown again.
        if (direction == '+') address += step;
        else if (direction == '-') address -= step;
        const std::int64_t offset = std::int64_t{address} - module_.base;
        // With size $100, stepping on from word offset $FE gives $100: the plain end of the
        // module, told apart from a step into a gap or below the base.
        if (offset == size) {
            line("Past end of module.\a");
            return;
        }
        if (offset < 0 || offset > size || !access_.address_in_module(address)) break;
    }
    end_line();
    line(words ? "Warning - Programming address no longer in module." : "Programming address no longer in module.");
}

// ---- PM and PR --------------------------------------------------------------------------------

void ModuleEngine::program_object_range(std::uint32_t low, std::uint32_t high) {
    // The object file must not write into preserved ranges; program_byte skips those bytes.
    access_.skip_preserve = false;
    load_program_routine();
    cancelled_ = false;
    if (!object_file_chosen_) {
        access_.error = true;
        set_current_command(command::SS);
        line("");
        fail(exit_code::no_object_file, {"Error - S record file is not selected.\a"});
        return;
    }
    access_.error = false;
    if (!check_object_ranges(low, high)) return;
    line("");
    text(settings_.programming_also_verifies ? "Programming and Verifying." : "Programming.");
    text(progress_prefix());
    access_.range_low = low;
    access_.range_high = high;
    program_object_records();
    text(cancelled_ ? " " : ". ");
    // Tested before the error flag, because a cancel sets both.
    if (cancelled_) {
        fail(exit_code::cancelled, {"Canceled by user."});
        return;
    }
    if (access_.error) {
        fail(exit_code::programming, {"Error during programming."});
        return;
    }
    line("Programmed.");
}

void ModuleEngine::program_object_records() {
    access_.reset_buffer();
    if (!settings_.sort_records || options_.nosort) {
        program_records_in_file_order();
        return;
    }
    if (!image_.load_object_chunks(object_file_)) {
        access_.error = true;
        return;
    }
    std::int64_t address = 0;
    std::uint8_t byte = 0;
    std::uint32_t count = 0;
    while (image_.next_object_byte(address, byte)) {
        access_.current_address = static_cast<std::uint32_t>(address);
        // Bytes outside the range low to high are passed over by program_byte, so the whole image
        // can be fed in.
        access_.program_byte(byte);
        if (access_.error) break;
        // Between bytes the user may stop the run (not on every byte: that costs time).
        if ((++count & 0xFF) == 0 && cancel_pressed()) {
            cancelled_ = true;
            access_.error = true;
            break;
        }
    }
    // The last block may not be full, and nothing else would program it.
    if (!access_.error) access_.flush_program_buffer();
    // A key that stopped the program routine is the user cancelling.
    if (access_.error && !cancelled_ && cancel_pressed()) cancelled_ = true;
}

void ModuleEngine::program_records_in_file_order() {
    std::vector<ObjectChunk> chunks;
    std::string error;
    // The whole file is read first: nothing is programmed from a file with a bad line.
    if (!object_records_from_lines(chunks, error)) {
        access_.error = true;
        return;
    }
    for (const ObjectChunk& c : chunks) {
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            access_.current_address = c.address + static_cast<std::uint32_t>(i);
            access_.program_byte(c.data[i]);
            if (access_.error) return;
        }
        if (cancel_pressed()) {
            cancelled_ = true;
            access_.error = true;
            return;
        }
    }
    access_.flush_program_buffer();
}

bool ModuleEngine::object_records_from_lines(std::vector<ObjectChunk>& chunks, std::string& error) {
    const auto path = resolve_path(object_file_);
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return false;
    }
    std::string l;
    std::size_t number = 0;
    std::uint32_t extended_base = 0;
    while (std::getline(in, l)) {
        ++number;
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
        if (l.size() > 1 && l[0] == 'S') {
            const SrecordLine record = read_srecord_line(l);
            if (record.kind == SrecordLine::Kind::bad) {
                error = "line " + std::to_string(number) + ": " + std::string(srecord_fault_text(record.fault));
                return false;
            }
            // Records of the other kinds are checked like the rest but add no bytes.
            if (record.kind == SrecordLine::Kind::data) chunks.push_back({record.address, record.data});
        } else if (l.size() > 10 && l[0] == ':') {
            // Intel hex: count, offset, type, data, checksum.
            std::vector<std::uint8_t> bytes;
            for (std::size_t at = 1; at + 1 < l.size(); at += 2) {
                const auto b = text::hex_byte_at(l, at);
                if (!b) {
                    error = "line " + std::to_string(number) + ": not a hex digit";
                    return false;
                }
                bytes.push_back(*b);
            }
            unsigned sum = 0;
            for (std::uint8_t b : bytes) sum += b;
            // The count byte, two offset bytes, type and checksum make 5 besides the data, and the
            // sum with the checksum ends in $00. For :0100000041BE there are 6 bytes and the sum
            // is $100.
            if (bytes.size() < 5 || bytes.size() != std::size_t{bytes[0]} + 5 || (sum & 0xFF) != 0) {
                error = "line " + std::to_string(number) + ": malformed Intel hex record";
                return false;
            }
            const std::uint32_t offset = std::uint32_t{bytes[1]} << 8 | bytes[2];
            const std::uint8_t type = bytes[3];
            const std::uint32_t value = bytes[0] >= 2 ? (std::uint32_t{bytes[4]} << 8 | bytes[5]) : 0;
            // Type 02 gives a segment: $1000 times 16 sets the base to $10000. Type 04 gives the
            // upper 16 bits: 1 sets the base to $10000. The base holds for the records that follow
            // until it is replaced; a 02 or 04 record with another length or offset changes
            // nothing.
            if (type == 0x00)
                chunks.push_back({extended_base + offset, {bytes.begin() + 4, bytes.end() - 1}});
            else if (type == 0x02 && bytes[0] == 2 && offset == 0)
                extended_base = value * 16;
            else if (type == 0x04 && bytes[0] == 2 && offset == 0)
                extended_base = value * 65536;
        }
    }
    // The loop ends the same way at the end of the file and on a read error; bad() tells the two
    // apart, so a file read in part is not programmed.
    if (in.bad()) {
        error = "the file cannot be read";
        return false;
    }
    return true;
}

} // namespace varnok::programmer
