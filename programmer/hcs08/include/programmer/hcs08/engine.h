#pragma once
// The HCS08 flash programmer's command engine: the two-letter commands that choose an
// algorithm module and erase, blank-check, program, verify and upload its flash, program
// serial numbers and trim values and check the device's CRC, all through the algorithm's
// routines in target RAM. The windowed programmer and the script programmer both run this
// one engine; they differ in the Answers they give it, the ProgrammerView they show and the
// FailurePolicy that decides what a failure does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "probe/hcs08/algorithm_file.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_runner.h"
#include "programmer/common/command_engine.h"
#include "programmer/common/flash_controller.h"
#include "programmer/common/object_image.h"
#include "programmer/common/serial_numbers.h"
#include "programmer/hcs08/memory_cache.h"
#include "programmer/hcs08/module_access.h"

namespace varnok::hcs08::bdm {
class Hcs08Bdm;
}

namespace varnok::programmer::hcs08 {

namespace bdm = ::varnok::hcs08::bdm;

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
};

// The device check's routine: CRC-8 of first..last (H:X = first, the last address patched
// in at offset 24), the result in A, ending in background mode.
inline constexpr std::uint8_t kCrcRoutine[32] = {0x4F, 0x87, 0x8B, 0x89, 0xF6, 0xAE, 0x08, 0x9E, 0xE8, 0x03, 0x48,
                                                 0x24, 0x02, 0xA8, 0x07, 0x5A, 0x26, 0xF8, 0x9E, 0xE7, 0x03, 0x88,
                                                 0x8A, 0x65, 0xFF, 0xFF, 0xAF, 0x01, 0x26, 0xE4, 0x86, 0x82};

class Hcs08ProgrammerEngine final : public CommandEngine, private bdm::AlgorithmHost, private TargetMemory {
public:
    Hcs08ProgrammerEngine(SessionState& state, bdm::Hcs08Bdm& bdm, FailurePolicy& policy, Answers& answers,
                          ProgrammerView& view, ObjectFileReader reader, EngineOptions options = {});
    ~Hcs08ProgrammerEngine() override;

    // The connection dialog and port opener the windowed build reconnects through when the
    // target does not enter background mode (none: the initialisation fails).
    void set_reconnect(ConnectionDialogRunner* dialog, PortOpener* opener) {
        dialog_ = dialog;
        opener_ = opener;
    }

    bdm::AlgorithmLoader& loader() { return loader_; }
    const ModuleDescription& module() const { return module_; }
    ModuleAccess& access() { return access_; }
    ProgrammerMemory& memory() { return memory_; }
    FlashControllerRoutines& flash() { return flash_; }
    EngineOptions& options() { return options_; }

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

private:
    void run_command(int n) override;
    void after_command(int n) override;
    void dispatch_command(int n);

    // ---- module choice ----
    void choose_module();
    bool read_algorithm_source();
    bool read_module_table();
    bool run_setup_routine();
    void show_module_configuration();
    void run_user_function(int n);
    void reset_target();
    void start_code_running();
    void module_unchosen(bool target_failed);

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
    void choose_module_again();
    void program_bytes(bool words);
    void program_object_range(std::uint32_t low, std::uint32_t high);
    void program_object_records();
    void program_records_in_file_order();
    std::uint32_t load_program_routine();
    bool routine_result_zero();

    // ---- object file, verify, upload, module view ----
    void specify_object_file();
    bool check_object_ranges(std::uint32_t low, std::uint32_t high);
    void verify_range(std::uint32_t low, std::uint32_t high);
    void ask_verify_range();
    void upload_range(std::uint32_t low, std::uint32_t high);
    void ask_upload_range();
    void show_module();
    bool ask_yes_no(std::string_view message);
    bool object_records_from_lines(std::vector<ObjectChunk>& chunks, std::string& error);

    // ---- serial numbers, trims, device check ----
    void choose_serial_file();
    bool read_serial_file();
    void program_serial_number();
    void program_trim_values();
    bool program_one_trim_byte(std::uint32_t location, std::uint8_t value);
    void verify_crc_checksum();
    std::uint8_t device_block_crc(std::uint32_t work_area, std::uint32_t first, std::uint32_t last);

    // ---- AlgorithmHost ----
    void start_busy_indicator() override { busy_indicator().start(); }
    void stop_busy_indicator() override { busy_indicator().stop(); }
    void set_comment(int n, std::string_view text) override { view().comment_text(n, text); }
    bool ask_erase_secured_device() override;
    bool ask_load_anyway(std::string_view question) override;
    bool reconnect_after_failed_init() override;
    std::int32_t given_bus_frequency() const override { return options_.bus_frequency; }
    std::uint16_t compute_fcdiv(std::int32_t bus_hz) const override {
        return FlashControllerRoutines::compute_fcdiv(bus_hz);
    }
    bool init_flash_clock(std::int32_t bus_hz) override { return flash_.init_flash_clock(bus_hz); }
    void flash_blank_check() override { flash_.flash_blank_check(); }
    void flash_mass_erase() override { flash_.flash_mass_erase(); }
    void program_nvopt_unsecure() override { flash_.program_nvopt_unsecure(); }
    void set_second_flash_block(bool on) override { flash_.second_block = on; }

    // ---- TargetMemory (the flash-controller routines' view of the target) ----
    std::uint8_t read_byte(std::uint32_t address) override;
    void write_byte(std::uint32_t address, std::uint8_t value) override;
    void flash_command_started() override;

    bdm::Hcs08Bdm& bdm_;
    EngineOptions options_;
    bdm::AlgorithmLoader loader_;
    ModuleDescription module_;
    ModuleAccess access_;
    ProgrammerMemory memory_;
    FlashControllerRoutines flash_;
    ObjectImage image_;
    ConnectionDialogRunner* dialog_ = nullptr;
    PortOpener* opener_ = nullptr;

    std::string object_file_ = "none";
    bool object_file_chosen_ = false;
    std::string serial_file_;
    SerialNumberFile serial_;
    bool remembered_algorithm_ = false;
    bool automatic_choice_ = false;
    std::optional<std::uint32_t> kept_base_;  // an automatic choice keeps the base
    bool cancelled_ = false;
    // Preserved ranges' contents while a whole-module erase runs (the erase's own storage,
    // so choosing the module again in between cannot lose them).
    struct Preserved {
        std::uint32_t low = 0;
        std::vector<std::uint8_t> bytes;
        bool all_erased = true;
    };
    std::vector<Preserved> preserved_;
};

} // namespace varnok::programmer::hcs08
