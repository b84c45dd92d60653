#pragma once
// The HCS08 flash programmer's command engine: the module engine every family shares
// (programmer/common), with the HCS08 parts' ways: the .S8P reader, the 16-bit target reached
// through the HCS08 background-debug layer, routines that take their arguments in a
// parameter area and H:X, the page registers around module accesses, oscillator trims and
// the CRC-8 device check. The windowed programmer and the script programmer both run this
// one engine; they differ in the Answers they give it, the ProgrammerView they show and the
// FailurePolicy that decides what a failure does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "probe/hcs08/algorithm_file.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/flash/flash_controller.h"
#include "programmer/common/module_engine.h"
#include "programmer/hcs08/memory_cache.h"
#include "programmer/hcs08/module_access.h"

namespace varnok::programmer::hcs08 {

namespace bdm = ::varnok::hcs08::bdm;

// The device check's routine: CRC-8 of first..last (H:X = first, the last address patched
// in at offset 24), the result in A, ending in background mode.
inline constexpr std::uint8_t kCrcRoutine[32] = {0x4F, 0x87, 0x8B, 0x89, 0xF6, 0xAE, 0x08, 0x9E, 0xE8, 0x03, 0x48,
                                                 0x24, 0x02, 0xA8, 0x07, 0x5A, 0x26, 0xF8, 0x9E, 0xE7, 0x03, 0x88,
                                                 0x8A, 0x65, 0xFF, 0xFF, 0xAF, 0x01, 0x26, 0xE4, 0x86, 0x82};

using bdm::RoutineWait;

// What the algorithm files declare, kept in a base of its own: the module engine (a base too)
// and the loader (a member) both keep a reference to it, so it is built before either.
struct Hcs08AlgorithmRecord {
    bdm::AlgorithmInfo algorithm_record;
};

class Hcs08ProgrammerEngine final : private Hcs08AlgorithmRecord, public ModuleEngine, private bdm::AlgorithmHost,
                                    private flash::TargetMemory {
public:
    // A routine that never comes back is given up after this long (no routine of a real
    // algorithm runs near it), so no wait lasts for ever.
    static constexpr std::uint32_t kRoutineLimitMs = 30000;
    // The limit in force: the options' when they give one.
    std::uint32_t routine_limit_ms() const {
        return options().routine_limit_ms != 0 ? options().routine_limit_ms : kRoutineLimitMs;
    }

    Hcs08ProgrammerEngine(SessionState& state, bdm::Hcs08Probe& bdm, FailurePolicy& policy, Answers& answers,
                          ProgrammerView& view, ObjectFileReader reader, EngineOptions options = {});
    ~Hcs08ProgrammerEngine() override;

    // The connection dialog and port opener the windowed build reconnects through when the
    // target does not enter background mode (none: the initialisation fails).
    void set_reconnect(ConnectionDialogRunner* dialog, PortOpener* opener) {
        dialog_ = dialog;
        opener_ = opener;
    }

    bdm::AlgorithmLoader& loader() { return loader_; }
    flash::FlashControllerRoutines& flash() { return flash_; }

private:
    void run_command(int n) override;
    void after_command(int n) override;

    // ---- the module engine's family hooks ----
    algorithm::AlgorithmFile& algorithm_file() override { return loader_.file(); }
    bool read_algorithm() override;
    bool download_algorithm() override { return loader_.download_algorithm_routine(); }
    void adjust_active_commands() override;
    bool run_setup_routine() override;
    void module_chosen() override;
    RoutineResult run_blank_check(std::uint32_t pc, std::uint32_t chip_start, std::uint32_t length) override;
    bool run_erase(std::uint32_t pc, std::uint32_t chip_start, std::uint32_t length) override;
    bool run_user_routine(std::uint32_t pc, std::uint32_t value) override;
    bool target_secured() override;
    void reset_target() override;
    void start_code_running() override;
    void family_command(int n) override;
    std::span<const std::uint8_t> checksum_routine() const override { return kCrcRoutine; }
    std::uint32_t device_checksum(std::uint32_t work_area, std::uint32_t first, std::uint32_t last) override;
    std::uint32_t host_checksum(std::span<const std::uint8_t> bytes) const override;

    // ---- ModuleTarget: the 16-bit target, the page registers, the routines ----
    std::uint8_t target_read_byte(std::uint32_t address) override;
    std::uint16_t target_read_word(std::uint32_t address) override;
    std::uint32_t target_read_long(std::uint32_t address) override;
    void target_write_byte(std::uint32_t address, std::uint8_t value) override;
    void target_write_block(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
    std::size_t target_read_cells(std::uint32_t address, std::span<std::uint16_t> cells) override;
    void prepare_target_access(std::uint32_t chip) override;
    void finish_target_access() override;
    std::uint32_t read_address(std::uint32_t chip) const override;
    std::uint32_t load_routine(std::uint32_t address, bool show) override {
        return loader_.load_algorithm_routine(address, show);
    }
    bool run_program_routine(std::uint32_t pc, std::uint32_t chip, std::uint32_t count) override;
    std::string progress_text(std::uint32_t object_address) const override {
        return bdm::AlgorithmLoader::paged_address_text(object_address);
    }

    // Runs the routine at `pc` (already loaded) through the layer's routine runner, bounded by
    // the routine limit. False when the target did not come back into background mode (it is
    // stopped then).
    bool run_routine(std::uint32_t pc, bool all_registers, RoutineWait wait) {
        return routines_.run_routine(pc, all_registers, wait, routine_limit_ms());
    }
    // The routine's result word in the parameter area is 0.
    bool routine_result_zero();
    // `size` bytes from `address` through the target table; an access across the top of the
    // 16-bit address space wraps byte by byte, as the core's own accesses do.
    std::uint32_t read_target(std::uint32_t address, AccessSize size);
    void write_target_word(std::uint32_t address, std::uint16_t value);
    // Only the page registers (the device check brackets its run with these).
    void apply_pages(std::uint32_t chip);
    void restore_pages();

    // ---- trim values ----
    void program_trim_values();
    bool program_one_trim_byte(std::uint32_t location, std::uint8_t value);

    // ---- AlgorithmHost ----
    void start_busy_indicator() override { busy_indicator().start(); }
    void stop_busy_indicator() override { busy_indicator().stop(); }
    void set_comment(int n, std::string_view text) override { view().comment_text(n, text); }
    bool ask_erase_secured_device() override { return answer_erase_secured_device(); }
    bool ask_load_anyway(std::string_view question) override { return answer_load_anyway(question); }
    bool reconnect_after_failed_init() override;
    std::int32_t given_bus_frequency() const override;
    bool init_flash_clock(std::int32_t bus_hz) override { return flash_.init_flash_clock(bus_hz); }
    void flash_blank_check() override { flash_.flash_blank_check(); }
    void flash_mass_erase() override { flash_.flash_mass_erase(); }
    void program_nvopt_unsecure() override { flash_.program_nvopt_unsecure(); }
    void set_second_flash_block(bool on) override { flash_.second_block = on; }

    // ---- TargetMemory (the flash-controller routines' view of the target) ----
    std::uint8_t read_byte(std::uint32_t address) override;
    void write_byte(std::uint32_t address, std::uint8_t value) override;
    void flash_command_started() override;

    // The target's memory, registers and run control; the HCS08 steps beyond them; the
    // routine runner, which keeps the registers a routine starts from and leaves.
    TargetOperations& target_;
    bdm::Hcs08Extension& extension_;
    bdm::Hcs08RoutineRunner& routines_;
    bdm::AlgorithmLoader loader_;
    flash::FlashControllerRoutines flash_;
    ConnectionDialogRunner* dialog_ = nullptr;
    PortOpener* opener_ = nullptr;
    // Page registers while an access holds them.
    bool eeprom_page_applied_ = false, flash_page_applied_ = false;
    std::uint8_t eeprom_page_saved_ = 0, flash_page_saved_ = 0;
};

} // namespace varnok::programmer::hcs08
