// Reading a .S8P programming-algorithm file: the HCS08 keyword rows beside the shared
// ones, and what the reader does around the lines: connecting, a secured device, the bus
// clock and the oscillator trims.
#include "probe/hcs08/algorithm_file.h"

#include "base/fixed_columns.h"
#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/hcs08/hcs08_probe.h"

namespace varnok::hcs08::bdm {

namespace {

using algorithm::CommonKeyword;
using algorithm::KeywordRow;
using algorithm::RowResult;

// Brings a target under background control, then walks a programming-algorithm file whose lines
// are matched against a table of keyword rows. Each row acts on the target at once or records a
// setting in the shared info record, so the order of lines in the file matters. Loading runs in a
// fixed order: connect, clear the record, read the file, deal with a secured part, work out bus
// clock and flash divider, and write the CPU registers back. Target accesses go through the
// background-debug layer, which takes 16-bit addresses. Messages, questions and the busy indicator
// go through the session and the host.
constexpr char kBell = '\a';

// The background clock switches to the bus clock.
RowResult set_high_speed(Hcs08Parts& p) {
    // The status is read first so that the control bits already set survive; only CLKSW is added
    // to them.
    p.bdc().bdm_write_control(static_cast<std::uint8_t>(p.bdc().bdm_read_status() | Bdcscr::CLKSW));
    // The clock switch gets 10 ms to take effect before the cable's rate is set again, since
    // commands timed for the old clock may not be understood on the new one.
    p.codec().delay_ms(10);
    p.clock().bdm_set_clock(10);
    return RowResult::applied;
}

// Tells whether a line has its separators where the fixed layout wants them. Columns count from 1:
// in SET_SP=00000080/ the keyword fills columns 1 to 7, the digits 8 to 15, and the slash stands
// in 16.
bool slashes(const FixedColumns& f, std::initializer_list<std::size_t> columns) {
    for (std::size_t c : columns)
        if (!f.has(c, '/')) return false;
    return true;
}

algorithm::AlgorithmFileOptions s8p_options() {
    algorithm::AlgorithmFileOptions o;
    o.stem = "S8";
    o.programmer_version = std::string(kProgrammerVersion);
    // Highest address that still fits the 16 bits the background commands carry.
    o.highest_address = 0xFFFF;
    return o;
}

} // namespace

// The rows capture this object and refer to fields of the info record, so the loader must stay
// where it is and the record must outlive it. keyword_rows() also asks file_ for the shared rows,
// so file_ has to be built before rows_.
AlgorithmLoader::AlgorithmLoader(Hcs08Probe& probe, AlgorithmHost& host, AlgorithmInfo& record)
    : info_(record), file_(info_, *this, probe.state(), host, s8p_options()), parts_(probe.parts()), host_(host),
      rows_(keyword_rows()) {}

// One hex digit of page and four of address: 0x18000 gives 18000. Bits above the low 20 are
// dropped.
std::string AlgorithmLoader::paged_address_text(std::uint32_t address) {
    return text::hex((address >> 16) & 0x0F, 1) + text::hex(address & 0xFFFF, 4);
}

// ---- target memory ------------------------------------------------------------------------

std::uint16_t AlgorithmLoader::read_word(std::uint32_t a) { return parts_.bdc().bdm_read_word(static_cast<std::uint16_t>(a)); }
// The file reader works with 32-bit addresses; these accessors keep the low 16 bits, so 0x18000
// reaches the target as 0x8000.
std::uint32_t AlgorithmLoader::read_long(std::uint32_t a) { return parts_.bdc().bdm_read_long(static_cast<std::uint16_t>(a)); }
void AlgorithmLoader::write_byte(std::uint32_t a, std::uint8_t v) { parts_.bdc().bdm_write_byte(static_cast<std::uint16_t>(a), v); }
// The unnamed flag belongs to the shared interface and has no effect here; the word goes out as
// two byte writes, high byte first.
void AlgorithmLoader::write_word(std::uint32_t a, std::uint16_t v, bool) {
    parts_.bdc().bdm_write_word(static_cast<std::uint16_t>(a), v);
}
void AlgorithmLoader::write_long(std::uint32_t a, std::uint32_t v, bool) {
    parts_.bdc().bdm_write_long(static_cast<std::uint16_t>(a), v);
}

// ---- the keyword table ------------------------------------------------------------------

std::vector<KeywordRow> AlgorithmLoader::keyword_rows() {
    // Builds a row that just sets one field. The field is held by reference, and the comma
    // expression assigns it and then yields the result code.
    auto flag = [](std::string_view keyword, bool& field, bool value) {
        return KeywordRow{keyword, [&field, value](const FixedColumns&) { return field = value, RowResult::applied; }};
    };
    // Rows ask this before they touch the target or the record, and skip the line when it gives
    // true.
    auto bad = [this] { return file_.invalid_line(); };
    return {
        file_.row(CommonKeyword::no_base_address),
        flag("DEVICE_HAS_EEPROM", info_.device_has_eeprom, true),
        {"ENABLE_GAMBIT_HIGH_SPEED",
         [this, bad](const FixedColumns&) {
             if (bad()) return RowResult::skipped;
             Hcs08Cable& cable = parts_.cable();
             const std::uint16_t io = cable.io_delay_count();
             // A delay count of 11 gives (11 - 3) / 4 = 2, shown as about 100 / 3 = 33 MHz. Counts
             // below 3 truncate to 0 in signed arithmetic, so the divisor m + 1 in the message is
             // at least 1.
             const int m = (static_cast<int>(io) - 3) / 4;
             parts_.codec().state().write_status_line("Setting FASTCLK Bit. Changing IO_DELAY_CNT $" + text::hex(io, 4) + " --> $" +
                                         text::hex(static_cast<std::uint16_t>(m), 4) + " (for  ~ " +
                                         std::to_string(100 / (m + 1)) + "MHZ)");
             // This write still travels with the old delay; the cable changes over only after the
             // target has been told.
             parts_.bdc().bdm_write_byte(0x0018, 0x08);
             // The cable gets the faster divider; the setting itself stays as it was.
             cable.set_io_delay_count(static_cast<std::uint16_t>(m));
             cable.cable_set_io_delay();
             cable.set_io_delay_count(io);
             return RowResult::applied;
         }},
        {"GAMBIT_ERASE_FROM_PC",
         [this, bad](const FixedColumns&) {
             if (bad()) return RowResult::skipped;
             Hcs08BdcAccess& b = parts_.bdc();
             // Both a part that is not secured and a refusal by the user count as applied, so
             // reading goes on with the next line.
             if (!b.target_is_secured() || !host_.ask_erase_secured_device()) return RowResult::applied;
             parts_.codec().state().write_status_text("Device is secured. Erasing ...");
             struct Step {
                 std::uint16_t address;
                 std::uint8_t value;
                 std::uint32_t wait_ms;
             };
             // Writes in the order they must go out, each with the wait that follows it. The fifth
             // gets 200 ms and the others 1 ms, 207 ms in all.
             static constexpr Step kSteps[] = {{0x0002, 0x00, 1}, {0x0002, 0x06, 1}, {0x0001, 0x06, 1},
                                               {0x8000, 0x06, 1}, {0x0002, 0x0E, 200}, {0x0002, 0x0C, 1},
                                               {0x0002, 0x00, 1}, {0x0002, 0x00, 1}};
             for (const Step& st : kSteps) {
                 b.bdm_write_byte(st.address, st.value);
                 parts_.codec().delay_ms(st.wait_ms);
             }
             parts_.codec().state().write_status_text(" Done.");
             // The connection is set up afresh after the erase, before later lines use the target.
             parts_.connection().init_interface_after_open();
             return RowResult::applied;
         }},
        {"SET_HIGH_SPEED", [this](const FixedColumns&) { return set_high_speed(parts_); }},
        {"_FAST", [this](const FixedColumns&) { return set_high_speed(parts_); }},
        file_.row(CommonKeyword::delay),
        {"ERASED_STATE=0", [this](const FixedColumns&) { return info_.erased_state = 0, RowResult::applied; }},
        file_.row(CommonKeyword::addr_range),
        file_.row(CommonKeyword::preserve_range),
        file_.row(CommonKeyword::blocking_mask),
        {"SET_SP=",
         [this, bad](const FixedColumns& f) {
             // A line without the closing slash is skipped rather than reported as invalid.
             if (!slashes(f, {16}) || bad()) return RowResult::skipped;
             const auto sp = f.hex(8, 8);
             if (!sp) return RowResult::invalid;
             // bdm_write_pc_sp() sends both registers, so the current PC is fetched first; without
             // this the write would replace it with whatever the cached set held.
             parts_.bdc().bdm_read_pc_sp();
             BdmRegisters regs = parts_.bdc().registers();
             // The field is eight digits wide but SP has 16 bits: 00000080 gives 0x0080.
             regs.sp = static_cast<std::uint16_t>(*sp);
             parts_.bdc().set_registers(regs);
             parts_.bdc().bdm_write_pc_sp();
             return RowResult::applied;
         }},
        file_.row(CommonKeyword::boundary_mask),
        file_.row(CommonKeyword::short_table),
        file_.row(CommonKeyword::section_mask),
        file_.row(CommonKeyword::nosort),
        file_.row(CommonKeyword::blank_module_only),
        file_.row(CommonKeyword::address_paging),
        file_.row(CommonKeyword::also_verifies),
        flag("DO_TIMING_TEST", info_.timing_test, true),
        file_.row(CommonKeyword::write_long),
        file_.row(CommonKeyword::write_word),
        file_.row(CommonKeyword::write_byte),
        file_.row(CommonKeyword::comment),
        file_.row(CommonKeyword::erase_reset),
        {"DZ_EEPROM_PAGING=",
         [this, bad](const FixedColumns& f) {
             if (!slashes(f, {20, 29}) || bad()) return RowResult::skipped;
             const auto mask = f.hex(18, 2), reg = f.hex(21, 8);
             // The register field has eight digits, so a value can parse and still lie outside the
             // 16-bit address space; such a line is invalid.
             if (!mask || !reg || *reg > 0xFFFF) return RowResult::invalid;
             info_.eeprom_paging = {true, *reg, static_cast<std::uint8_t>(*mask)};
             return RowResult::applied;
         }},
        {"S08_FLASH_PAGING=",
         [this, bad](const FixedColumns& f) {
             if (!slashes(f, {20, 25, 30, 35}) || bad()) return RowResult::skipped;
             // Four fields between slashes: two digits from column 18, then four each from columns
             // 21, 26 and 31. All must parse before the record is changed.
             const auto check = f.hex(18, 2), reg = f.hex(21, 4), low = f.hex(26, 4), high = f.hex(31, 4);
             if (!check || !reg || !low || !high) return RowResult::invalid;
             info_.flash_paging = {true, static_cast<std::uint16_t>(*reg), static_cast<std::uint16_t>(*low),
                                  static_cast<std::uint16_t>(*high)};
             return RowResult::applied;
         }},
        {"WRITE_BYTE_AND_SYNC=",
         [this, bad](const FixedColumns& f) {
             if (!slashes(f, {23, 32}) || bad()) return RowResult::skipped;
             const auto value = f.hex(21, 2), address = f.hex(24, 8);
             if (!value || !address || *address > 0xFFFF) return RowResult::invalid;
             parts_.bdc().bdm_write_byte(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*value));
             // The byte just written may change the target's clock, so the cable's rate is set
             // again before another command goes out.
             parts_.clock().bdm_set_clock(3);
             return RowResult::applied;
         }},
        {"HCS08_TRIM=",
         [this, bad](const FixedColumns& f) {
             if (!slashes(f, {16, 21, 30}) || bad()) return RowResult::skipped;
             // The row fails just when a field does not parse; a search that finds no trim is
             // reported to the user and still counts as applied.
             return run_trim(std::string(f.line()), 1) ? RowResult::applied : RowResult::invalid;
         }},
        {"09BIT_TRIM=",
         [this, bad](const FixedColumns& f) {
             // For the 9-bit forms a missing slash makes the line invalid, whereas the 8-bit row
             // above skips it. The layout is tested before the invalid-line check, so its result
             // wins.
             if (!slashes(f, {16, 21, 24, 29, 34, 43})) return RowResult::invalid;
             if (bad()) return RowResult::skipped;
             return run_trim(std::string(f.line()), 9) ? RowResult::applied : RowResult::invalid;
         }},
        {"09QD4_TRIM=",
         [this, bad](const FixedColumns& f) {
             if (!slashes(f, {16, 21, 24, 29, 34, 43})) return RowResult::invalid;
             if (bad()) return RowResult::skipped;
             // Same layout and search as the row above; kind 99 adds the register sequence at the
             // end of run_trim().
             return run_trim(std::string(f.line()), 99) ? RowResult::applied : RowResult::invalid;
         }},
        file_.row(CommonKeyword::required_version),
    };
}

// Runs one trim line. Kind 1 is the 8-bit search, 9 the 9-bit search, and 99 the 9-bit search
// followed by a further measurement. False means a field did not parse; a failed measurement
// returns true with a message and records no trim.
bool AlgorithmLoader::run_trim(const std::string& line, std::uint8_t kind) {
    const FixedColumns f(line);
    ProbeHost& st = parts_.codec().state();
    info_.trims_declared = true;
    // The result goes on the status line: the spinning indicator steps aside meanwhile.
    host_.stop_busy_indicator();
    // Restarts the indicator on every way out, including the early returns for fields that do not
    // parse.
    struct Restart {
        AlgorithmHost& host;
        ~Restart() { host.start_busy_indicator(); }
    } restart{host_};
    if (kind == 1) {
        const auto reg = f.hex(12, 4), store = f.hex(17, 4), hz = f.hex(22, 8);
        if (!reg || !store || !hz) return false;
        // Where the trim is to be stored is recorded before the search, so it is known even if the
        // measurement fails.
        info_.trim_store_1 = static_cast<std::uint16_t>(*store);
        std::uint8_t trim = 0;
        if (parts_.trim().trim_search_8bit(static_cast<std::uint16_t>(*reg), static_cast<std::int32_t>(*hz), trim)) {
            info_.trim_found = true;
            info_.trim_kind = 1;
            info_.trim_result = trim;
            st.write_status_text("(Recommended Trim = $" + text::hex(trim, 2) + ")");
        } else {
            st.write_status_text("Error measuring trim values.");
        }
        return true;
    }
    // Field columns for 09BIT_TRIM= and 09QD4_TRIM= alike, as both keywords are eleven characters
    // long: the first field starts in column 12 and the frequency in column 35.
    const auto reg = f.hex(12, 4), control = f.hex(17, 4), mask = f.hex(22, 2), store1 = f.hex(25, 4),
               store2 = f.hex(30, 4), hz = f.hex(35, 8);
    if (!reg || !control || !mask || !store1 || !store2 || !hz) return false;
    info_.trim_store_1 = static_cast<std::uint16_t>(*store1);
    info_.trim_store_2 = static_cast<std::uint16_t>(*store2);
    info_.ftrim_byte = static_cast<std::uint8_t>(*mask);
    std::uint16_t trim = 0;
    if (!parts_.trim().trim_search_9bit(static_cast<std::uint16_t>(*reg), static_cast<std::uint16_t>(*control),
                               static_cast<std::uint8_t>(*mask), static_cast<std::int32_t>(*hz), trim)) {
        st.write_status_text("Error measuring trim values.");
        return true;
    }
    info_.trim_found = true;
    info_.trim_kind = kind;
    info_.trim_result = trim;
    // The nine bits are the 8-bit trim with the fine bit below it: 0x101 shows as
    // TRIM=$0080,FTRIM=1.
    st.write_status_text("(Recommended TRIM=$" + text::hex(trim >> 1, 4) + ((trim & 1) ? ",FTRIM=1)" : ",FTRIM=0)"));
    // Reached only after a trim was found, so these writes and the word read back 2 ms later
    // happen with the part on that trim.
    if (kind == 99) {
        parts_.bdc().bdm_write_byte(0x0016, 0xB8);
        parts_.bdc().bdm_write_byte(0x0011, 0x00);
        parts_.bdc().bdm_write_byte(0x0010, 0x1A);
        parts_.codec().delay_ms(2);
        info_.qd4_word = parts_.bdc().bdm_read_word(0x0012);
    }
    return true;
}

// ---- reading the file --------------------------------------------------------------------

algorithm::FlashPartOps AlgorithmLoader::part_ops() {
    // The callbacks are given by position: the security test, the clock measurement, and setting
    // up the connection again. They capture this object and are used within the load that asks for
    // them.
    return {[this] { return parts_.bdc().target_is_secured(); }, [this] { return parts_.clock().measure_bdc_clock_retry(10); },
            [this] { parts_.connection().init_interface_after_open(); }};
}

AlgorithmLoadResult AlgorithmLoader::load_algorithm_file() {
    ProbeHost& st = parts_.codec().state();
    st.write_status_line("");
    parts_.codec().parallel_control(7);
    if (!parts_.connection().init_interface_after_open()) {
        st.write_status_text(std::string("Cannot enter background mode. Check connnections.") + kBell);
        // The host decides whether a failed start can still be rescued; if it declines, the load
        // ends before the file is opened.
        if (!host_.reconnect_after_failed_init()) return AlgorithmLoadResult::no_background;
    }
    st.write_status_text("Initializing.");
    host_.start_busy_indicator();
    if (!parts_.connection().ensure_active_background()) {
        host_.stop_busy_indicator();
        st.write_status_text(std::string("Not able to access processor. Try a software reset.") + kBell);
        return AlgorithmLoadResult::no_access;
    }
    if (reset_only_next) {
        // One-shot request: it is cleared here so the next load reads the file again. This exit
        // comes before the record is cleared, so the results of an earlier load stay.
        reset_only_next = false;
        host_.stop_busy_indicator();
        st.write_status_text("Target has been RESET and is active.");
        return AlgorithmLoadResult::reset_only;
    }

    // Assigned in place, so the references held by the flag rows stay valid while settings of an
    // earlier file are wiped.
    info_ = AlgorithmInfo{};
    switch (file_.read(rows_)) {
    case algorithm::AlgorithmFile::Outcome::read: break;
    case algorithm::AlgorithmFile::Outcome::unreadable:
        host_.stop_busy_indicator();
        return AlgorithmLoadResult::unreadable;
    case algorithm::AlgorithmFile::Outcome::invalid: return AlgorithmLoadResult::invalid;
    case algorithm::AlgorithmFile::Outcome::refused: return AlgorithmLoadResult::version_refused;
    }

    // Has to follow the read, as a DEVICE_HAS_EEPROM line decides it.
    host_.set_second_flash_block(info_.device_has_eeprom);
    const algorithm::FlashPartOps part = part_ops();
    // Comes before the timing, which needs a part whose clock can be measured.
    algorithm::erase_secured_part(st, host_, part);
    if (host_.given_bus_frequency() > 0) parts_.bdc().bdm_read_registers();
    const algorithm::AlgorithmTiming timing = algorithm::algorithm_timing(st, host_, info_.timing_test, part);
    if (timing.divider_refused) {
        // The routines would program flash at a clock far outside its range.
        host_.stop_busy_indicator();
        st.write_status_text(timing.refusal);
        return AlgorithmLoadResult::no_flash_clock;
    }
    info_.bus_frequency = timing.bus_frequency;
    info_.algorithm_timing = timing.loop_count;
    info_.algorithm_fcdiv = timing.fcdiv;
    // Puts PC, SP, CCR, A and H:X back from the cached set, including an SP that a SET_SP= line
    // placed there.
    parts_.bdc().bdm_write_registers();
    host_.stop_busy_indicator();
    st.write_status_text("Initialized.");
    // Set last, once the timing is accepted and the registers are written back.
    info_.algorithm_loaded = true;
    return AlgorithmLoadResult::loaded;
}

} // namespace varnok::hcs08::bdm
