// The ColdFire engine's family hooks: its commands' framing (a lost link, the link test and
// the pending enable routine after a command), reset and start of the target, the reader's
// host, the module choice's ColdFire steps, the routines with their register conventions, and
// the target side of the CRC-16 checksum verify.
#include "programmer/coldfire/engine.h"

#include <array>
#include <utility>
#include <vector>

#include "base/session_state.h"
#include "platform/text.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer::coldfire {

namespace {

using cf::CfpReadResult;
using cf::v234::CfCoreType;

constexpr std::uint32_t kRambar0 = 0xC04, kRambar1 = 0xC05, kMbar = 0xC0F;
constexpr std::uint32_t kCrcRoutineBytes = 552;

constexpr std::array<std::uint8_t, kCrcRoutineBytes> make_crc16_routine() {
    constexpr std::uint16_t code[20] = {0x43FA, 0x0026, 0x263C, 0x0000, 0xFFFF, 0x2401, 0xE18A, 0xE089, 0xE389, 0x2441,
                                        0x4281, 0x1218, 0xB581, 0x3431, 0xA800, 0xB581, 0xC283, 0x5380, 0x66E4, 0x4AC8};
    std::array<std::uint8_t, kCrcRoutineBytes> r{};
    std::size_t at = 0;
    auto put = [&](std::uint16_t w) {
        r[at++] = static_cast<std::uint8_t>(w >> 8);
        r[at++] = static_cast<std::uint8_t>(w);
    };
    for (std::uint16_t w : code) put(w);
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        put(static_cast<std::uint16_t>(c));
    }
    return r;
}

constexpr auto kCrcRoutine = make_crc16_routine();

ModuleEngineStyle coldfire_style(bool v1) {
    ModuleEngineStyle s;
    if (!v1) s.slots = CommandSlotsOptions::coldfire_v234();
    s.access.host_buffer_bytes = 8192;
    // The V1 debug link reaches memory while the core runs: the next block crosses it while
    // the flash programs the last one.
    s.access.overlap_programming = v1;
    // The V2/V3/V4 build fills no gaps and keeps no preserved ranges.
    s.access.gap_fill = v1;
    s.address_digits = 8;
    s.module_name_width = 30;
    s.range_erase_message = false;
    s.erase_range_module_test = v1;
    s.erase_reset_conditions = false;
    s.serial_order = SerialFieldOrder::high_current_low;
    s.serial_address_is_object = true;
    s.upload_line_end = "\r\n";
    s.upload_ends_after_last = true;
    s.user_function_error = "Error reported from part.";
    s.checksum_name = "CRC-16";
    s.checksum_work_bytes = kCrcRoutineBytes;
    s.checksum_block_limit = 0;
    s.checksum_overwrites = true;
    return s;
}

} // namespace

std::span<const std::uint8_t> crc16_routine() { return kCrcRoutine; }

// ---- the host ---------------------------------------------------------------------------------

void CfProgrammerHost::status_line(std::string_view text) {
    if (message_hook_) message_hook_();
    state_.write_status_line(text);
}

void CfProgrammerHost::status_text(std::string_view text) {
    if (message_hook_) message_hook_();
    state_.write_status_text(text);
}

bool CfProgrammerHost::key_waiting() { return poll_keyboard(state_) || routine_overdue(); }

void CfProgrammerHost::start_routine(HiresTimer& timer, std::uint32_t ms) {
    timer_ = &timer;
    deadline_us_ = timer.read_microseconds() + std::uint64_t{ms} * 1000;
}

bool CfProgrammerHost::routine_overdue() const { return timer_ && timer_->read_microseconds() > deadline_us_; }

// ---- the engine -------------------------------------------------------------------------------

ColdFireProgrammerEngine::ColdFireProgrammerEngine(SessionState& state, cf::CfProgrammerTarget& target,
                                                   CfProgrammerHost& host, FailurePolicy& policy, Answers& answers,
                                                   ProgrammerView& view, ObjectFileReader reader, EngineOptions options)
    : ModuleEngine(state, policy, answers, view, "CF", std::move(reader), std::move(options), algorithm_record,
                   coldfire_style(target.family() == cf::CfFamily::v1)),
      target_(target), host_(host), reader_(target, state, *this, algorithm_record),
      flash_(*this, target.timer(), flash::FlashControllerMap::coldfire_v1()) {
    reader_.routine_limit_ms = routine_limit_ms();
    host_.set_question_handler([this](std::string_view question) { return unattended() || this->answers().yes_no(question); });
    // The layers' own messages take the spinning indicator's place on the line.
    host_.set_message_hook([this] { busy_indicator().stop(); });
}

ColdFireProgrammerEngine::~ColdFireProgrammerEngine() {
    host_.set_question_handler({});
    host_.set_message_hook({});
}

std::string ColdFireProgrammerEngine::progress_text(std::uint32_t a) const { return text::hex(a, 8); }

// ---- dispatch ---------------------------------------------------------------------------------

void ColdFireProgrammerEngine::report_lost_link(const cf::CableLinkLost& e) {
    host_.end_routine();
    busy_indicator().stop();
    fail(e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, {"", e.what()});
}

void ColdFireProgrammerEngine::run_command(int n) {
    buffer_write_failed_ = false;
    try {
        dispatch_command(n);
    } catch (const cf::CableLinkLost& e) {
        // Whatever ran on the target ended with the link.
        access().abandon_programming();
        report_lost_link(e);
    }
}

void ColdFireProgrammerEngine::after_command(int n) {
    memory().invalidate();
    try {
        // A module choice ended before its enable routine ran: it runs now.
        if (module().entry(table::setup) != 0 && !run_enable_routine()) module_description().entries[table::setup] = 0;
        consume_keys();
        if (n == command::GO || target_.register_test()) return;
    } catch (const cf::CableLinkLost& e) {
        report_lost_link(e);
        return;
    }
    line("Error communicating to target processor - try a RESET.");
    fail(exit_code::target_lost);
}

// ---- reset and run ---------------------------------------------------------------------------

void ColdFireProgrammerEngine::reset_target() {
    reader_.reset_only_next = true;
    reset_module_choice();
    const CfpReadResult r = reader_.read_algorithm_file();
    reader_.reset_only_next = false;
    finish_reset(r == CfpReadResult::reset_only, r == CfpReadResult::no_background);
}

void ColdFireProgrammerEngine::start_code_running() {
    // Connected again (the reset vectors loaded), the programmed code starts.
    if (target_.connect()) target_.resume();
    slots().restore_default_active();
    slots().build_command_pick_list();
}

// ---- the reader's host -------------------------------------------------------------------------

// ---- module choice -------------------------------------------------------------------------------

bool ColdFireProgrammerEngine::read_algorithm() {
    const std::string name = reader_.file().file_name;
    switch (reader_.read_algorithm_file()) {
    case CfpReadResult::loaded: return true;
    case CfpReadResult::reset_only: return false;
    case CfpReadResult::no_background:
        module_unchosen(true);
        fail(exit_code::no_background);
        return false;
    case CfpReadResult::no_access:
        module_unchosen(true);
        fail(exit_code::no_processor_access);
        return false;
    case CfpReadResult::unreadable:
        module_unchosen(false);
        if (reader_.file().opened_but_unreadable()) fail(exit_code::algorithm_read, {"", "Error reading .CFP file."});
        else fail(exit_code::algorithm_open, {"", "Error opening file: " + name});
        return false;
    case CfpReadResult::invalid:
        module_unchosen(false);
        fail(exit_code::invalid_algorithm);
        return false;
    case CfpReadResult::version_refused:
        module_unchosen(false);
        fail(exit_code::algorithm_load);
        return false;
    case CfpReadResult::cancelled:
    case CfpReadResult::not_initialised:
        module_unchosen(true);
        fail(exit_code::device_not_initialised, {"Device did not initialize."});
        return false;
    }
    return false;
}

bool ColdFireProgrammerEngine::download_algorithm() {
    cf::CfProgrammerTarget& t = target_;
    // The V2/V3/V4 layer sends the interface speeds of the connection settings again.
    t.before_download();
    algorithm::AlgorithmFile& file = reader_.file();
    if (!file.download_algorithm_routine()) return false;
    auto clear_word_0f = [&](std::uint32_t at) {
        if (t.read_word(at) == 0x000F) t.write_word(at, 0);
    };
    if (v1()) {
        clear_word_0f(0x40140000);
        return true;
    }
    switch (t.core_type()) {
    case CfCoreType::cf54xx: {
        // The second RAM block takes the routines too.
        const std::uint32_t r0 = t.get_control(kRambar0);
        if ((r0 & 0x81) == 0x01) {
            t.put_control(kRambar0, r0 & ~1u);
            t.put_control(kRambar1, r0);
            const bool again = file.download_algorithm_routine();
            t.put_control(kRambar1, r0 | 0x80);
            t.put_control(kRambar0, r0);
            if (!again) return false;
        }
        break;
    }
    case CfCoreType::cf52xx: {
        const std::uint32_t mbar = t.get_control(kMbar);
        t.put_control(kMbar, 0x20000001);
        const std::uint32_t v = t.read_long(0x20000044);
        if (!t.access_failed() && (v & 0xFFFFF000) == 0xFFFFF000) t.write_long(0x20000044, v & 0xFFF);
        t.put_control(kMbar, mbar);
        clear_word_0f(0x40140000);
        break;
    }
    case CfCoreType::cf5207: t.write_word(0xFC08C000, 0); break;
    case CfCoreType::cf5280:
    case CfCoreType::cf5211:
    case CfCoreType::cf5270:
    case CfCoreType::cf5232: t.write_word(0x40140000, 0); break;
    default: break;
    }
    return true;
}

bool ColdFireProgrammerEngine::probe_buffer_size(std::uint32_t size) {
    ModuleDescription& m = module_description();
    if (m.buffer_size() >= size) return true;
    static constexpr std::uint8_t kPattern[20] = {0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                  0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xFF, 0xFF};
    const std::uint32_t at = m.ram_buffer() + size - sizeof kPattern;
    target_.write_block(at, kPattern);
    std::array<std::uint8_t, sizeof kPattern> back{}, errors{};
    back.fill(0xFF);
    target_.read_block(at, sizeof kPattern, 1, back.data(), errors.data());
    for (std::size_t i = 0; i < back.size(); ++i)
        if (errors[i] || back[i] != kPattern[i]) return false;
    m.entries[table::buffer_size] = size;
    return true;
}

bool ColdFireProgrammerEngine::module_table_read() {
    const ModuleDescription& m = module();
    // A larger RAM buffer when every routine and the stack lie below it.
    const auto signed_entry = [&](int k) { return static_cast<std::int32_t>(m.entry(k)); };
    bool below = signed_entry(table::parameter_area) <= signed_entry(table::ram_buffer);
    for (int k = 5; k <= 17; ++k) below = below && signed_entry(k) < signed_entry(table::ram_buffer);
    if (below && !probe_buffer_size(7168)) probe_buffer_size(3072);
    return true;
}

void ColdFireProgrammerEngine::adjust_active_commands() {
    // The trim command is never offered by the ColdFire builds.
    slots().set_active(command::PT, false);
    if (v1()) return;
    slots().set_active(command::PR, false);
    // The checksum verify is offered except on 52xx cores (it stays active).
    if (target_.core_type() == CfCoreType::cf52xx) slots().set_listed(command::VC, false);
}

bool ColdFireProgrammerEngine::run_enable_routine() {
    const std::uint32_t pc = load_routine(module().entry(table::setup), false);
    if (!start_and_wait(pc, Wait::until_key) || target_.get_data_reg(0) == 0xFFFFFFFF) return false;
    // The routine leaves A0 on the timing values that scale with the target's speed.
    const std::uint16_t count = settings().timing_value;
    if (count > 0) {
        const std::uint32_t at = target_.get_add_reg(0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::int32_t>(target_.read_long(at + 4 * i));
            const auto scaled = static_cast<std::int64_t>(v) * reader_.timing_loop_count;
            target_.write_long(at + 4 * i, static_cast<std::uint32_t>(scaled));
        }
    }
    module_description().entries[table::setup] = 0;
    return true;
}

bool ColdFireProgrammerEngine::run_setup_routine() {
    if (const std::uint32_t stack = module().parameter_area()) target_.put_add_reg(7, stack);
    if (module().entry(table::setup) != 0) {
        if (!run_enable_routine()) {
            line("");
            text("Error enabling module just selected.\a");
            reset_module_choice();
            fail(exit_code::module_enable);
            return false;
        }
    }
    text("Done.");
    return true;
}

// ---- routines ---------------------------------------------------------------------------------

bool ColdFireProgrammerEngine::start_and_wait(std::uint32_t pc, Wait wait) {
    target_.put_pc(pc);
    target_.resume();
    return wait_routine(wait);
}

bool ColdFireProgrammerEngine::wait_routine(Wait wait) {
    const std::uint32_t failures = target_.link_failures();
    host_.start_routine(target_.timer(), routine_limit_ms());
    bool halted = false;
    switch (wait) {
    case Wait::until_key: halted = target_.wait_halt_or_key(); break;
    case Wait::long_run: halted = target_.wait_halt_or_key_delay(2000); break;
    case Wait::access_hook: halted = target_.wait_for_halt() || target_.wait_halt_or_key(); break;
    }
    const bool overdue = host_.routine_overdue();
    host_.end_routine();
    // A wait that ended on a lost link: the build reconnects (the routine's result is lost
    // with the reset target) or ends the run.
    if (!target_.link_good()) {
        target_.check_link();
        return false;
    }
    // A routine still running is stopped, so the registers and memory can be read again.
    if (!halted) target_.stop();
    // A link recovered meanwhile reset the target: whatever the routine did is unknown.
    return halted && !overdue && target_.link_failures() == failures;
}

void ColdFireProgrammerEngine::routine_registers(std::uint32_t d0, std::uint32_t a0) {
    if (const std::uint32_t stack = module().parameter_area()) target_.put_add_reg(7, stack);
    target_.put_data_reg(0, d0);
    target_.put_add_reg(0, a0);
    target_.put_add_reg(1, 0);
}

void ColdFireProgrammerEngine::target_write_byte(std::uint32_t a, std::uint8_t v) {
    const std::uint32_t failures = target_.link_failures();
    target_.write_byte(a, v);
    buffer_write_failed_ = buffer_write_failed_ || target_.access_failed() || target_.link_failures() != failures;
}

void ColdFireProgrammerEngine::target_write_block(std::uint32_t a, std::span<const std::uint8_t> bytes) {
    const std::uint32_t failures = target_.link_failures();
    target_.write_block(a, bytes);
    buffer_write_failed_ = buffer_write_failed_ || target_.access_failed() || target_.link_failures() != failures;
}

bool ColdFireProgrammerEngine::run_program_routine(std::uint32_t pc, std::uint32_t chip, std::uint32_t count) {
    // A block that did not reach the RAM buffer whole is not programmed from it.
    if (std::exchange(buffer_write_failed_, false)) return false;
    const ModuleDescription& m = module();
    target_.start_routine(pc, m.parameter_area(), count, chip, m.ram_buffer());
    return wait_routine(Wait::long_run) && result_zero();
}

bool ColdFireProgrammerEngine::start_program_routine(std::uint32_t pc, std::uint32_t buffer, std::uint32_t chip,
                                                     std::uint32_t count) {
    if (std::exchange(buffer_write_failed_, false)) return false;
    running_failures_ = target_.link_failures();
    target_.start_routine(pc, module().parameter_area(), count, chip, buffer);
    return true;
}

bool ColdFireProgrammerEngine::finish_program_routine() {
    // An exchange lost while the routine ran (writing the next block, say) may have been the
    // start or a poll: the block is not confirmed.
    if (wait_routine(Wait::long_run) && target_.link_failures() == running_failures_ && result_zero()) return true;
    // The run stops here: the block written meanwhile is dropped, and with it how its write went.
    buffer_write_failed_ = false;
    return false;
}

ModuleEngine::RoutineResult ColdFireProgrammerEngine::run_blank_check(std::uint32_t pc, std::uint32_t start,
                                                                     std::uint32_t length) {
    routine_registers(length, start);
    const bool halted = start_and_wait(pc, Wait::until_key);
    return {halted && result_zero(), target_.get_add_reg(0)};
}

bool ColdFireProgrammerEngine::run_erase(std::uint32_t pc, std::uint32_t start, std::uint32_t length) {
    routine_registers(length, start);
    return start_and_wait(pc, Wait::long_run) && result_zero();
}

bool ColdFireProgrammerEngine::run_user_routine(std::uint32_t pc, std::uint32_t value) {
    const ModuleDescription& m = module();
    if (const std::uint32_t stack = m.parameter_area()) target_.put_add_reg(7, stack);
    target_.put_data_reg(3, m.size());
    target_.put_add_reg(3, m.start());
    target_.put_data_reg(0, value);
    target_.put_add_reg(0, m.ram_buffer());
    return start_and_wait(pc, Wait::until_key) && result_zero();
}

// ---- target access ---------------------------------------------------------------------------

std::uint32_t ColdFireProgrammerEngine::read_address(std::uint32_t chip) const {
    const auto& s = settings();
    return s.paging_given ? (chip & s.paging_clear_mask) + s.paging_value : chip;
}

void ColdFireProgrammerEngine::prepare_target_access(std::uint32_t chip) {
    // The pre-access routine runs at its table address as it stands (no section load).
    if (const std::uint32_t routine = module().entry(table::pre_access)) {
        target_.put_add_reg(0, chip);
        start_and_wait(routine, Wait::access_hook);
    }
}

void ColdFireProgrammerEngine::finish_target_access() {
    if (const std::uint32_t routine = module().entry(table::post_access))
        start_and_wait(load_routine(routine, true), Wait::access_hook);
}

std::size_t ColdFireProgrammerEngine::target_read_cells(std::uint32_t address, std::span<std::uint16_t> cells) {
    const auto count = static_cast<std::uint32_t>(cells.size());
    std::vector<std::uint8_t> data(count), errors(count), retry(count), retry_errors(count);
    target_.read_block(address, count, 4, data.data(), errors.data());
    // What failed as longs is read again as words, then as bytes.
    for (unsigned size : {2u, 1u}) {
        bool any = false;
        for (std::uint8_t e : errors) any = any || e;
        if (!any) break;
        std::fill(retry_errors.begin(), retry_errors.end(), 0);
        target_.read_block(address, count, size, retry.data(), retry_errors.data());
        for (std::uint32_t i = 0; i < count; ++i) {
            if (errors[i] && !retry_errors[i]) {
                data[i] = retry[i];
                errors[i] = 0;
            }
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) cells[i] = errors[i] ? kUnreadable : data[i];
    return count;
}

// ---- the checksum routine ------------------------------------------------------------------------

void ColdFireProgrammerEngine::checksum_routine_written(std::uint32_t work) {
    if (v1() || target_.core_type() != CfCoreType::cf54xx) return;
    // The 54xx cores keep a second RAM block over the first: the routine goes there too.
    const std::uint32_t r0 = target_.get_control(kRambar0);
    if ((r0 & 0x81) != 0x01) return;
    target_.put_control(kRambar0, r0 & ~1u);
    target_.put_control(kRambar1, r0);
    target_.write_block(work, crc16_routine());
    target_.put_control(kRambar1, r0 | 0x80);
    target_.put_control(kRambar0, r0);
}

std::uint32_t ColdFireProgrammerEngine::device_checksum(std::uint32_t work, std::uint32_t first, std::uint32_t last) {
    const std::uint32_t a1 = target_.get_add_reg(1), a2 = target_.get_add_reg(2), d2 = target_.get_data_reg(2);
    target_.put_add_reg(0, access().chip_address(first));
    target_.put_data_reg(0, last - first + 1);
    target_.put_data_reg(1, 0);
    // A run that never halted gives no checksum (and cannot pass for one).
    const bool halted = start_and_wait(work, Wait::long_run);
    target_.read_cpu_state();
    const std::uint32_t crc = halted ? target_.get_data_reg(1) : 0xFFFFFFFF;
    target_.put_add_reg(1, a1);
    target_.put_add_reg(2, a2);
    target_.put_data_reg(2, d2);
    return crc;
}

std::uint32_t ColdFireProgrammerEngine::host_checksum(std::span<const std::uint8_t> bytes) const {
    return text_crc16(bytes);
}

} // namespace varnok::programmer::coldfire
