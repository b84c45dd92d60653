#pragma once
// What the programming-algorithm files of every family (.S8P for HCS08, .CFP for ColdFire)
// have in common: text lines up to an end mark, keyword lines with fixed-column fields that
// fill one settings record (each tested against every row of the family's keyword table,
// some acting on the target at once), and Motorola S-records holding the algorithm's
// routines for target RAM. AlgorithmFile reads the lines, applies them, downloads the
// routines (one section at a time when the file asks for sections) through the byte-stream
// writer, loads a section on demand and compares the download with the file. The families'
// readers add their own keyword rows and what they do before and after the lines (connect,
// secured parts, timing).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_columns.h"
#include "probe/algorithm/byte_stream_writer.h"

namespace varnok {
class ProbeHost;
}

namespace varnok::algorithm {

// A pair of addresses from ADDR_RANGE= or PRESERVE_RANGE= (offsets from the module's base).
struct AddressPair {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    bool operator==(const AddressPair&) const = default;
};

// ERASE_REQUIRES_A_RESET=: after an erase, (byte at address AND mask) == value asks for the
// module to be chosen again.
struct EraseResetCondition {
    std::uint16_t address = 0;
    std::uint8_t mask = 0;
    std::uint8_t value = 0;
};

inline constexpr std::size_t kMaxAlgorithmRanges = 15;
inline constexpr std::size_t kMaxEraseResetConditions = 2;
inline constexpr std::size_t kForcedTableEntries = 26;

// The settings the keyword lines fill, as far as more than one family knows them. Every read
// starts from these defaults, so nothing leaks from a previously chosen device.
struct AlgorithmSettings {
    std::uint32_t algorithm_start = 0;  // first S-record's address (AND the section mask)
    bool no_base_address = false;
    std::uint32_t base_address_value = 0;
    std::vector<AddressPair> address_ranges;
    std::vector<AddressPair> preserve_ranges;
    std::uint32_t blocking_mask = 1, blocking_low = 0, blocking_high = 0xFFFFFFFF;
    bool blocking_given = false;
    std::uint32_t boundary_mask = 0xFFFFFFFF;
    bool boundary_given = false;
    bool short_table = false;
    std::uint32_t section_mask = 0xFFFFFFFF;
    bool section_mask_given = false;
    bool sort_records = true;
    bool blank_module_only = false;
    // ADDRESS_PAGING=: the mask, the value and NOT mask (each family translates with its own).
    std::uint32_t paging_mask = 0xFFFFFFFF, paging_value = 0, paging_clear_mask = 0;
    bool paging_given = false;
    bool programming_also_verifies = false;
    bool timing_test = true;
    std::vector<EraseResetCondition> erase_reset;
    std::array<std::string, 6> comments;
    std::string required_version;  // REQUIRES_PROG_VERSION=, empty when none
    bool algorithm_loaded = false;
    // ---- the ColdFire keywords ----
    bool no_individual_writes = false;  // PB and PW not offered
    bool buffering = true;              // the memory read cache may be used
    bool on_chip_ram = true;            // NO_ON_CHIP_RAM clears it
    std::array<std::uint32_t, kForcedTableEntries> forced_table{};  // FORCE_TABLE_ADDR=, by index
    bool table_forced = false;
    std::uint16_t timing_value = 0;     // SET_TIMING=: longs the enable routine's A0 names
    std::uint8_t dfc = 0, sfc = 0;
};

// How the keyword lines and the routine download reach target memory. Addresses are the
// family's own (16 bits on HCS08). `next` marks a write that follows the previous one
// (a family may send it in a shorter form).
class AlgorithmMemory : public ByteStreamMemory {
public:
    virtual std::uint32_t read_long(std::uint32_t address) = 0;
    virtual void write_byte(std::uint32_t address, std::uint8_t value) = 0;
};

// What the readers ask of the programmer around them.
class AlgorithmReaderHost {
public:
    virtual ~AlgorithmReaderHost() = default;
    virtual void start_busy_indicator() = 0;
    virtual void stop_busy_indicator() = 0;
    // COMMENT1= to COMMENT6= (n from 1).
    virtual void set_comment(int n, std::string_view text) = 0;
    // "Device is secure. Erase?"; an unattended run answers yes.
    virtual bool ask_erase_secured_device() = 0;
    // The newer-version question; an unattended run refuses.
    virtual bool ask_load_anyway(std::string_view question) = 0;
    // The bus frequency the user gave (command line, connection dialog); 0: none given.
    virtual std::int32_t given_bus_frequency() const = 0;
    // The on-chip flash controller driven straight over the background-debug link.
    virtual bool init_flash_clock(std::int32_t bus_hz) = 0;
    virtual void flash_blank_check() = 0;
    virtual void flash_mass_erase() = 0;
    virtual void program_nvopt_unsecure() = 0;
    virtual void set_second_flash_block(bool on) = 0;
};

enum class RowResult : std::uint8_t {
    applied,
    skipped,  // the "/" columns do not match: not this keyword's line
    invalid,  // a field does not convert
};

struct KeywordRow {
    std::string_view keyword;
    std::function<RowResult(const FixedColumns&)> apply;
};

// The keywords whose lines mean the same in every family that knows them.
enum class CommonKeyword : std::uint8_t {
    no_base_address,
    delay,
    addr_range,
    preserve_range,
    blocking_mask,
    boundary_mask,
    short_table,
    section_mask,
    nosort,
    blank_module_only,
    address_paging,
    also_verifies,
    write_long,
    write_word,
    write_byte,
    comment,
    erase_reset,
    required_version,
};

struct AlgorithmFileOptions {
    std::string stem = "S8";                     // messages name the file kind "." + stem + "P"
    std::string programmer_version = "1.52";     // compared with REQUIRES_PROG_VERSION=
    bool merge_address_ranges = true;            // .S8P merges adjacent ADDR_RANGE= lines
    bool blocking_window = true;                 // BLOCKING_MASK= reads its low and high fields
    int comment_lines = 6;                       // COMMENT1= .. COMMENTn=
    std::uint32_t highest_address = 0xFFFFFFFF;  // WRITE_ lines may not reach past it
    int invalid_file_bells = 1;                  // after "Invalid .??P file : "
};

class AlgorithmFile {
public:
    enum class Outcome : std::uint8_t { read, unreadable, invalid, refused };

    // All must outlive the file.
    AlgorithmFile(AlgorithmSettings& settings, AlgorithmMemory& memory, ProbeHost& state,
                  AlgorithmReaderHost& host, AlgorithmFileOptions options);

    // The current algorithm file (kept by the command engine).
    std::string file_name;
    const AlgorithmFileOptions& options() const { return options_; }

    // One of the rows every family shares, acting on the settings record.
    KeywordRow row(CommonKeyword keyword);
    // Reads the file and applies each line: a data record's address (the first one gives
    // algorithm_start), the rows whose keyword begins the line, in table order. The first
    // invalid line is reported, and at the end the file as a whole.
    Outcome read(std::span<const KeywordRow> rows);
    // An invalid line has been seen (family rows skip their actions from then on).
    bool invalid_line() const { return invalid_line_; }
    // A row reports a line invalid (the first one is shown).
    void mark_invalid(std::string_view line);
    // The read stops after the current line (a refused version).
    void stop_reading(bool refused) {
        stop_reading_ = true;
        refused_ = refused;
    }
    ProbeHost& state() { return state_; }
    AlgorithmMemory& memory() { return memory_; }

    // The file's text lines as read (up to the end mark).
    const std::vector<std::string>& lines() const { return lines_; }
    bool read_failed() const { return read_failed_; }
    // The last read failed after the file had opened (an error while reading its bytes).
    bool opened_but_unreadable() const { return read_failed_ && opened_; }

    // ---- routines ----
    // Writes the routines of the current section (all of them without sections) into target
    // RAM. False when a record is malformed (the download stops there).
    bool download_algorithm_routine();
    // The RAM address of a routine, downloading its section first when another one is in RAM.
    std::uint32_t load_algorithm_routine(std::uint32_t address, bool show);
    // Compares the routines in target RAM with the file: nothing when they agree, else the
    // address of the first differing byte (after writing "Error loading .??P file : ...").
    std::optional<std::uint32_t> verify_algorithm_routine();
    // True when the file's S-records hold the byte at `address` (before section masking).
    bool file_holds(std::uint32_t address) const;
    std::uint32_t current_section() const { return current_section_; }
    ByteStreamWriter& writer() { return writer_; }

private:
    bool read_lines();
    void apply_line(const std::string& line, std::span<const KeywordRow> rows);
    bool add_range(std::vector<AddressPair>& ranges, std::uint32_t low, std::uint32_t high, bool merge);
    // A WRITE_ line: the value and address fields, the write when both convert.
    RowResult write_row(const FixedColumns& f, std::size_t value_width, std::size_t second_slash, unsigned size);

    AlgorithmSettings& settings_;
    AlgorithmMemory& memory_;
    ProbeHost& state_;
    AlgorithmReaderHost& host_;
    AlgorithmFileOptions options_;
    ByteStreamWriter writer_;
    std::vector<std::string> lines_;
    bool read_failed_ = false;
    bool opened_ = false;
    bool invalid_line_ = false;
    bool stop_reading_ = false;
    bool refused_ = false;
    bool first_record_ = true;
    bool first_download_ = true;
    std::uint32_t current_section_ = 0;
};

// ---- the steps after the keyword lines that the on-chip-flash families share ----------------

// What those steps need of the family's target layer.
struct FlashPartOps {
    std::function<bool()> secured;
    // The bus frequency measured over the debug link (Hz; 0 when it failed).
    std::function<std::int32_t()> measure_bus_frequency;
    // The part stayed secured after the erase: connect again.
    std::function<void()> reconnect;
};

// A secured part is blank-checked (a blank part reports unsecured); when it stays secured
// and the user agrees, it is mass-erased and its option byte unsecured, with the flash clock
// from the given bus frequency or a new measurement (never from a failed one).
void erase_secured_part(ProbeHost& state, AlgorithmReaderHost& host, const FlashPartOps& part);

// The timing values the routines receive: a loop count and the flash clock divider.
struct AlgorithmTiming {
    std::int32_t bus_frequency = 0;  // the frequency they come from; 0 when none
    std::uint32_t loop_count = 1;
    std::uint16_t fcdiv = 0;
    bool measured = false;
    // The frequency the divider was to come from gives none (not measured, or outside the
    // range the flash clock can be set for): no routine may run on it. `refusal` says why.
    bool divider_refused = false;
    std::string refusal;
};
// From the given bus frequency (F / 494253, at least 1); else, with the timing test, from a
// measurement (f x 33 / 8000000, shown as "(Bus Freq = nKHz)"); else the defaults, with
// `untested_fcdiv_hz` (0: none) for the divider.
AlgorithmTiming algorithm_timing(ProbeHost& state, AlgorithmReaderHost& host, bool timing_test,
                                 const FlashPartOps& part, std::int32_t untested_fcdiv_hz = 0);

} // namespace varnok::algorithm
