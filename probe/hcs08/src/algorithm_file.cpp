// Reading a programming-algorithm file: the keyword lines (each tested against every row
// of the keyword table), the first S-record's address, the version rule, a secured device
// and the bus clock.
#include "probe/hcs08/algorithm_file.h"

#include <fstream>
#include <iterator>

#include "base/fixed_columns.h"
#include "base/kstring.h"
#include "base/session_state.h"
#include "base/srecord.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

namespace {

constexpr char kBell = '\a';

enum class RowResult : std::uint8_t {
    applied,
    skipped,  // the "/" columns do not match: not this keyword's line
    invalid,  // a field does not convert
};

// The background clock switches to the bus clock.
RowResult set_high_speed(Hcs08Bdm& b) {
    b.bdm_write_control(static_cast<std::uint8_t>(b.bdm_read_status() | Bdcscr::CLKSW));
    b.delay_ms(10);
    b.bdm_set_clock(10);
    return RowResult::applied;
}

bool slashes(const FixedColumns& f, std::initializer_list<std::size_t> columns) {
    for (std::size_t c : columns)
        if (!f.has(c, '/')) return false;
    return true;
}

} // namespace

struct AlgorithmLoader::KeywordRow {
    std::string_view keyword;
    RowResult (*apply)(AlgorithmLoader& self, const FixedColumns& f);
};

AlgorithmLoader::AlgorithmLoader(Hcs08Bdm& bdm, AlgorithmHost& host) : bdm_(bdm), host_(host) {}

std::string AlgorithmLoader::paged_address_text(std::uint32_t address) {
    return text::hex((address >> 16) & 0x0F, 1) + text::hex(address & 0xFFFF, 4);
}

bool AlgorithmLoader::add_range(std::vector<AddressPair>& ranges, std::uint32_t low, std::uint32_t high) {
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
    // The engine keeps at most this many ranges; a file that names more cannot be honoured.
    if (ranges.size() >= kMaxAlgorithmRanges) return false;
    ranges.push_back({low, high});
    return true;
}

// ---- the keyword table ------------------------------------------------------------------

const AlgorithmLoader::KeywordRow AlgorithmLoader::kKeywordRows[] = {
    {"NO_BASE_ADDRESS",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         s.info.no_base_address = true;
         if (f.has(16, '=') && f.has(25, '/') && !s.invalid_line_) {
             const auto v = f.hex(17, 8);
             if (!v) return RowResult::invalid;
             s.info.base_address_value = *v;
         }
         return RowResult::applied;
     }},
    {"DEVICE_HAS_EEPROM",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.device_has_eeprom = true;
         return RowResult::applied;
     }},
    {"ENABLE_GAMBIT_HIGH_SPEED",
     [](AlgorithmLoader& s, const FixedColumns&) {
         if (s.invalid_line_) return RowResult::skipped;
         Hcs08Bdm& b = s.bdm_;
         const std::uint16_t io = b.clock.IO_DELAY_CNT;
         const int m = (static_cast<int>(io) - 3) / 4;
         b.state().write_status_line("Setting FASTCLK Bit. Changing IO_DELAY_CNT $" + text::hex(io, 4) + " --> $" +
                                     text::hex(static_cast<std::uint16_t>(m), 4) + " (for  ~ " +
                                     std::to_string(100 / (m + 1)) + "MHZ)");
         b.bdm_write_byte(0x0018, 0x08);
         // The cable gets the faster divider; the setting itself stays as it was.
         b.clock.IO_DELAY_CNT = static_cast<std::uint16_t>(m);
         b.cable_set_io_delay();
         b.clock.IO_DELAY_CNT = io;
         return RowResult::applied;
     }},
    {"GAMBIT_ERASE_FROM_PC",
     [](AlgorithmLoader& s, const FixedColumns&) {
         if (s.invalid_line_) return RowResult::skipped;
         Hcs08Bdm& b = s.bdm_;
         if (!b.target_is_secured() || !s.host_.ask_erase_secured_device()) return RowResult::applied;
         b.state().write_status_text("Device is secured. Erasing ...");
         struct Step {
             std::uint16_t address;
             std::uint8_t value;
             std::uint32_t wait_ms;
         };
         static constexpr Step kSteps[] = {{0x0002, 0x00, 1}, {0x0002, 0x06, 1}, {0x0001, 0x06, 1},
                                           {0x8000, 0x06, 1}, {0x0002, 0x0E, 200}, {0x0002, 0x0C, 1},
                                           {0x0002, 0x00, 1}, {0x0002, 0x00, 1}};
         for (const Step& st : kSteps) {
             b.bdm_write_byte(st.address, st.value);
             b.delay_ms(st.wait_ms);
         }
         b.state().write_status_text(" Done.");
         b.init_interface_after_open();
         return RowResult::applied;
     }},
    {"SET_HIGH_SPEED", [](AlgorithmLoader& s, const FixedColumns&) { return set_high_speed(s.bdm_); }},
    {"_FAST", [](AlgorithmLoader& s, const FixedColumns&) { return set_high_speed(s.bdm_); }},
    {"DELAY=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!f.has(11, '/')) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto ms = f.decimal(7, 4);
         if (!ms) return RowResult::invalid;
         s.bdm_.delay_ms(*ms);
         return RowResult::applied;
     }},
    {"ERASED_STATE=0",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.erased_state = 0;
         return RowResult::applied;
     }},
    {"ADDR_RANGE=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {20, 29})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto low = f.hex(12, 8), high = f.hex(21, 8);
         if (!low || !high || !s.add_range(s.info.address_ranges, *low, *high)) return RowResult::invalid;
         return RowResult::applied;
     }},
    {"PRESERVE_RANGE=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {24, 33})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto low = f.hex(16, 8), high = f.hex(25, 8);
         if (!low || !high || *high < *low || !s.add_range(s.info.preserve_ranges, *low, *high))
             return RowResult::invalid;
         return RowResult::applied;
     }},
    {"BLOCKING_MASK=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {23})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto mask = f.hex(15, 8);
         if (!mask) return RowResult::invalid;
         s.info.blocking_mask = *mask;
         s.info.blocking_low = 0;
         s.info.blocking_high = 0xFFFFFFFF;
         if (slashes(f, {32, 41})) {
             const auto low = f.hex(24, 8), high = f.hex(33, 8);
             if (!low || !high) return RowResult::invalid;
             s.info.blocking_low = *low;
             s.info.blocking_high = *high;
         }
         s.info.blocking_given = true;
         return RowResult::applied;
     }},
    {"SET_SP=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {16})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto sp = f.hex(8, 8);
         if (!sp) return RowResult::invalid;
         s.bdm_.bdm_read_pc_sp();
         s.bdm_.regs.sp = static_cast<std::uint16_t>(*sp);
         s.bdm_.bdm_write_pc_sp();
         return RowResult::applied;
     }},
    {"BOUNDARY_MASK=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {23})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto mask = f.hex(15, 8);
         if (!mask) return RowResult::invalid;
         s.info.boundary_mask = *mask;
         s.info.boundary_given = true;
         return RowResult::applied;
     }},
    {"SHORT_TABLE",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.short_table = true;
         return RowResult::applied;
     }},
    {"SRECORD_SECTION_MASK=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {30})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto mask = f.hex(22, 8);
         if (!mask) return RowResult::invalid;
         s.info.section_mask = *mask;
         s.info.section_mask_given = true;
         return RowResult::applied;
     }},
    {"NOSORT",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.sort_records = false;
         return RowResult::applied;
     }},
    {"BLANK_MODULE_ONLY",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.blank_module_only = true;
         return RowResult::applied;
     }},
    {"ADDRESS_PAGING=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {24, 33})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto mask = f.hex(16, 8), value = f.hex(25, 8);
         if (!mask || !value) return RowResult::invalid;
         s.info.paging_mask = *mask;
         s.info.paging_value = *value;
         s.info.paging_clear_mask = ~*mask;
         s.info.paging_given = true;
         return RowResult::applied;
     }},
    {"PROGRAMMING_ALSO_DOES_VERIFY",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.programming_also_verifies = true;
         return RowResult::applied;
     }},
    {"DO_TIMING_TEST",
     [](AlgorithmLoader& s, const FixedColumns&) {
         s.info.timing_test = true;
         return RowResult::applied;
     }},
    {"WRITE_LONG=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {20, 29})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto value = f.hex(12, 8), address = f.hex(21, 8);
         // Only 16 address bits reach the target: a wider address would write somewhere else.
         if (!value || !address || *address > 0xFFFC) return RowResult::invalid;
         s.bdm_.bdm_write_long(static_cast<std::uint16_t>(*address), *value);
         return RowResult::applied;
     }},
    {"WRITE_WORD=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {16, 25})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto value = f.hex(12, 4), address = f.hex(17, 8);
         if (!value || !address || *address > 0xFFFE) return RowResult::invalid;
         s.bdm_.bdm_write_word(static_cast<std::uint16_t>(*address), static_cast<std::uint16_t>(*value));
         return RowResult::applied;
     }},
    {"WRITE_BYTE=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {14, 23})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto value = f.hex(12, 2), address = f.hex(15, 8);
         if (!value || !address || *address > 0xFFFF) return RowResult::invalid;
         s.bdm_.bdm_write_byte(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*value));
         return RowResult::applied;
     }},
    {"COMMENT",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         const char n = f.at(8);
         if (n < '1' || n > '6' || !f.has(9, '=')) return RowResult::skipped;
         const auto index = static_cast<std::size_t>(n - '1');
         s.info.comments[index] = std::string(f.rest(10));
         s.host_.set_comment(static_cast<int>(index) + 1, s.info.comments[index]);
         return RowResult::applied;
     }},
    {"ERASE_REQUIRES_A_RESET=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {28, 31, 34})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto address = f.hex(24, 4), mask = f.hex(29, 2), value = f.hex(32, 2);
         if (!address || !mask || !value) return RowResult::invalid;
         const EraseResetCondition c{static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*mask),
                                     static_cast<std::uint8_t>(*value)};
         // The first line fills the first record, every later line the second.
         if (s.info.erase_reset.size() < kMaxEraseResetConditions) s.info.erase_reset.push_back(c);
         else s.info.erase_reset.back() = c;
         return RowResult::applied;
     }},
    {"DZ_EEPROM_PAGING=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {20, 29})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto mask = f.hex(18, 2), reg = f.hex(21, 8);
         if (!mask || !reg || *reg > 0xFFFF) return RowResult::invalid;
         s.info.eeprom_paging = {true, *reg, static_cast<std::uint8_t>(*mask)};
         return RowResult::applied;
     }},
    {"S08_FLASH_PAGING=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {20, 25, 30, 35})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto check = f.hex(18, 2), reg = f.hex(21, 4), low = f.hex(26, 4), high = f.hex(31, 4);
         if (!check || !reg || !low || !high) return RowResult::invalid;
         s.info.flash_paging = {true, static_cast<std::uint16_t>(*reg), static_cast<std::uint16_t>(*low),
                                static_cast<std::uint16_t>(*high)};
         return RowResult::applied;
     }},
    {"WRITE_BYTE_AND_SYNC=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {23, 32})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         const auto value = f.hex(21, 2), address = f.hex(24, 8);
         if (!value || !address || *address > 0xFFFF) return RowResult::invalid;
         s.bdm_.bdm_write_byte(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*value));
         s.bdm_.bdm_set_clock(3);
         return RowResult::applied;
     }},
    {"HCS08_TRIM=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {16, 21, 30})) return RowResult::skipped;
         if (s.invalid_line_) return RowResult::skipped;
         return s.run_trim(std::string(f.line()), 1) ? RowResult::applied : RowResult::invalid;
     }},
    {"09BIT_TRIM=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {16, 21, 24, 29, 34, 43})) return RowResult::invalid;
         if (s.invalid_line_) return RowResult::skipped;
         return s.run_trim(std::string(f.line()), 9) ? RowResult::applied : RowResult::invalid;
     }},
    {"09QD4_TRIM=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {16, 21, 24, 29, 34, 43})) return RowResult::invalid;
         if (s.invalid_line_) return RowResult::skipped;
         return s.run_trim(std::string(f.line()), 99) ? RowResult::applied : RowResult::invalid;
     }},
    {"REQUIRES_PROG_VERSION=",
     [](AlgorithmLoader& s, const FixedColumns& f) {
         if (!slashes(f, {27})) return RowResult::skipped;
         const std::string_view version = f.field(23, 4);
         if (!f.has(24, '.')) return RowResult::invalid;
         s.info.required_version = std::string(version);
         if (s.info.required_version <= kProgrammerVersion) return RowResult::applied;
         const std::string question = "This algorithm requires version " + s.info.required_version +
                                      " of the flash programmer or later. You are currently running version " +
                                      std::string(kProgrammerVersion) +
                                      ". Do you wish to attempt to load the algorithm anyways?";
         if (s.host_.ask_load_anyway(question)) return RowResult::applied;
         s.host_.stop_busy_indicator();
         SessionState& st = s.bdm_.state();
         st.end_status_text();
         st.write_status_line("Error loading algorithm. This algorithm requires ");
         st.write_status_line("      version " + s.info.required_version + " of the flash programmer.");
         st.write_status_line("      You are currently running version " + std::string(kProgrammerVersion) + ".");
         s.refused_ = true;
         s.stop_reading_ = true;
         return RowResult::applied;
     }},
};

bool AlgorithmLoader::run_trim(const std::string& line, std::uint8_t kind) {
    const FixedColumns f(line);
    SessionState& st = bdm_.state();
    info.trims_declared = true;
    // The result goes on the status line: the spinning indicator steps aside meanwhile.
    host_.stop_busy_indicator();
    struct Restart {
        AlgorithmHost& host;
        ~Restart() { host.start_busy_indicator(); }
    } restart{host_};
    if (kind == 1) {
        const auto reg = f.hex(12, 4), store = f.hex(17, 4), hz = f.hex(22, 8);
        if (!reg || !store || !hz) return false;
        info.trim_store_1 = static_cast<std::uint16_t>(*store);
        std::uint8_t trim = 0;
        if (bdm_.trim_search_8bit(static_cast<std::uint16_t>(*reg), static_cast<std::int32_t>(*hz), trim)) {
            info.trim_found = true;
            info.trim_kind = 1;
            info.trim_result = trim;
            st.write_status_text("(Recommended Trim = $" + text::hex(trim, 2) + ")");
        } else {
            st.write_status_text("Error measuring trim values.");
        }
        return true;
    }
    const auto reg = f.hex(12, 4), control = f.hex(17, 4), mask = f.hex(22, 2), store1 = f.hex(25, 4),
               store2 = f.hex(30, 4), hz = f.hex(35, 8);
    if (!reg || !control || !mask || !store1 || !store2 || !hz) return false;
    info.trim_store_1 = static_cast<std::uint16_t>(*store1);
    info.trim_store_2 = static_cast<std::uint16_t>(*store2);
    info.ftrim_byte = static_cast<std::uint8_t>(*mask);
    std::uint16_t trim = 0;
    if (!bdm_.trim_search_9bit(static_cast<std::uint16_t>(*reg), static_cast<std::uint16_t>(*control),
                               static_cast<std::uint8_t>(*mask), static_cast<std::int32_t>(*hz), trim)) {
        st.write_status_text("Error measuring trim values.");
        return true;
    }
    info.trim_found = true;
    info.trim_kind = kind;
    info.trim_result = trim;
    st.write_status_text("(Recommended TRIM=$" + text::hex(trim >> 1, 4) + ((trim & 1) ? ",FTRIM=1)" : ",FTRIM=0)"));
    if (kind == 99) {
        bdm_.bdm_write_byte(0x0016, 0xB8);
        bdm_.bdm_write_byte(0x0011, 0x00);
        bdm_.bdm_write_byte(0x0010, 0x1A);
        bdm_.delay_ms(2);
        info.qd4_word = bdm_.bdm_read_word(0x0012);
    }
    return true;
}

// ---- reading the file --------------------------------------------------------------------

bool AlgorithmLoader::read_file() {
    lines_.clear();
    read_failed_ = false;
    const auto path = resolve_path(file_name);
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in) {
        read_failed_ = true;
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        read_failed_ = true;
        return false;
    }
    // The text ends at the end mark (0x1A); the CRC trailer behind it is not text.
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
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

void AlgorithmLoader::mark_invalid(const std::string& line) {
    if (!invalid_line_) bdm_.state().write_status_line("Invalid algorithm line : " + line + kBell);
    invalid_line_ = true;
}

void AlgorithmLoader::apply_line(const std::string& line) {
    const SrecordLine record = read_srecord_line(line);
    if (record.kind == SrecordLine::Kind::data) {
        if (first_record_) {
            info.base_address = record.address;
            if (info.section_mask_given) info.base_address &= info.section_mask;
            first_record_ = false;
        }
        return;
    }
    if (record.kind == SrecordLine::Kind::bad) {
        mark_invalid(line);
        return;
    }
    const FixedColumns f(line);
    for (const KeywordRow& row : kKeywordRows) {
        if (stop_reading_) return;
        if (!f.starts_with(row.keyword)) continue;
        if (row.apply(*this, f) == RowResult::invalid) mark_invalid(line);
    }
}

AlgorithmLoadResult AlgorithmLoader::load_algorithm_file() {
    SessionState& st = bdm_.state();
    st.write_status_line("");
    bdm_.parallel_control(7);
    if (!bdm_.init_interface_after_open()) {
        st.write_status_text(std::string("Cannot enter background mode. Check connnections.") + kBell);
        if (!host_.reconnect_after_failed_init()) return AlgorithmLoadResult::no_background;
    }
    st.write_status_text("Initializing.");
    host_.start_busy_indicator();
    if (!bdm_.ensure_active_background()) {
        host_.stop_busy_indicator();
        st.write_status_text(std::string("Not able to access processor. Try a software reset.") + kBell);
        return AlgorithmLoadResult::no_access;
    }
    if (reset_only_next) {
        reset_only_next = false;
        host_.stop_busy_indicator();
        st.write_status_text("Target has been RESET and is active.");
        return AlgorithmLoadResult::reset_only;
    }

    info = AlgorithmInfo{};
    invalid_line_ = false;
    stop_reading_ = false;
    refused_ = false;
    first_record_ = true;
    first_download_ = true;
    if (!read_file()) {
        host_.stop_busy_indicator();
        return AlgorithmLoadResult::unreadable;
    }
    for (const std::string& line : lines_) {
        apply_line(line);
        if (stop_reading_) break;
    }
    if (refused_) {
        info.algorithm_loaded = false;
        return AlgorithmLoadResult::version_refused;
    }
    if (invalid_line_) {
        host_.stop_busy_indicator();
        st.write_status_line("");
        st.write_status_text("Invalid ." + extension_stem + "P file : " + file_name + kBell);
        info.algorithm_loaded = false;
        return AlgorithmLoadResult::invalid;
    }

    host_.set_second_flash_block(info.device_has_eeprom);
    if (bdm_.target_is_secured()) {
        host_.flash_blank_check();
        if (bdm_.target_is_secured() && host_.ask_erase_secured_device()) {
            host_.stop_busy_indicator();
            st.write_status_line("");
            st.write_status_text("Device is secured. Erasing ...");
            const std::int32_t given = host_.given_bus_frequency();
            const std::int32_t f = given > 0 ? given : bdm_.measure_bdc_clock_retry(10);
            // No flash command may run with a divider worked out from a failed measurement.
            if (host_.init_flash_clock(f)) {
                host_.flash_mass_erase();
                host_.flash_blank_check();
                host_.program_nvopt_unsecure();
                st.write_status_text(" Done.");
            } else {
                st.write_status_text(" Not erased: the bus clock could not be measured.");
            }
            if (bdm_.target_is_secured()) bdm_.init_interface_after_open();
            host_.start_busy_indicator();
        }
    }

    const std::int32_t given = host_.given_bus_frequency();
    if (given > 0) {
        bdm_.bdm_read_registers();
        info.bus_frequency = given;
        info.algorithm_timing = std::max<std::uint32_t>(static_cast<std::uint32_t>(given) / 494253u, 1u);
        info.algorithm_fcdiv = host_.compute_fcdiv(given);
    } else if (info.timing_test) {
        const std::int32_t f = bdm_.measure_bdc_clock_retry(10);
        host_.stop_busy_indicator();
        st.write_status_text("(Bus Freq = " + std::to_string(f / 1000) + "KHz)");
        host_.start_busy_indicator();
        info.bus_frequency = f;
        info.algorithm_timing = static_cast<std::uint32_t>(static_cast<std::uint64_t>(f) * 33 / 8000000);
        info.algorithm_fcdiv = host_.compute_fcdiv(f);
    }
    bdm_.bdm_write_registers();
    host_.stop_busy_indicator();
    st.write_status_text("Initialized.");
    info.algorithm_loaded = true;
    return AlgorithmLoadResult::loaded;
}

} // namespace varnok::hcs08::bdm
