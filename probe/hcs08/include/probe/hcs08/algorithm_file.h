#pragma once
// Programming-algorithm files (.S8P): keyword lines that describe one device's memory and
// programming rules (some act on the target at once: register writes, delays, clock and
// trim), and Motorola S-records that hold the algorithm's routines for target RAM.
//
// AlgorithmLoader reads the file when the programmer chooses a module or resets the
// target: it connects the target, applies the keyword lines, deals with a secured device,
// measures the bus clock and leaves the settings (AlgorithmInfo) for the command engine.
// It also downloads the routines into target RAM (section by section when the file asks for
// sections), loads a section on demand and verifies the download against the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/algorithm/algorithm_file.h"

namespace varnok::hcs08::bdm {

class Hcs08Parts;
class Hcs08Probe;

using algorithm::AddressPair;
using algorithm::EraseResetCondition;
using algorithm::kMaxAlgorithmRanges;
using algorithm::kMaxEraseResetConditions;

struct EepromPaging {  // DZ_EEPROM_PAGING=: a bit set in a page register for addresses >= 0x10000
    bool given = false;
    std::uint32_t page_register = 0;
    std::uint8_t bit_mask = 0;
};

struct FlashPaging {  // S08_FLASH_PAGING=: a page register and the window it pages
    bool given = false;
    std::uint16_t page_register = 0;
    std::uint16_t window_low = 0;
    std::uint16_t window_high = 0;
};

// What one read of an algorithm file leaves for the command engine: the settings every
// family's files share and the HCS08 ones. Every read starts from these defaults, so nothing
// leaks from a previously chosen device.
struct AlgorithmInfo : algorithm::AlgorithmSettings {
    bool device_has_eeprom = false;
    std::uint32_t erased_state = 0xFFFFFFFF;
    EepromPaging eeprom_paging;
    FlashPaging flash_paging;
    // Oscillator trims: declared by a trim keyword line, found when its search succeeded.
    bool trims_declared = false;
    bool trim_found = false;
    std::uint8_t trim_kind = 1;  // 1: 8-bit trim; 9: TRIM and FTRIM; 99: 9-bit trim and ADC value
    std::uint16_t trim_result = 0;
    std::uint16_t trim_store_1 = 0;
    std::uint16_t trim_store_2 = 0;
    std::uint8_t ftrim_byte = 0;  // written at the second location when the FTRIM bit is 1
    std::uint16_t qd4_word = 0;
    // The bus clock the routines' timing comes from (Hz); 0 when it could not be measured.
    std::int32_t bus_frequency = 0;
    std::uint16_t algorithm_fcdiv = 0;
    std::uint32_t algorithm_timing = 1;
};

// What the loader needs of the programmer around it: what every reader asks, and the
// reconnection after a failed initialisation.
class AlgorithmHost : public algorithm::AlgorithmReaderHost {
public:
    // The target did not enter background mode: reconnect through the connection dialog
    // (true once connected again), or give up (false: the load ends).
    virtual bool reconnect_after_failed_init() = 0;
};

enum class AlgorithmLoadResult : std::uint8_t {
    loaded,
    reset_only,       // only the target was reset ("Target has been RESET and is active.")
    no_background,    // "Cannot enter background mode. Check connnections."
    no_access,        // "Not able to access processor. Try a software reset."
    unreadable,       // the file cannot be read
    invalid,          // "Invalid .S8P file : "
    version_refused,  // the file needs a newer programmer and the user said No
    no_flash_clock,   // the bus clock gives no flash clock divider (status text says why)
};

// The programmer's own version, compared with REQUIRES_PROG_VERSION= character by character.
inline constexpr std::string_view kProgrammerVersion = "1.52";

class AlgorithmLoader final : private algorithm::AlgorithmMemory {
public:
    // All must outlive the loader. `record` receives what the files declare; the programmer's
    // module engine reads the same record (a new module choice clears what the last file said
    // about paging and the base address), so its owner builds it before both.
    AlgorithmLoader(Hcs08Probe& probe, AlgorithmHost& host, AlgorithmInfo& record);

    // What the last algorithm file declared and what its run found.
    const AlgorithmInfo& info() const { return info_; }

private:
    AlgorithmInfo& info_;
    algorithm::AlgorithmFile file_;

public:
    // The current algorithm file (kept by the command engine).
    std::string& file_name = file_.file_name;
    // The engine's plain-reset mark: the next load only resets the target.
    bool reset_only_next = false;

    // Initialise the target with the current algorithm file and read its keyword lines.
    AlgorithmLoadResult load_algorithm_file();

    // ---- routines ----
    // Writes the routines of the current section (all of them without sections) into target
    // RAM. False when a record is malformed (the download stops there).
    bool download_algorithm_routine() { return file_.download_algorithm_routine(); }
    // The RAM address of a routine, downloading its section first when another one is in RAM.
    std::uint32_t load_algorithm_routine(std::uint32_t address, bool show) {
        return file_.load_algorithm_routine(address, show);
    }
    // Compares the routines in target RAM with the file: nothing when they agree, else the
    // address of the first differing byte (after writing "Error loading .S8P file : ...").
    std::optional<std::uint32_t> verify_algorithm_routine() { return file_.verify_algorithm_routine(); }
    // True when the file's S-records hold the byte at `address` (a routine address of the
    // module table, before section masking).
    bool file_holds(std::uint32_t address) const { return file_.file_holds(address); }
    // The file's text lines as read (up to the end mark).
    const std::vector<std::string>& lines() const { return file_.lines(); }
    bool read_failed() const { return file_.read_failed(); }
    bool invalid_line() const { return file_.invalid_line(); }
    std::uint32_t current_section() const { return file_.current_section(); }
    algorithm::AlgorithmFile& file() { return file_; }

    // Hex digit of bits 16..19 and four digits of bits 0..15.
    static std::string paged_address_text(std::uint32_t address);

private:
    std::vector<algorithm::KeywordRow> keyword_rows();
    algorithm::FlashPartOps part_ops();
    bool run_trim(const std::string& line, std::uint8_t kind);

    // AlgorithmMemory: the target's 16-bit address space.
    std::uint16_t read_word(std::uint32_t address) override;
    std::uint32_t read_long(std::uint32_t address) override;
    void write_byte(std::uint32_t address, std::uint8_t value) override;
    void write_word(std::uint32_t address, std::uint16_t value, bool next) override;
    void write_long(std::uint32_t address, std::uint32_t value, bool next) override;

    Hcs08Parts& parts_;
    AlgorithmHost& host_;
    std::vector<algorithm::KeywordRow> rows_;
};

} // namespace varnok::hcs08::bdm
