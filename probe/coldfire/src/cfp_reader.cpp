// Reading a .CFP programming-algorithm file: the ColdFire keyword rows beside the shared ones,
// and what the reader does around the lines on V1 targets (secured part, bus clock) and on
// V2/V3/V4 targets (core set-up, on-chip RAM, timed runs).
#include "probe/coldfire/cfp_reader.h"

#include <optional>

#include "base/fixed_columns.h"
#include "base/probe_host.h"
#include "base/timer.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace varnok::coldfire {

namespace {

using algorithm::CommonKeyword;
using algorithm::KeywordRow;
using algorithm::RowResult;

// Appended to failure messages so that the user hears them as well.
constexpr std::string_view kTwoBells = "\a\a";
constexpr std::uint32_t kRambar0 = 0xC04, kRambar1 = 0xC05;
constexpr std::uint16_t kEscape = 0x011B;  // as read_key_code gives it

algorithm::AlgorithmFileOptions cfp_options(CfFamily family) {
    algorithm::AlgorithmFileOptions o;
    o.stem = "CF";
    o.programmer_version = std::string(family == CfFamily::v1 ? kCfv1ProgrammerVersion : kCfv234ProgrammerVersion);
    o.merge_address_ranges = false;  // ADDR_RANGE= lines are appended as they stand
    // Only V1 files use the blocking window; the remaining options are the same for both families
    // apart from the version text.
    o.blocking_window = family == CfFamily::v1;
    o.comment_lines = 2;
    o.invalid_file_bells = 2;
    return o;
}

} // namespace

// Derives the loop count d1 and the clock divider d2 from three run times. With 20000, 38000 and
// 21000, a is 90000 and b is 1000, so q is 13, d2 becomes 14 and d1 becomes 13. When it returns
// false, d1 and d2 are left unchanged.
bool v234_timing_values(std::uint32_t t1, std::uint32_t t2, std::uint32_t t3, std::int32_t& d1, std::int32_t& d2) {
    // The unsigned subtraction gives the right difference even if the 32-bit microsecond counter
    // wrapped between the runs. The 64-bit type keeps the multiplication by 5 from overflowing.
    const auto a = static_cast<std::int64_t>(static_cast<std::int32_t>(t2 - t1)) * 5;
    const std::int64_t b = static_cast<std::int32_t>(t3 - t1);
    // A second run no longer than the first measures nothing; the division would fail.
    if (a <= 0 || b < 0 || b > 1193182) return false;
    const std::int64_t q = (1193182 - b) / a;
    std::int64_t two = q + 1;
    if (two & 1) ++two;  // the smallest even number above q
    const std::int64_t one = std::max<std::int64_t>(1, b / a);
    d2 = static_cast<std::int32_t>(two);
    d1 = static_cast<std::int32_t>(two - one);
    return true;
}

// keyword_rows uses both target_ and file_, so rows_ has to be initialised after them. The rows
// also capture this and references to fields of settings_, so they are valid only for this object
// at its present address.
CfpReader::CfpReader(CfProgrammerTarget& target, ProbeHost& state, algorithm::AlgorithmReaderHost& host,
                     algorithm::AlgorithmSettings& settings)
    : settings_(settings), file_(settings_, *this, state, host, cfp_options(target.family())), target_(target), state_(state), host_(host),
      rows_(keyword_rows()) {}

// ---- the keyword table ------------------------------------------------------------------

std::vector<KeywordRow> CfpReader::keyword_rows() {
    const bool v1 = target_.family() == CfFamily::v1;
    // Builds a row for a keyword without operands: its presence alone sets the field. The field is
    // held by reference and must outlive the row.
    auto flag = [](std::string_view keyword, bool& field, bool value) {
        return KeywordRow{keyword, [&field, value](const FixedColumns&) { return field = value, RowResult::applied; }};
    };
    auto bad = [this] { return file_.invalid_line(); };
    // A function-code digit (SET_DFC=, SET_SFC=): kept, used by nothing.
    auto function_code = [bad](std::string_view keyword, std::uint8_t& field) {
        return KeywordRow{keyword, [bad, &field](const FixedColumns& f) {
                              // Columns count from 1, so in "SET_DFC=5/" the digit is column 9 and
                              // the slash column 10. A missing slash skips the line, while a digit
                              // that is not hexadecimal makes it invalid; the other rows with
                              // operands follow the same rule.
                              if (!f.has(10, '/') || bad()) return RowResult::skipped;
                              const auto v = f.hex(9, 1);
                              if (!v) return RowResult::invalid;
                              // Only the low three bits are kept, so a digit of D is stored as 5.
                              field = static_cast<std::uint8_t>(*v & 7);
                              return RowResult::applied;
                          }};
    };
    std::vector<KeywordRow> rows = {
        flag("NO_INDIVIDUAL_WRITES", settings_.no_individual_writes, true),
        file_.row(CommonKeyword::nosort),
        file_.row(CommonKeyword::no_base_address),
        flag("NO_BUFFERING", settings_.buffering, false),
    };
    // These keywords are known only in V1 files; a V2/V3/V4 table does not contain them.
    if (v1) {
        rows.push_back(file_.row(CommonKeyword::preserve_range));
        rows.push_back(file_.row(CommonKeyword::comment));
        rows.push_back(file_.row(CommonKeyword::erase_reset));
    }
    rows.push_back(file_.row(CommonKeyword::addr_range));
    rows.push_back(file_.row(CommonKeyword::blocking_mask));
    if (v1)
        rows.push_back({"SHOWTIMEAFTERHRESET", [this](const FixedColumns&) {
                            state_.write_status_line("Time from HReset de-assertion = " +
                                                     target_.timer().elapsed_text_since_mark() + "mS");
                            return RowResult::applied;
                        }});
    for (KeywordRow row : {file_.row(CommonKeyword::delay), file_.row(CommonKeyword::boundary_mask),
                           file_.row(CommonKeyword::short_table)})
        rows.push_back(std::move(row));
    rows.push_back({"FORCE_TABLE_ADDR=", [this, bad](const FixedColumns& f) {
                        if (!f.has(26, '/') || !f.has(35, '/') || bad()) return RowResult::skipped;
                        const auto index = f.hex(18, 8), address = f.hex(27, 8);
                        if (!index || !address) return RowResult::invalid;
                        // Index 0 and indexes past the table are accepted and ignored.
                        if (*index >= 1 && *index <= 25) {
                            settings_.forced_table[*index] = *address;
                            settings_.table_forced = true;
                        }
                        return RowResult::applied;
                    }});
    rows.push_back(file_.row(CommonKeyword::blank_module_only));
    rows.push_back({"SET_TIMING=", [this, bad](const FixedColumns& f) {
                        if (!f.has(44, '/') || bad()) return RowResult::skipped;
                        const auto v = f.hex(12, 2);
                        if (!v) return RowResult::invalid;
                        settings_.timing_value = static_cast<std::uint16_t>(*v);
                        return RowResult::applied;
                    }});
    for (KeywordRow row : {file_.row(CommonKeyword::address_paging), file_.row(CommonKeyword::section_mask),
                           file_.row(CommonKeyword::also_verifies)})
        rows.push_back(std::move(row));
    rows.push_back(flag("NO_ON_CHIP_RAM", settings_.on_chip_ram, false));
    rows.push_back(flag("NO_TIMING_TEST", settings_.timing_test, false));
    rows.push_back(file_.row(CommonKeyword::required_version));
    rows.push_back(function_code("SET_DFC=", settings_.dfc));
    rows.push_back(function_code("SET_SFC=", settings_.sfc));
    for (KeywordRow row : {file_.row(CommonKeyword::write_long), file_.row(CommonKeyword::write_word),
                           file_.row(CommonKeyword::write_byte)})
        rows.push_back(std::move(row));
    // The value comes before the register number: "CONTROL=00000001/0C05/" writes 1 to control
    // register 0xC05. The write happens while the file is being read, so the target must already
    // be connected and the order of lines in the file matters.
    rows.push_back({"CONTROL=", [this, bad](const FixedColumns& f) {
                        if (!f.has(17, '/') || !f.has(22, '/') || bad()) return RowResult::skipped;
                        const auto value = f.hex(9, 8), reg = f.hex(18, 4);
                        if (!value || !reg) return RowResult::invalid;
                        target_.put_control(*reg, *value);
                        return RowResult::applied;
                    }});
    return rows;
}

// ---- reading ------------------------------------------------------------------------------

bool CfpReader::access_processor() {
    if (!target_.register_check_enabled()) return true;
    struct Pattern {
        std::uint32_t value;
        const char* message;
    };
    for (const Pattern& p : {Pattern{0xAAAAAAAA, "Not able to access processor. Try a software reset."},
                             Pattern{0x55555555, "Not able to access processor. Try software reset."}}) {
        target_.put_data_reg(0, p.value);
        // The access flag is looked at after the read, so a value that happens to match does not
        // hide a failed transfer.
        if (target_.get_data_reg(0) == p.value && !target_.access_failed()) continue;
        host_.stop_busy_indicator();
        state_.write_status_text(std::string(p.message) + std::string(kTwoBells));
        return false;
    }
    return true;
}

void CfpReader::bus_interface_module() {
    // The bus interface module answers unused addresses with a bus error.
    state_.write_status_text("\b ... BIM Module functionality enabled (CPU32X) ...  ");
    const std::uint8_t pflvr = target_.read_byte(0xFFFA3C);
    // Clears bits 4 to 6 and keeps the others: 0xF5 becomes 0x85. The register is read back, but a
    // mismatch gives only a warning and the set-up continues.
    target_.write_byte(0xFFFA3C, static_cast<std::uint8_t>(pflvr & 0x8F));
    if (target_.read_byte(0xFFFA3C) != (pflvr & 0x8F))
        state_.write_status_line("Warning - Couldn't set PFLVR field to select BERR");
    const std::uint16_t pfpar = target_.read_word(0xFFFA36);
    // Clears the top two bits, so 0xFFFF becomes 0x3FFF.
    target_.write_word(0xFFFA36, static_cast<std::uint16_t>(pfpar & 0x3FFF));
    if (target_.read_word(0xFFFA36) != (pfpar & 0x3FFF))
        state_.write_status_line("Warning - Couldn't set PFPAR field to select BERR");
}

// Connects and proves access before the file is opened, because rows such as CONTROL= act on the
// target at once. The settings of an earlier read survive a failure in these first steps; after
// that they are replaced. The family-specific preparation ends the work.
CfpReadResult CfpReader::read_algorithm_file() {
    const bool v1 = target_.family() == CfFamily::v1;
    state_.write_status_line("");
    state_.write_status_text("Initializing.");
    host_.start_busy_indicator();
    if (!target_.connect()) {
        host_.stop_busy_indicator();
        state_.write_status_text("Cannot enter background mode. Check connections." + std::string(kTwoBells));
        return CfpReadResult::no_background;
    }
    if (!access_processor()) return CfpReadResult::no_access;
    if (v1 && bim_module) bus_interface_module();
    // A request good for one call: the connection above has already reset the target, so nothing
    // is left but to report it. The flag is cleared here, and the next call reads the file as
    // usual.
    if (reset_only_next) {
        reset_only_next = false;
        host_.stop_busy_indicator();
        state_.write_status_text("Target has been RESET and is active.");
        return CfpReadResult::reset_only;
    }

    // Assigned in place, because the rows in rows_ hold references to these fields. Without it,
    // flags set by the previous file would still apply to this one.
    settings_ = algorithm::AlgorithmSettings{};
    switch (file_.read(rows_)) {
    case algorithm::AlgorithmFile::Outcome::read: break;
    case algorithm::AlgorithmFile::Outcome::unreadable:
        host_.stop_busy_indicator();
        return CfpReadResult::unreadable;
    case algorithm::AlgorithmFile::Outcome::invalid: return CfpReadResult::invalid;
    case algorithm::AlgorithmFile::Outcome::refused: return CfpReadResult::version_refused;
    }
    return v1 ? prepare_v1() : prepare_v234();
}

// Common end of both preparations. On failure it shows the reason and leaves the registers alone.
// On success it hands the loop count over in D1 and the low 16 bits of the divider in D2, and only
// then marks the algorithm as loaded.
CfpReadResult CfpReader::finish(bool ok, std::string_view why) {
    host_.stop_busy_indicator();
    if (!ok) {
        state_.write_status_text(std::string(why) + std::string(kTwoBells));
        return CfpReadResult::not_initialised;
    }
    target_.put_data_reg(1, static_cast<std::uint32_t>(timing_loop_count));
    target_.put_data_reg(2, static_cast<std::uint32_t>(flash_clock_divider) & 0xFFFF);
    state_.write_status_text("Initialized.");
    settings_.algorithm_loaded = true;
    return CfpReadResult::loaded;
}

// ---- ColdFire V1 --------------------------------------------------------------------------

CfpReadResult CfpReader::prepare_v1() {
    // The shared flash code knows nothing of this target, so it gets the secured test, the clock
    // synchronisation and the reconnection as callbacks. They capture this reader and are used
    // only within this method.
    const algorithm::FlashPartOps part{[this] { return target_.secured(); }, [this] { return target_.sync_clock(); },
                                       [this] { target_.connect(); }};
    algorithm::erase_secured_part(state_, host_, part);
    if (host_.given_bus_frequency() > 0 || !settings_.timing_test) target_.read_cpu_state();
    const algorithm::AlgorithmTiming t = algorithm::algorithm_timing(state_, host_, settings_.timing_test, part, 20'000'000);
    // The results are stored even when the divider is refused; finish then keeps them out of the
    // target's registers.
    timing_loop_count = static_cast<std::int32_t>(t.loop_count);
    flash_clock_divider = t.fcdiv;
    bus_frequency = t.bus_frequency;
    bus_frequency_measured = t.measured;
    // No routine may program flash on a divider worked out from a failed measurement or from a
    // clock the divider cannot serve.
    return finish(!t.divider_refused, t.refusal);
}

// ---- ColdFire V2/V3/V4 ----------------------------------------------------------------------

void CfpReader::core_type_writes() {
    switch (target_.core_type()) {
    case v234::CfCoreType::cf5280:
        target_.write_word(0x40000080, 0);
        target_.write_long(0x40000084, 0xFFFF0001);
        break;
    case v234::CfCoreType::cf5207: target_.write_long(0xFC008004, 0xFFFF0001); break;
    default: break;
    }
}

void CfpReader::ram_base_setup() {
    // The base is the algorithm's start rounded down to 256 bytes: 0x20000010 gives 0x20000000.
    const std::uint32_t base = settings_.algorithm_start & 0xFFFFFF00;
    const v234::CfCoreType type = target_.core_type();
    if (type == v234::CfCoreType::cf5280 || type == v234::CfCoreType::cf5207) {
        target_.put_control(kRambar1, base | 0x21);
        return;
    }
    target_.put_control(kRambar0, base | 0x01);
    if (type == v234::CfCoreType::cf54xx) return;
    // Writes a pattern to learn whether RAM answers at the base. This destroys the first long
    // there, so it has to come before anything is loaded at that address.
    target_.write_long(base, 0x1234CDEF);
    if (target_.read_long(base) == 0x1234CDEF) return;
    // No RAM answers through the first base register: the second one places it.
    target_.put_control(kRambar0, base);
    // The first register was rewritten without bit 0 before this, so the two do not both claim the
    // same address.
    target_.put_control(kRambar1, base | 0x21);
}

// Copies the eleven words of the timing routine to the start address and reads each one back,
// which serves as the RAM test too. It stops at the first mismatch.
bool CfpReader::test_ram_and_install_timing_routine() {
    const std::uint32_t start = settings_.algorithm_start;
    for (std::uint32_t i = 0; i < 11; ++i) {
        target_.write_word(start + 2 * i, kTimingRoutine[i]);
        if (target_.read_word(start + 2 * i) != kTimingRoutine[i]) return false;
    }
    // The routine takes 22 bytes, so its operand lies directly behind it at offset 0x16. For a
    // start of 0x20000000, the word at offset 8 becomes 0x2000 and the one at 10 becomes 0x0016.
    // The patch must follow the loop, which compares against the unpatched words.
    const std::uint32_t operand = start + 0x16;
    target_.write_word(start + 8, static_cast<std::uint16_t>(operand >> 16));
    target_.write_word(start + 10, static_cast<std::uint16_t>(operand));
    return true;
}

// Starts the routine at entry with the count in D0 and polls until it halts, the user presses
// Escape or the limit passes. The time is stored only for a run that ended. After the limit the
// target is still running, and the caller has to stop it.
CfpReader::TimedRun CfpReader::run_and_time(std::uint32_t entry, std::uint32_t count, std::uint32_t& microseconds) {
    // A simulated part that runs at the host's pace has a clock of its own time: on the host's
    // the run would measure how busy the host was.
    std::optional<HiresTimer> part_timer;
    if (Clock* part = target_run_clock()) part_timer.emplace(*part);
    HiresTimer& timer = part_timer ? *part_timer : target_.timer();
    target_.put_pc(entry);
    target_.put_data_reg(0, count);
    while (poll_keyboard(state_)) read_key_code(state_);
    const std::uint32_t start = timer.read_microseconds_low();
    target_.resume();
    for (;;) {
        const bool key = poll_keyboard(state_);
        if (key || target_.halted()) {
            const std::uint32_t end = timer.read_microseconds_low();
            // If a key is waiting, it is handled before the halt. One other than Escape is
            // swallowed and the loop goes round again, so the end time is then taken on a later
            // pass.
            if (!key) {
                microseconds = end - start;
                return TimedRun::ended;
            }
            if (read_key_code(state_) == kEscape) return TimedRun::cancelled;
        }
        // Subtracting unsigned values keeps the limit right across a wrap of the counter. A limit
        // of 5000 ms is compared as 5000000 microseconds.
        if (timer.read_microseconds_low() - start > routine_limit_ms * 1000) return TimedRun::never_ended;
        // Every wait loop lets time pass; a few microseconds do not blur the measurement.
        timer.delay_microseconds(20);
    }
}

// Chooses the loop count and divider in order of preference: from a given bus frequency, as fixed
// values when the file forbids the test, or by timing a routine in RAM. The core and RAM set-up
// comes first because the routine needs working RAM.
CfpReadResult CfpReader::prepare_v234() {
    core_type_writes();
    if (settings_.on_chip_ram) ram_base_setup();
    const std::int32_t given = host_.given_bus_frequency();
    bus_frequency = given;
    bus_frequency_measured = false;
    if (given > 0) {
        // A given 8000000 yields a loop count of 24 and a divider of 25. The lower bound of 1
        // matters below 333333, where the division gives 0.
        timing_loop_count = std::max(1, given / 333333);
        flash_clock_divider = timing_loop_count + 1;
        return finish(true);
    }
    if (!settings_.timing_test) {
        timing_loop_count = flash_clock_divider = 1;
        return finish(true);
    }
    // A RAM that does not hold the timing routine would run whatever it holds: the read ends.
    bool ram = test_ram_and_install_timing_routine();
    if (ram && target_.core_type() == v234::CfCoreType::cf54xx) {
        const std::uint32_t r0 = target_.get_control(kRambar0);
        // Taken when bit 0 is set and bit 7 is clear in the first base register. The first RAM is
        // switched off and the second mapped at the same address, so the routine is installed and
        // tested there too. Both registers are then set for use together, whether or not that test
        // passed.
        if ((r0 & 0x81) == 1) {
            target_.put_control(kRambar0, r0 & ~1u);
            target_.put_control(kRambar1, r0);
            ram = test_ram_and_install_timing_routine();
            target_.put_control(kRambar1, r0 | 0x80);
            target_.put_control(kRambar0, r0);
        }
    }
    if (!ram) return finish(false, "Not able to access processor RAM. Try a software reset.");
    const std::uint32_t start = settings_.algorithm_start;
    std::uint32_t t[3] = {};
    // The first two runs differ only in their count, so their difference is the time of 100000
    // further passes. The third repeats the first count but enters three words later. The order is
    // fixed, as v234_timing_values takes the times by position.
    const std::pair<std::uint32_t, std::uint32_t> runs[3] = {{start, 100000}, {start, 200000}, {start + 6, 100000}};
    // On real hardware the runs are timed by the host's clock: a host busy elsewhere during one
    // run makes the three times disagree. Such a measurement is taken again before it counts as failed.
    constexpr int kAttempts = 3;
    for (int attempt = 0;; ++attempt) {
        for (int i = 0; i < 3; ++i) {
            switch (run_and_time(runs[i].first, runs[i].second, t[i])) {
            case TimedRun::ended: break;
            case TimedRun::cancelled:
                while (poll_keyboard(state_)) read_key_code(state_);
                // Cancelling does not go through finish, so the busy indicator is stopped here and
                // D1 and D2 are not loaded.
                host_.stop_busy_indicator();
                state_.write_status_text("Initialization canceled by user." + std::string(kTwoBells));
                return CfpReadResult::cancelled;
            case TimedRun::never_ended:
                // The routine is still running at this point, so the core is halted before the
                // failure is reported.
                target_.stop();
                return finish(false, "The timing routine did not halt.");
            }
        }
        if (v234_timing_values(t[0], t[1], t[2], timing_loop_count, flash_clock_divider)) break;
        // All three runs are repeated after an unusable measurement, since one disturbed time
        // spoils the comparison. The third such result, at attempt 2, ends the read.
        if (attempt + 1 == kAttempts) return finish(false, "The target's speed could not be measured.");
    }
    bus_frequency_measured = true;
    return finish(true);
}

} // namespace varnok::coldfire
