#pragma once
// The ColdFire flash programmer's command engine, for V1 targets and for V2/V3/V4 targets:
// the module engine every family shares (programmer/common), with the ColdFire ways: the
// .CFP reader, routines that take their arguments in registers (A7, D3, A3, A0, D0, PC) and
// end by halting with their result in D0, the algorithm's enable routine and its timing
// rescale, the buffer probe, the core type's RAM set-up after a download, and the CRC-16
// routine of the checksum verify. The windowed and the script programs of both families run
// this one engine; they differ in the Answers, the ProgrammerView and the FailurePolicy they
// give it, and in the target layer they hand it.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cfv1_host.h"
#include "probe/coldfire/v234_host.h"
#include "probe/coldfire/cfp_reader.h"
#include "probe/flash/flash_controller.h"
#include "programmer/common/module_engine.h"

namespace varnok::programmer::coldfire {

namespace cf = ::varnok::coldfire;

// The checksum verify's target routine: the CRC-16 of A0..A0 + D0 - 1 into D1 (D1 = 0 at the
// start), 20 instruction words followed by the table of the polynomial 0x1021 as words.
std::span<const std::uint8_t> crc16_routine();

// What the ColdFire target layers ask of the program: its status output, the keyboard, and
// the user's answer to a secured part. While a routine runs, a limit makes a routine that
// never halts end its wait as a key would.
class CfProgrammerHost final : public cf::Cfv1Host, public cf::Cfv234Host, public cf::CableMessages {
public:
    explicit CfProgrammerHost(SessionState& state) : state_(state) {}

    void status_line(std::string_view text) override;
    void status_text(std::string_view text) override;
    bool ask_yes_no(std::string_view question) override { return ask_ ? ask_(question) : false; }
    bool key_waiting() override;

    // The engine answers the layer's questions.
    void set_question_handler(std::function<bool(std::string_view)> ask) { ask_ = std::move(ask); }
    // Runs before each of the layers' messages.
    void set_message_hook(std::function<void()> hook) { message_hook_ = std::move(hook); }
    // A routine starts (its wait ends after `ms` on `timer`), or has ended.
    void start_routine(HiresTimer& timer, std::uint32_t ms);
    void end_routine() { timer_ = nullptr; }
    bool routine_overdue() const;

private:
    SessionState& state_;
    std::function<bool(std::string_view)> ask_;
    std::function<void()> message_hook_;
    HiresTimer* timer_ = nullptr;
    std::uint64_t deadline_us_ = 0;
};

// What the algorithm files set, kept in a base of its own: the module engine (a base too) and
// the reader (a member) both keep a reference to it, so it is built before either.
struct CfAlgorithmRecord {
    algorithm::AlgorithmSettings algorithm_record;
};

class ColdFireProgrammerEngine final : private CfAlgorithmRecord, public ModuleEngine,
                                       private algorithm::AlgorithmReaderHost, private flash::TargetMemory {
public:
    // A routine that never comes back is given up after this long (no routine of a real
    // algorithm runs near it), so no wait lasts for ever.
    static constexpr std::uint32_t kRoutineLimitMs = 30000;
    // The limit in force: the options' when they give one.
    std::uint32_t routine_limit_ms() const {
        return options().routine_limit_ms != 0 ? options().routine_limit_ms : kRoutineLimitMs;
    }

    // Target and host must outlive the engine.
    ColdFireProgrammerEngine(SessionState& state, cf::CfProgrammerTarget& target, CfProgrammerHost& host,
                             FailurePolicy& policy, Answers& answers, ProgrammerView& view, ObjectFileReader reader,
                             EngineOptions options = {});
    ~ColdFireProgrammerEngine() override;

    cf::CfpReader& reader() { return reader_; }
    cf::CfProgrammerTarget& target() { return target_; }
    flash::FlashControllerRoutines& flash() { return flash_; }
    bool v1() const { return target_.family() == cf::CfFamily::v1; }
    // BIM_MODULE on the command line (V1).
    void set_bim_module(bool on) { reader_.bim_module = on; }

private:
    void run_command(int n) override;
    void after_command(int n) override;

    // ---- the module engine's family hooks ----
    algorithm::AlgorithmFile& algorithm_file() override { return reader_.file(); }
    bool read_algorithm() override;
    bool download_algorithm() override;
    bool module_table_read() override;
    void adjust_active_commands() override;
    bool run_setup_routine() override;
    RoutineResult run_blank_check(std::uint32_t pc, std::uint32_t chip_start, std::uint32_t length) override;
    bool run_erase(std::uint32_t pc, std::uint32_t chip_start, std::uint32_t length) override;
    bool run_user_routine(std::uint32_t pc, std::uint32_t value) override;
    void reset_target() override;
    void start_code_running() override;
    std::span<const std::uint8_t> checksum_routine() const override { return crc16_routine(); }
    void checksum_routine_written(std::uint32_t work_area) override;
    std::uint32_t device_checksum(std::uint32_t work_area, std::uint32_t first, std::uint32_t last) override;
    std::uint32_t host_checksum(std::span<const std::uint8_t> bytes) const override;

    // ---- ModuleTarget ----
    std::uint8_t target_read_byte(std::uint32_t a) override { return target_.read_byte(a); }
    std::uint16_t target_read_word(std::uint32_t a) override { return target_.read_word(a); }
    std::uint32_t target_read_long(std::uint32_t a) override { return target_.read_long(a); }
    void target_write_byte(std::uint32_t a, std::uint8_t v) override;
    void target_write_block(std::uint32_t a, std::span<const std::uint8_t> bytes) override;
    std::size_t target_read_cells(std::uint32_t address, std::span<std::uint16_t> cells) override;
    void prepare_target_access(std::uint32_t chip) override;
    void finish_target_access() override;
    std::uint32_t read_address(std::uint32_t chip) const override;
    std::uint32_t load_routine(std::uint32_t address, bool show) override {
        return reader_.file().load_algorithm_routine(address, show);
    }
    bool run_program_routine(std::uint32_t pc, std::uint32_t chip, std::uint32_t count) override;
    bool start_program_routine(std::uint32_t pc, std::uint32_t buffer, std::uint32_t chip,
                               std::uint32_t count) override;
    bool finish_program_routine() override;
    std::string progress_text(std::uint32_t object_address) const override;

    // ---- routines ----
    enum class Wait : std::uint8_t {
        until_key,    // blank check, enable, user functions
        long_run,     // erase, program, checksum: after a key a short grace
        access_hook,  // pre- and post-access: a short poll, then until a key
    };
    // Starts the core at `pc` (the registers set before) and waits; true when the routine
    // halted. A routine that did not is stopped.
    bool start_and_wait(std::uint32_t pc, Wait wait);
    // The wait alone, for a routine already started.
    bool wait_routine(Wait wait);
    // A7 from the module table (when not 0) and the registers an erase or blank check takes.
    void routine_registers(std::uint32_t d0, std::uint32_t a0);
    bool result_zero() { return target_.get_data_reg(0) == 0; }
    // The enable routine (entry 14) and the rescale of its timing values; false when it failed.
    bool run_enable_routine();
    bool probe_buffer_size(std::uint32_t size);
    // Commands and routines whose layer lost the link end with the build's code.
    void report_lost_link(const cf::CableLinkLost& e);

    // ---- AlgorithmReaderHost ----
    void start_busy_indicator() override { busy_indicator().start(); }
    void stop_busy_indicator() override { busy_indicator().stop(); }
    void set_comment(int n, std::string_view text) override { view().comment_text(n, text); }
    bool ask_erase_secured_device() override { return answer_erase_secured_device(); }
    bool ask_load_anyway(std::string_view question) override { return answer_load_anyway(question); }
    std::int32_t given_bus_frequency() const override { return options().bus_frequency; }
    bool init_flash_clock(std::int32_t bus_hz) override { return flash_.init_flash_clock(bus_hz); }
    void flash_blank_check() override { flash_.flash_blank_check(); }
    void flash_mass_erase() override { flash_.flash_mass_erase(); }
    void program_nvopt_unsecure() override { flash_.program_nvopt_unsecure(); }
    void set_second_flash_block(bool on) override { flash_.second_block = on; }

    // ---- TargetMemory (the flash-controller routines' view of a V1 target) ----
    std::uint8_t read_byte(std::uint32_t address) override { return target_.read_byte(address); }
    void write_byte(std::uint32_t address, std::uint8_t value) override { target_.write_byte(address, value); }
    void flash_command_started() override { target_.security_stale(); }

    cf::CfProgrammerTarget& target_;
    CfProgrammerHost& host_;
    cf::CfpReader reader_;
    flash::FlashControllerRoutines flash_;
    // A write into the RAM buffer did not get through: the block it belongs to fails.
    bool buffer_write_failed_ = false;
    // Lost exchanges when the running program routine was started.
    std::uint32_t running_failures_ = 0;
};

} // namespace varnok::programmer::coldfire
