#pragma once
// The command engine of a flash programmer whatever the family: the two-letter commands that
// choose an algorithm module, erase, blank-check, program, verify and upload its flash,
// program serial numbers and check the device's checksum, all through the algorithm's
// routines in target RAM. A family's engine (HCS08, ColdFire V1, ColdFire V2/V3/V4) derives
// from it and supplies how its target is reached and how its routines run; the windowed and
// the script programs of every family differ only in the Answers, the ProgrammerView and the
// FailurePolicy they give the engine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "probe/algorithm/algorithm_file.h"
#include "programmer/common/command_engine.h"
#include "programmer/common/module_access.h"
#include "programmer/common/object_image.h"
#include "programmer/common/programmer_memory.h"
#include "programmer/common/serial_numbers.h"

namespace varnok::programmer {

struct EngineOptions {
    // The target's bus frequency in Hz when the user gave it (0: measure it).
    std::int32_t bus_frequency = 0;
    // "V" on the command line: programming and verify skip the object range check.
    bool skip_range_check = false;
    // NOSORT on the command line: object files are programmed line by line in file order.
    bool nosort = false;
    // Where the file choosers start: algorithm files, and object, serial and upload files.
    std::string algorithm_directory{};
    std::string default_directory{};
    // How long a routine in the target may run before it is given up, in ms (0: the
    // family's own limit). Tests of a routine that never ends shorten it.
    std::uint32_t routine_limit_ms = 0;
};

// What differs between the families in the commands they share.
struct ModuleEngineStyle {
    CommandSlotsOptions slots;
    ModuleAccessOptions access;
    ProgrammerMemoryOptions memory;
    // Hexadecimal digits the address prompts take.
    std::size_t address_digits = 5;
    // The configuration window's module name: its width (a longer name is cut at the front).
    std::size_t module_name_width = 33;
    // A range erase reports "Memory range erase function complete." (else as a module erase).
    bool range_erase_message = true;
    // EB and EW check that the range lies in one of the module's address ranges.
    bool erase_range_module_test = true;
    // ERASE_REQUIRES_A_RESET= conditions choose the module again after an erase.
    bool erase_reset_conditions = true;
    SerialFieldOrder serial_order = SerialFieldOrder::low_current_high;
    // The .SER file's address is an object address (else a chip address).
    bool serial_address_is_object = false;
    std::string_view upload_line_end = "\n";
    // The upload's last progress text is the address after the range (else its last address).
    bool upload_ends_after_last = false;
    // "Error during .??P specified function." or the family's own words.
    std::string user_function_error = "Error during .08P specified function.";
    // The device checksum: its name in the messages, the routine's work-area size, the
    // longest block one routine run checks (0: no limit), and whether each block's text
    // overwrites the last one on the line (else each opens a line).
    std::string checksum_name = "CRC-8";
    std::uint32_t checksum_work_bytes = 36;
    std::size_t checksum_block_limit = 8192;
    bool checksum_overwrites = false;
};

class ModuleEngine : public CommandEngine, protected ModuleTarget {
public:
    ModuleEngine(SessionState& state, FailurePolicy& policy, Answers& answers, ProgrammerView& view, std::string stem,
                 ObjectFileReader reader, EngineOptions options, algorithm::AlgorithmSettings& settings,
                 ModuleEngineStyle style);
    ~ModuleEngine() override;

    const ModuleDescription& module() const { return module_; }
    ModuleAccess& access() { return access_; }
    ProgrammerMemory& memory() { return memory_; }
    EngineOptions& options() { return options_; }
    const EngineOptions& options() const { return options_; }
    const ModuleEngineStyle& style() const { return style_; }

    // The object file (SS) and the serial file (CS), as the desktop file restores them.
    const std::string& object_file() const { return object_file_; }
    bool object_file_chosen() const { return object_file_chosen_; }
    void set_object_file(std::string name);
    const std::string& serial_file() const { return serial_file_; }
    // The serial file the desktop file remembered; false when it does not read (nothing is
    // loaded then, as after a failed CS).
    bool restore_serial_file(std::string name) {
        serial_file_ = std::move(name);
        return serial_.read(serial_file_);
    }
    const SerialNumberFile& serial() const { return serial_; }
    // The desktop file remembered the algorithm file: CM offers it without forgetting it.
    void set_remembered_algorithm(std::string name);

    // Forgets the chosen module and restores the default command slots.
    void reset_module_choice();

protected:
    // ---- what the family supplies ----
    virtual algorithm::AlgorithmFile& algorithm_file() = 0;
    // Reads the algorithm file into its settings and prepares the target (connect, secured
    // part, timing); false after reporting why (the module is unchosen then).
    virtual bool read_algorithm() = 0;
    // Writes the routines into target RAM; false when the file's records do not load.
    virtual bool download_algorithm() = 0;
    // After the module table was read: the family may adjust it (false: the choice ends).
    virtual bool module_table_read() { return true; }
    // The commands the module supports beyond the shared rule.
    virtual void adjust_active_commands() {}
    // The algorithm's set-up (enable) routine; false after reporting why.
    virtual bool run_setup_routine() = 0;
    // The module is chosen.
    virtual void module_chosen() {}
    // The command-specific routine runs. Each leaves the routine's result to judge.
    struct RoutineResult {
        bool ok = false;               // came back reporting success
        std::uint32_t failed_at = 0;   // blank check: the chip address after the first non-blank one
    };
    virtual RoutineResult run_blank_check(std::uint32_t pc, std::uint32_t chip_start, std::uint32_t length) = 0;
    virtual bool run_erase(std::uint32_t pc, std::uint32_t chip_start, std::uint32_t length) = 0;
    virtual bool run_user_routine(std::uint32_t pc, std::uint32_t value) = 0;
    // The part is secured (a secured part's erase cannot be checked).
    virtual bool target_secured() { return false; }
    virtual void reset_target() = 0;
    virtual void start_code_running() = 0;
    // Commands only the family knows (PT).
    virtual void family_command(int n) { (void)n; }
    // The target side of the checksum verify: the routine (written to the work area as
    // longs), one block's checksum run, the host's checksum of the same bytes.
    virtual std::span<const std::uint8_t> checksum_routine() const = 0;
    virtual void checksum_routine_written(std::uint32_t work_area) { (void)work_area; }
    virtual std::uint32_t device_checksum(std::uint32_t work_area, std::uint32_t first, std::uint32_t last) = 0;
    virtual std::uint32_t host_checksum(std::span<const std::uint8_t> bytes) const = 0;

    // ---- for the family ----
    void dispatch_command(int n);
    const algorithm::AlgorithmSettings& settings() const { return settings_; }
    ModuleDescription& module_description() { return module_; }
    ObjectImage& image() { return image_; }
    bool ask_yes_no(std::string_view message);
    // The module is not chosen; with `target_failed` only a reset is the way on.
    void module_unchosen(bool target_failed);
    // A reset reads the algorithm file for its reset steps alone: when they ran, the module
    // is chosen next; otherwise the module is unchosen and the failure reported.
    void finish_reset(bool reset_only, bool no_background);
    // The questions of an algorithm-file read; an unattended run erases a secured part and
    // loads nothing it has doubts about.
    bool answer_erase_secured_device();
    bool answer_load_anyway(std::string_view question);
    std::string hex_address(std::uint32_t a) const { return progress_text(a); }
    std::uint32_t load_program_routine() { return load_routine(module_.program_routine(), true); }
    // Choose the module again under the running command: the same file and base.
    void choose_module_again();

    // Runs the shared commands; a family wraps it to turn its layer's failures into reports.
    void run_command(int n) override { dispatch_command(n); }

private:
    // ---- module choice ----
    void choose_module();
    bool read_algorithm_source();
    bool read_module_table();
    void show_module_configuration();
    void run_user_function(int n);

    // ---- erase, blank check, program ----
    struct Range {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    enum class EvenCheck : std::uint8_t { none, erase_words };
    std::optional<Range> ask_range(std::string_view start_prompt, EvenCheck even = EvenCheck::none);
    void blank_check_range(std::uint32_t chip_start, std::uint32_t length);
    void ask_blank_check_range();
    void ask_erase_range(bool words);
    void erase_range(std::uint32_t routine, std::uint32_t chip_start, std::uint32_t length);
    void program_bytes(bool words);
    void program_object_range(std::uint32_t low, std::uint32_t high);
    void program_object_records();
    void program_records_in_file_order();

    // ---- object file, verify, upload, module view ----
    void specify_object_file();
    bool check_object_ranges(std::uint32_t low, std::uint32_t high);
    bool object_records(std::vector<ObjectChunk>& records, std::string& error);
    bool object_records_from_lines(std::vector<ObjectChunk>& chunks, std::string& error);
    void verify_range(std::uint32_t low, std::uint32_t high);
    void ask_verify_range();
    void upload_range(std::uint32_t low, std::uint32_t high);
    void ask_upload_range();
    void show_module();

    // ---- serial numbers, device checksum ----
    void choose_serial_file();
    bool read_serial_file();
    void program_serial_number();
    void verify_crc_checksum();

    std::string backspaces() const { return std::string(style_.address_digits, '\b'); }
    std::string progress_prefix() const { return "\b Address $" + std::string(style_.address_digits, ' '); }

    algorithm::AlgorithmSettings& settings_;
    ModuleEngineStyle style_;
    EngineOptions options_;
    ModuleDescription module_;
    ModuleAccess access_;
    ProgrammerMemory memory_;
    ObjectImage image_;

    std::string object_file_ = "none";
    bool object_file_chosen_ = false;
    std::string serial_file_;
    SerialNumberFile serial_;
    bool remembered_algorithm_ = false;
    bool automatic_choice_ = false;
    std::optional<std::uint32_t> kept_base_;  // an automatic choice keeps the base
    bool cancelled_ = false;
    // Preserved ranges' contents while a whole-module erase runs (the erase's own storage,
    // so choosing the module again in between cannot lose them). A byte that could not be
    // read is not programmed back.
    struct Preserved {
        std::uint32_t low = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<bool> readable;
        bool all_erased = true;
    };
    std::vector<Preserved> preserved_;
    // The preserved contents are shown and kept in a file beside the settings before the
    // erase starts; an erase that a lost link cut short leaves the file, and the next erase
    // of a part whose preserved ranges read erased puts them back from it.
    std::filesystem::path preserved_file();
    void keep_preserved();
};

} // namespace varnok::programmer
