// Reading a programming-algorithm file: its lines, the rows every family shares, the first
// record's address and the version rule; the routines' download, sections and check.
#include "probe/algorithm/algorithm_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/probe_host.h"
#include "base/srecord.h"
#include "probe/flash/flash_controller.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace varnok::algorithm {

namespace {

// Turns a fixed-column text file into settings, immediate target actions and routine bytes in
// target RAM. read() fills lines_, then runs each line through the S-record parser and, if it is
// no record, through the keyword rows built by row(). The download, check and lookup methods parse
// lines_ again on demand, so they depend on an earlier read(). With a section mask,
// current_section_ names the section taken to be in RAM, and download, verify and load must agree
// on it. The free functions at the end handle a secured part and derive the loop count and clock
// divider.
constexpr char kBell = '\a';

// Columns count from 1 throughout the rows: in "DELAY=0050/" the keyword fills 1 to 6, the number
// 7 to 10 and the slash stands at 11. A missing slash means the line is not in this row's form,
// which is no error.
bool slashes(const FixedColumns& f, std::initializer_list<std::size_t> columns) {
    return std::all_of(columns.begin(), columns.end(), [&](std::size_t c) { return f.has(c, '/'); });
}

} // namespace

AlgorithmFile::AlgorithmFile(AlgorithmSettings& settings, AlgorithmMemory& memory, ProbeHost& state,
                             AlgorithmReaderHost& host, AlgorithmFileOptions options)
    : settings_(settings), memory_(memory), state_(state), host_(host), options_(std::move(options)),
      writer_(memory) {}

// Returns false only when the list is full, and the calling rows turn that into an invalid line.
bool AlgorithmFile::add_range(std::vector<AddressPair>& ranges, std::uint32_t low, std::uint32_t high, bool merge) {
    // Joining is tried before the limit is tested, so a range that adjoins a kept one is accepted
    // even with 15 in the list. Example: with 1000-1FFF kept, 2000-2FFF makes it 1000-2FFF, and
    // 0800-0FFF then makes it 0800-2FFF.
    if (merge) {
        for (AddressPair& r : ranges) {
            if (r.high + 1 == low) {
                r.high = high;
                return true;
            }
            if (r.low == high + 1) {
                r.low = low;
                return true;
            }
        }
    }
    // The engine keeps at most this many ranges; a file that names more cannot be honoured.
    if (ranges.size() >= kMaxAlgorithmRanges) return false;
    ranges.push_back({low, high});
    return true;
}

// The value starts at column 12 and the 8-digit address follows its slash, so the first slash is
// at 20 for a long, 16 for a word and 14 for a byte. The caller passes the closing slash, 9
// columns further on, and the size in bytes, which must fit value_width.
RowResult AlgorithmFile::write_row(const FixedColumns& f, std::size_t value_width, std::size_t second_slash,
                                   unsigned size) {
    const std::size_t first_slash = 12 + value_width;
    if (!slashes(f, {first_slash, second_slash})) return RowResult::skipped;
    // After a bad line nothing more is written to the target, since the file will be rejected
    // anyway. Returning skipped rather than invalid keeps this line from being reported.
    if (invalid_line_) return RowResult::skipped;
    const auto value = f.hex(12, value_width), address = f.hex(first_slash + 1, 8);
    // A write past the target's address space would land somewhere else.
    if (!value || !address || *address > options_.highest_address - (size - 1)) return RowResult::invalid;
    // These writes happen while the file is being read, so their order in the file is their order
    // on the target. Each one names its own address, hence false for `next`.
    switch (size) {
    case 1: memory_.write_byte(*address, static_cast<std::uint8_t>(*value)); break;
    case 2: memory_.write_word(*address, static_cast<std::uint16_t>(*value), false); break;
    default: memory_.write_long(*address, *value, false); break;
    }
    return RowResult::applied;
}

// The returned function holds `this` and a reference to the settings record, so a row must not be
// used after either is gone. Rows with fields return skipped when the slashes are missing and
// invalid when a field does not convert.
KeywordRow AlgorithmFile::row(CommonKeyword keyword) {
    AlgorithmSettings& s = settings_;
    switch (keyword) {
    case CommonKeyword::no_base_address:
        return {"NO_BASE_ADDRESS", [this, &s](const FixedColumns& f) {
                    s.no_base_address = true;
                    // The value is optional: a bare NO_BASE_ADDRESS only sets the flag and leaves
                    // base_address_value as it was. With "=" at 16 and "/" at 25 the eight digits
                    // between them must convert.
                    if (f.has(16, '=') && f.has(25, '/') && !invalid_line_) {
                        const auto v = f.hex(17, 8);
                        if (!v) return RowResult::invalid;
                        s.base_address_value = *v;
                    }
                    return RowResult::applied;
                }};
    case CommonKeyword::delay:
        return {"DELAY=", [this](const FixedColumns& f) {
                    if (!f.has(11, '/') || invalid_line_) return RowResult::skipped;
                    const auto ms = f.decimal(7, 4);
                    if (!ms) return RowResult::invalid;
                    // The wait takes place during the read, so a DELAY= line between two WRITE_
                    // lines separates them on the target. Four columns limit one line to 9999 ms.
                    state_.timer().delay_milliseconds(*ms);
                    return RowResult::applied;
                }};
    case CommonKeyword::addr_range:
    case CommonKeyword::preserve_range: {
        const bool preserve = keyword == CommonKeyword::preserve_range;
        return {preserve ? "PRESERVE_RANGE=" : "ADDR_RANGE=", [this, &s, preserve](const FixedColumns& f) {
                    // The fields start right after the keyword: low at 12 and high at 21 for
                    // ADDR_RANGE=, 16 and 25 for PRESERVE_RANGE=.
                    const std::size_t from = preserve ? 16 : 12;
                    if (!slashes(f, {from + 8, from + 17}) || invalid_line_) return RowResult::skipped;
                    const auto low = f.hex(from, 8), high = f.hex(from + 9, 8);
                    if (!low || !high) return RowResult::invalid;
                    // Preserve ranges are merged whatever the options say and must not run
                    // backwards; merging of address ranges depends on the family's option.
                    if (preserve)
                        return *high >= *low && add_range(s.preserve_ranges, *low, *high, true) ? RowResult::applied
                                                                                                : RowResult::invalid;
                    return add_range(s.address_ranges, *low, *high, options_.merge_address_ranges)
                               ? RowResult::applied
                               : RowResult::invalid;
                }};
    }
    case CommonKeyword::blocking_mask:
        return {"BLOCKING_MASK=", [this, &s](const FixedColumns& f) {
                    if (!slashes(f, {23}) || invalid_line_) return RowResult::skipped;
                    const auto mask = f.hex(15, 8);
                    if (!mask) return RowResult::invalid;
                    s.blocking_mask = *mask;
                    // The window is opened to the whole address space first, so a line with only a
                    // mask does not inherit the limits of an earlier BLOCKING_MASK= line.
                    s.blocking_low = 0;
                    s.blocking_high = 0xFFFFFFFF;
                    if (options_.blocking_window && slashes(f, {32, 41})) {
                        const auto low = f.hex(24, 8), high = f.hex(33, 8);
                        if (!low || !high) return RowResult::invalid;
                        s.blocking_low = *low;
                        s.blocking_high = *high;
                    }
                    // Set last, so that a line whose low or high field fails does not count as
                    // given, although its mask is already stored.
                    s.blocking_given = true;
                    return RowResult::applied;
                }};
    case CommonKeyword::boundary_mask:
    case CommonKeyword::section_mask: {
        const bool boundary = keyword == CommonKeyword::boundary_mask;
        // One function serves both keywords; `boundary` picks the field's column and the pair of
        // settings to fill. The position of a section mask in the file matters, because
        // apply_line() uses it for the first record's address only if it has been read by then.
        return {boundary ? "BOUNDARY_MASK=" : "SRECORD_SECTION_MASK=", [this, &s, boundary](const FixedColumns& f) {
                    const std::size_t from = boundary ? 15 : 22;
                    if (!slashes(f, {from + 8}) || invalid_line_) return RowResult::skipped;
                    const auto mask = f.hex(from, 8);
                    if (!mask) return RowResult::invalid;
                    (boundary ? s.boundary_mask : s.section_mask) = *mask;
                    (boundary ? s.boundary_given : s.section_mask_given) = true;
                    return RowResult::applied;
                }};
    }
    case CommonKeyword::short_table:
        // The comma expression sets the flag and yields applied. The flag rows have no fields, so
        // they cannot be invalid, and they do not look at invalid_line_.
        return {"SHORT_TABLE", [&s](const FixedColumns&) { return s.short_table = true, RowResult::applied; }};
    case CommonKeyword::nosort:
        return {"NOSORT", [&s](const FixedColumns&) { return s.sort_records = false, RowResult::applied; }};
    case CommonKeyword::blank_module_only:
        return {"BLANK_MODULE_ONLY",
                [&s](const FixedColumns&) { return s.blank_module_only = true, RowResult::applied; }};
    case CommonKeyword::also_verifies:
        return {"PROGRAMMING_ALSO_DOES_VERIFY",
                [&s](const FixedColumns&) { return s.programming_also_verifies = true, RowResult::applied; }};
    case CommonKeyword::address_paging:
        return {"ADDRESS_PAGING=", [this, &s](const FixedColumns& f) {
                    if (!slashes(f, {24, 33}) || invalid_line_) return RowResult::skipped;
                    const auto mask = f.hex(16, 8), value = f.hex(25, 8);
                    if (!mask || !value) return RowResult::invalid;
                    s.paging_mask = *mask;
                    s.paging_value = *value;
                    // The complement is stored ready for use: a mask of 0000FFFF gives a clear
                    // mask of FFFF0000.
                    s.paging_clear_mask = ~*mask;
                    s.paging_given = true;
                    return RowResult::applied;
                }};
    case CommonKeyword::write_long:
        // The widths follow the operand: WRITE_LONG= takes 8 digits, WRITE_WORD= 4 and WRITE_BYTE=
        // 2. "WRITE_WORD=1234/00001802/" has its slashes at 16 and 25 and writes 1234 to address
        // 1802.
        return {"WRITE_LONG=", [this](const FixedColumns& f) { return write_row(f, 8, 29, 4); }};
    case CommonKeyword::write_word:
        return {"WRITE_WORD=", [this](const FixedColumns& f) { return write_row(f, 4, 25, 2); }};
    case CommonKeyword::write_byte:
        return {"WRITE_BYTE=", [this](const FixedColumns& f) { return write_row(f, 2, 23, 1); }};
    case CommonKeyword::comment:
        return {"COMMENT", [this, &s](const FixedColumns& f) {
                    const char n = f.at(8);
                    // The digit is checked against the family's comment_lines, which must not
                    // exceed 6, the size of the comments array it indexes. COMMENT3= fills
                    // comments[2] and reaches the host as number 3.
                    if (n < '1' || n > static_cast<char>('0' + options_.comment_lines) || !f.has(9, '='))
                        return RowResult::skipped;
                    const auto index = static_cast<std::size_t>(n - '1');
                    s.comments[index] = std::string(f.rest(10));
                    host_.set_comment(static_cast<int>(index) + 1, s.comments[index]);
                    return RowResult::applied;
                }};
    case CommonKeyword::erase_reset:
        return {"ERASE_REQUIRES_A_RESET=", [this, &s](const FixedColumns& f) {
                    if (!slashes(f, {28, 31, 34}) || invalid_line_) return RowResult::skipped;
                    // Four digits for the address and two each for mask and value, so the
                    // narrowing casts below lose nothing.
                    const auto address = f.hex(24, 4), mask = f.hex(29, 2), value = f.hex(32, 2);
                    if (!address || !mask || !value) return RowResult::invalid;
                    const EraseResetCondition c{static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*mask),
                                                static_cast<std::uint8_t>(*value)};
                    // The first line fills the first record, every later line the second.
                    if (s.erase_reset.size() < kMaxEraseResetConditions) s.erase_reset.push_back(c);
                    else s.erase_reset.back() = c;
                    return RowResult::applied;
                }};
    case CommonKeyword::required_version:
        return {"REQUIRES_PROG_VERSION=", [this, &s](const FixedColumns& f) {
                    if (!slashes(f, {27})) return RowResult::skipped;
                    if (!f.has(24, '.')) return RowResult::invalid;
                    // The version is taken as four characters with the point second, as in "1.52".
                    s.required_version = std::string(f.field(23, 4));
                    const std::string& mine = options_.programmer_version;
                    // This is a text comparison. It agrees with the numeric order while both
                    // versions have the form digit, point, two digits: "1.49" passes against
                    // "1.52", "1.60" leads to the question.
                    if (s.required_version <= mine) return RowResult::applied;
                    const std::string question = "This algorithm requires version " + s.required_version +
                                                 " of the flash programmer or later. You are currently running version " +
                                                 mine + ". Do you wish to attempt to load the algorithm anyways?";
                    if (host_.ask_load_anyway(question)) return RowResult::applied;
                    host_.stop_busy_indicator();
                    state_.end_status_text();
                    state_.write_status_line("Error loading algorithm. This algorithm requires ");
                    state_.write_status_line("      version " + s.required_version + " of the flash programmer.");
                    state_.write_status_line("      You are currently running version " + mine + ".");
                    // A refusal is not a malformed line, so the row returns applied and passes the
                    // refusal through the flags; read() then returns Outcome::refused without an
                    // "Invalid" message.
                    stop_reading(true);
                    return RowResult::applied;
                }};
    }
    // Reached only by a value without a case above. Its function is empty and calling it would
    // throw std::bad_function_call, so a new CommonKeyword needs its own case.
    return {"", {}};
}

// ---- reading the file --------------------------------------------------------------------

bool AlgorithmFile::read_lines() {
    lines_.clear();
    read_failed_ = false;
    const auto path = resolve_path(file_name);
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    opened_ = static_cast<bool>(in);
    if (!in) {
        read_failed_ = true;
        return false;
    }
    std::string bytes;
    try {
        // The iterators read the stream's buffer directly, which is why a read error does not show
        // up in the stream state by itself.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        // The stream library reports a failed read(2) by throwing, not through the stream state.
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        // opened_ stays true here, which lets opened_but_unreadable() tell a failed read from a
        // failed open.
        read_failed_ = true;
        return false;
    }
    // The text ends at the end mark (0x1A); the CRC trailer behind it is not text.
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
    // Without an end mark, find() returns npos and the whole content is text. CR, LF and CR LF
    // each end one line, blank lines are kept, and a break at the very end adds no empty line:
    // "A\r\n\r\nB\r" gives "A", "" and "B".
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return true;
}

// Only the first bad line is shown, with a bell. The flag then holds until the next read() and
// also stops the shared rows that write to the target or wait.
void AlgorithmFile::mark_invalid(std::string_view line) {
    if (!invalid_line_) state_.write_status_line("Invalid algorithm line : " + std::string(line) + kBell);
    invalid_line_ = true;
}

void AlgorithmFile::apply_line(const std::string& line, std::span<const KeywordRow> rows) {
    const SrecordLine record = read_srecord_line(line);
    if (record.kind == SrecordLine::Kind::data) {
        // During the read only the first data record counts, for algorithm_start; the data itself
        // is written later by download_algorithm_routine().
        if (first_record_) {
            settings_.algorithm_start = record.address;
            // Example: with a section mask of 0000FFFF, a first record at 00010080 gives
            // algorithm_start 00000080, the address the routine has in RAM.
            if (settings_.section_mask_given) settings_.algorithm_start &= settings_.section_mask;
            first_record_ = false;
        }
        return;
    }
    if (record.kind == SrecordLine::Kind::bad) {
        mark_invalid(line);
        return;
    }
    const FixedColumns f(line);
    // The loop does not end at the first match, so a family may list several rows for one keyword
    // and each gets the line. The stop flag is tested before every row because the row just run
    // may have set it.
    for (const KeywordRow& row : rows) {
        if (stop_reading_) return;
        if (!f.starts_with(row.keyword)) continue;
        if (row.apply(f) == RowResult::invalid) mark_invalid(line);
    }
}

AlgorithmFile::Outcome AlgorithmFile::read(std::span<const KeywordRow> rows) {
    // Only the reader's own flags are reset. The settings record is not, so ranges already in it
    // would stay and new ones would be added: it must hold its defaults when read() is called.
    invalid_line_ = false;
    stop_reading_ = false;
    refused_ = false;
    first_record_ = true;
    first_download_ = true;
    if (!read_lines()) return Outcome::unreadable;
    for (const std::string& line : lines_) {
        apply_line(line, rows);
        if (stop_reading_) break;
    }
    // Tested before the invalid-line report, so a refusal wins even if an earlier line was bad.
    if (refused_) {
        settings_.algorithm_loaded = false;
        return Outcome::refused;
    }
    // The routines and their table come from the file's records: a file without any (empty,
    // or some other file chosen by mistake) is no algorithm file.
    if (first_record_ && !invalid_line_) {
        state_.write_status_line("No algorithm records (S1, S2 or S3 lines) in the file.");
        // Set directly instead of through mark_invalid(), since there is no line to show.
        invalid_line_ = true;
    }
    if (invalid_line_) {
        host_.stop_busy_indicator();
        state_.write_status_line("");
        state_.write_status_text("Invalid ." + options_.stem + "P file : " + file_name +
                                 std::string(static_cast<std::size_t>(options_.invalid_file_bells), kBell));
        settings_.algorithm_loaded = false;
        return Outcome::invalid;
    }
    // Success leaves algorithm_loaded untouched; read() itself only clears it, for refused and
    // invalid files.
    return Outcome::read;
}

// ---- routines ----------------------------------------------------------------------------

bool AlgorithmFile::download_algorithm_routine() {
    bool bad = false;
    for (const std::string& line : lines_) {
        const SrecordLine record = read_srecord_line(line);
        if (record.kind == SrecordLine::Kind::other) continue;
        if (record.kind == SrecordLine::Kind::bad) {
            bad = true;
            break;
        }
        std::uint32_t address = record.address;
        if (settings_.section_mask_given) {
            // The file's first record names the section that goes into RAM first; the section
            // of a file chosen before does not decide it.
            if (first_download_) {
                // The address bits outside the mask are the section, those inside it the RAM
                // address: with mask 0000FFFF, 00020100 is section 00020000 at RAM address 0100.
                current_section_ = record.address & ~settings_.section_mask;
                first_download_ = false;
            }
            if ((record.address & ~settings_.section_mask) != current_section_) continue;
            address = record.address & settings_.section_mask;
        }
        for (std::size_t i = 0; i < record.data.size(); ++i)
            writer_.put(address + static_cast<std::uint32_t>(i), record.data[i]);
    }
    // Needed after a malformed record too: up to three bytes may still be staged, and they would
    // otherwise never reach the target.
    writer_.flush();
    return !bad;
}

// Without a section mask, or for address 0, the address comes back unchanged and nothing is
// loaded. The initial download must have run since read(): while first_download_ is set, a
// download replaces the section chosen here with that of the first record.
std::uint32_t AlgorithmFile::load_algorithm_routine(std::uint32_t address, bool show) {
    if (!settings_.section_mask_given || address == 0) return address;
    const std::uint32_t ram = address & settings_.section_mask;
    const std::uint32_t section = address & ~settings_.section_mask;
    if (section == current_section_) return ram;
    // Set before the download, which uses current_section_ to choose its records.
    current_section_ = section;
    if (show) {
        state_.end_status_text();
        state_.write_status_text("Loading programming algorithm routine...");
    }
    // The engine may be in the middle of its own writes: the writer is put back as it was.
    const ByteStreamWriter::State kept = writer_.state();
    // Starting from an empty state keeps the caller's staged bytes from being flushed or mixed
    // with the routine's.
    writer_.restore({});
    download_algorithm_routine();
    if (show) state_.write_status_text("Done.");
    // The download has ended with its own flush, so putting the old state back discards none of
    // the routine's bytes.
    writer_.restore(kept);
    return ram;
}

// Only records of the section now in RAM are compared, and the address returned is the RAM address
// after masking. Malformed records are passed over, because download_algorithm_routine() is what
// reports them.
std::optional<std::uint32_t> AlgorithmFile::verify_algorithm_routine() {
    for (const std::string& line : lines_) {
        const SrecordLine record = read_srecord_line(line);
        if (record.kind != SrecordLine::Kind::data) continue;
        std::uint32_t address = record.address;
        if (settings_.section_mask_given) {
            if ((record.address & ~settings_.section_mask) != current_section_) continue;
            address &= settings_.section_mask;
        }
        const std::size_t n = record.data.size();
        // The count is rounded up to whole longs: 6 data bytes take two reads, and only the first
        // two bytes of the second are compared. A record without data still causes one read, with
        // nothing compared.
        for (std::size_t i = 0; i < (n + 3) / 4 || (n == 0 && i == 0); ++i) {
            const std::uint32_t word = memory_.read_long(address + static_cast<std::uint32_t>(4 * i));
            for (std::size_t k = 0; k < 4 && 4 * i + k < n; ++k) {
                // The first byte of a long is its most significant: k = 0 shifts by 24, k = 3 by
                // 0.
                const auto target = static_cast<std::uint8_t>(word >> (24 - 8 * k));
                if (target != record.data[4 * i + k]) {
                    const std::uint32_t at = address + static_cast<std::uint32_t>(4 * i + k);
                    state_.write_status_line("Error loading ." + options_.stem + "P file : " + file_name +
                                             " at address " + text::hex(at, 8));
                    return at;
                }
            }
        }
    }
    return std::nullopt;
}

bool AlgorithmFile::file_holds(std::uint32_t address) const {
    for (const std::string& line : lines_) {
        const SrecordLine record = read_srecord_line(line);
        if (record.kind != SrecordLine::Kind::data) continue;
        // Subtracting after the lower bound is checked avoids the overflow that address plus size
        // could have at the top of the range. A record at 0080 with 16 bytes holds 0080 to 008F.
        if (address >= record.address && address - record.address < record.data.size()) return true;
    }
    return false;
}

// ---- after the keyword lines -------------------------------------------------------------

void erase_secured_part(ProbeHost& state, AlgorithmReaderHost& host, const FlashPartOps& part) {
    if (!part.secured()) return;
    host.flash_blank_check();
    // The security state is read again because the blank check can change it; the user is asked
    // only if the part is still secured.
    if (!part.secured() || !host.ask_erase_secured_device()) return;
    // Both early returns come before this stop, so it is paired with the restart at the end of the
    // function.
    host.stop_busy_indicator();
    state.write_status_line("");
    state.write_status_text("Device is secured. Erasing ...");
    const std::int32_t given = host.given_bus_frequency();
    // A frequency given by the user takes precedence, and then no measurement is made.
    const std::int32_t f = given > 0 ? given : part.measure_bus_frequency();
    // No flash command may run with a divider worked out from a failed measurement or from a
    // clock the divider cannot serve.
    if (host.init_flash_clock(f)) {
        host.flash_mass_erase();
        // The blank check comes between the erase and the option byte because it is what makes an
        // erased part report unsecured.
        host.flash_blank_check();
        host.program_nvopt_unsecure();
        state.write_status_text(" Done.");
    } else if (f <= 0) {
        state.write_status_text(" Not erased: the bus clock could not be measured.");
    } else {
        state.write_status_text(" Not erased: " + flash::fcdiv_refusal(f));
    }
    // This also runs when the erase was refused for lack of a usable clock, so a part that is
    // still secured is reconnected in that case as well.
    if (part.secured()) part.reconnect();
    host.start_busy_indicator();
}

namespace {

// On failure fcdiv keeps its 0 and the reason goes into `refusal`, so the caller has to look at
// divider_refused before using the divider.
void set_divider(AlgorithmTiming& t, std::int32_t bus_hz) {
    if (const std::optional<std::uint8_t> divider = flash::compute_fcdiv(bus_hz)) {
        t.fcdiv = *divider;
        return;
    }
    t.divider_refused = true;
    t.refusal = bus_hz <= 0 ? "The bus clock could not be measured." : flash::fcdiv_refusal(bus_hz);
}

} // namespace

AlgorithmTiming algorithm_timing(ProbeHost& state, AlgorithmReaderHost& host, bool timing_test,
                                 const FlashPartOps& part, std::int32_t untested_fcdiv_hz) {
    AlgorithmTiming t;
    const std::int32_t given = host.given_bus_frequency();
    if (given > 0) {
        t.bus_frequency = given;
        // Example: 8000000 Hz / 494253 gives 16. Below 494253 Hz the division gives 0, which is
        // raised to 1.
        t.loop_count = std::max<std::uint32_t>(static_cast<std::uint32_t>(given) / 494253u, 1u);
        set_divider(t, given);
    } else if (timing_test) {
        const std::int32_t f = part.measure_bus_frequency();
        // The busy indicator is halted around the status text and started again afterwards.
        host.stop_busy_indicator();
        state.write_status_text("(Bus Freq = " + std::to_string(f / 1000) + "KHz)");
        host.start_busy_indicator();
        t.bus_frequency = f;
        t.measured = true;
        // The product is formed in 64 bits because it passes 32 bits from about 130 MHz. Example:
        // 4000000 x 33 / 8000000 = 16 after truncation. A failed measurement gives 0 here, and
        // set_divider() then marks the result as refused.
        t.loop_count = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::max(f, 0)) * 33 / 8000000);
        set_divider(t, f);
    } else if (untested_fcdiv_hz > 0) {
        // The assumed frequency serves the divider only: bus_frequency stays 0, loop_count 1 and
        // measured false. Without such a frequency fcdiv stays 0 too, and that is not marked as
        // refused.
        set_divider(t, untested_fcdiv_hz);
    }
    return t;
}

} // namespace varnok::algorithm
