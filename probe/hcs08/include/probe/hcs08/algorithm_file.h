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
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::hcs08::bdm {

class Hcs08Bdm;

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

inline constexpr std::size_t kMaxAlgorithmRanges = 15;
inline constexpr std::size_t kMaxEraseResetConditions = 2;

// What one read of an algorithm file leaves for the command engine. Every read starts from
// these defaults, so nothing leaks from a previously chosen device.
struct AlgorithmInfo {
    std::uint32_t base_address = 0;  // first S-record's address (AND the section mask)
    bool no_base_address = false;
    std::uint32_t base_address_value = 0;
    bool device_has_eeprom = false;
    std::uint32_t erased_state = 0xFFFFFFFF;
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
    std::uint32_t paging_mask = 0xFFFFFFFF, paging_value = 0, paging_clear_mask = 0;
    bool paging_given = false;
    bool programming_also_verifies = false;
    bool timing_test = true;
    std::vector<EraseResetCondition> erase_reset;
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
    bool algorithm_loaded = false;
    std::array<std::string, 6> comments;
    std::string required_version;  // REQUIRES_PROG_VERSION=, empty when none
};

// What the loader needs of the programmer around it.
class AlgorithmHost {
public:
    virtual ~AlgorithmHost() = default;
    virtual void start_busy_indicator() = 0;
    virtual void stop_busy_indicator() = 0;
    // COMMENT1= to COMMENT6= (n from 1).
    virtual void set_comment(int n, std::string_view text) = 0;
    // "Device is secure. Erase?"; an unattended run answers yes.
    virtual bool ask_erase_secured_device() = 0;
    // The newer-version question; an unattended run refuses.
    virtual bool ask_load_anyway(std::string_view question) = 0;
    // The target did not enter background mode: reconnect through the connection dialog
    // (true once connected again), or give up (false: the load ends).
    virtual bool reconnect_after_failed_init() = 0;
    // The bus frequency the user gave (command line, connection dialog); 0: none given.
    virtual std::int32_t given_bus_frequency() const = 0;
    // The flash clock divider for a bus frequency (the flash-controller routines own the rule).
    virtual std::uint16_t compute_fcdiv(std::int32_t bus_hz) const = 0;
    // The flash-controller routines driven straight over the background-debug link.
    virtual bool init_flash_clock(std::int32_t bus_hz) = 0;
    virtual void flash_blank_check() = 0;
    virtual void flash_mass_erase() = 0;
    virtual void program_nvopt_unsecure() = 0;
    virtual void set_second_flash_block(bool on) = 0;
};

enum class AlgorithmLoadResult : std::uint8_t {
    loaded,
    reset_only,       // only the target was reset ("Target has been RESET and is active.")
    no_background,    // "Cannot enter background mode. Check connnections."
    no_access,        // "Not able to access processor. Try a software reset."
    unreadable,       // the file cannot be read
    invalid,          // "Invalid .S8P file : "
    version_refused,  // the file needs a newer programmer and the user said No
};

// The programmer's own version, compared with REQUIRES_PROG_VERSION= character by character.
inline constexpr std::string_view kProgrammerVersion = "1.52";

class AlgorithmLoader {
public:
    // Both must outlive the loader.
    AlgorithmLoader(Hcs08Bdm& bdm, AlgorithmHost& host);

    AlgorithmInfo info;
    // The current algorithm file (kept by the command engine).
    std::string file_name;
    // The engine's plain-reset mark: the next load only resets the target.
    bool reset_only_next = false;
    // "S8": messages name the file kind "." + stem + "P".
    std::string extension_stem = "S8";

    // Initialise the target with the current algorithm file and read its keyword lines.
    AlgorithmLoadResult load_algorithm_file();

    // ---- routines ----
    // Writes the routines of the current section (all of them without sections) into target
    // RAM. False when a record is malformed (the download stops there).
    bool download_algorithm_routine();
    // The RAM address of a routine, downloading its section first when another one is in RAM.
    std::uint32_t load_algorithm_routine(std::uint32_t address, bool show);
    // Compares the routines in target RAM with the file: nothing when they agree, else the
    // address of the first differing byte (after writing "Error loading .S8P file : ...").
    std::optional<std::uint32_t> verify_algorithm_routine();
    // True when the file's S-records hold the byte at `address` (a routine address of the
    // module table, before section masking).
    bool file_holds(std::uint32_t address) const;
    // The file's text lines as read (up to the end mark).
    const std::vector<std::string>& lines() const { return lines_; }
    bool read_failed() const { return read_failed_; }
    bool invalid_line() const { return invalid_line_; }
    std::uint32_t current_section() const { return current_section_; }

    // Hex digit of bits 16..19 and four digits of bits 0..15.
    static std::string paged_address_text(std::uint32_t address);

private:
    struct KeywordRow;
    static const KeywordRow kKeywordRows[];

    bool read_file();
    void apply_line(const std::string& line);
    void mark_invalid(const std::string& line);
    bool add_range(std::vector<AddressPair>& ranges, std::uint32_t low, std::uint32_t high);
    bool run_trim(const std::string& line, std::uint8_t kind);
    void put_byte(std::uint8_t b);
    void put_flush();
    void write_long(std::uint32_t address, std::uint32_t value);

    Hcs08Bdm& bdm_;
    AlgorithmHost& host_;
    std::vector<std::string> lines_;
    bool read_failed_ = false;
    bool invalid_line_ = false;
    bool stop_reading_ = false;
    bool refused_ = false;
    bool first_record_ = true;
    bool first_download_ = true;
    std::uint32_t current_section_ = 0;
    // Byte-gathering writer: groups of four bytes become one long write.
    std::uint32_t writer_address_ = 0;
    std::int64_t writer_expected_ = -1;
    std::uint32_t writer_group_ = 0;
    int writer_state_ = 0;
    std::array<std::uint8_t, 4> gathered_{};
};

} // namespace varnok::hcs08::bdm
