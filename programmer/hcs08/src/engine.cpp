// The HCS08 engine's family hooks: its commands' framing (transfer failures, the link test
// after a command), reset and start of the target, the algorithm loader's host, the module
// choice's HCS08 steps, and the routines with their parameter area and page registers.
#include "programmer/hcs08/engine.h"

#include <algorithm>
#include <array>

#include "base/kstring.h"
#include "platform/text.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer::hcs08 {

using bdm::AlgorithmLoadResult;

namespace {

constexpr std::uint16_t kFcdivRegister = 0x1820;
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

ModuleEngineStyle hcs08_style() {
    ModuleEngineStyle s;
    s.access.host_buffer_bytes = 1536;
    // Words below 0x50 (the direct page registers) are never cached; the address space wraps
    // at 20 bits.
    s.memory.wrap = 0xFFFFF;
    s.memory.uncached_below = 0x50;
    return s;
}

} // namespace

// The loader and the flash routines are handed this object as their host while it is still being
// built, with the dialog pointer, the port opener and the page flags not yet set. Their
// constructors may keep the reference but must not call back through it.
Hcs08ProgrammerEngine::Hcs08ProgrammerEngine(SessionState& state, bdm::Hcs08Probe& bdm, FailurePolicy& policy,
                                             Answers& answers, ProgrammerView& view, ObjectFileReader reader,
                                             EngineOptions options)
    : ModuleEngine(state, policy, answers, view, "S8", std::move(reader), std::move(options), algorithm_record,
                   hcs08_style()),
      target_(bdm.target()), extension_(bdm.extension()), routines_(bdm.routines()), loader_(bdm, *this, algorithm_record),
      flash_(*this, state.timer()) {}

Hcs08ProgrammerEngine::~Hcs08ProgrammerEngine() = default;

// ---- dispatch ---------------------------------------------------------------------------------

void Hcs08ProgrammerEngine::run_command(int n) {
    // A transfer failure can unwind from any depth of the command, past the point where the busy
    // indicator would have been stopped, so it is stopped here before the failure is reported. An
    // exception that carries exit code 0 is reported as transfer_failed, so a failure never passes
    // as success.
    try {
        dispatch_command(n);
    } catch (const bdm::TransferFailed& e) {
        busy_indicator().stop();
        fail(e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, {"", e.what()});
    }
}

void Hcs08ProgrammerEngine::family_command(int n) {
    if (n == command::PT) program_trim_values();
}

void Hcs08ProgrammerEngine::after_command(int n) {
    // The command may have changed the target's memory or its paging, so nothing read before it
    // may be served from the cache afterwards.
    memory().invalidate();
    consume_keys();
    // This command leaves before the link test, because ensure_active_background would undo a
    // target left running.
    if (n == command::GO) return;
    // The link test talks to the target itself and can throw as well, so it has its own handler
    // with the same exit code rule as run_command.
    try {
        if (extension_.ensure_active_background()) return;
    } catch (const bdm::TransferFailed& e) {
        fail(e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, {"", e.what()});
        return;
    }
    text("Error communicating to target processor - try a RESET.");
    fail(exit_code::target_lost);
}

// ---- reset and run ---------------------------------------------------------------------------

void Hcs08ProgrammerEngine::reset_target() {
    // The flag makes the loader stop after the reset, which it reports as reset_only; it is
    // cleared again so that the next read_algorithm loads a whole file. The module choice is
    // dropped first, and finish_reset gets two flags: reset done, or no background mode. With any
    // other result both are false.
    loader_.reset_only_next = true;
    reset_module_choice();
    const AlgorithmLoadResult r = loader_.load_algorithm_file();
    loader_.reset_only_next = false;
    finish_reset(r == AlgorithmLoadResult::reset_only, r == AlgorithmLoadResult::no_background);
}

void Hcs08ProgrammerEngine::start_code_running() {
    // The target is resumed only if the interface came up, but the command list is cut back in
    // either case.
    if (extension_.init_interface_after_open()) target_.resume();
    // Only the commands that need no module stay active.
    slots().restore_default_active();
    slots().build_command_pick_list();
}

// ---- the loader's host -------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::reconnect_after_failed_init() {
    // Without an operator, a dialog or an opener there is nothing to retry with, and false lets
    // the initialisation fail. True means only that the dialog loop has ended, not that the target
    // now answers.
    if (unattended() || !dialog_ || !opener_) return false;
    extension_.programmer_connect_dialog_loop(*dialog_, *opener_);
    return true;
}

std::int32_t Hcs08ProgrammerEngine::given_bus_frequency() const { return options().bus_frequency; }

// The flash routines' accesses go straight to the target's 16-bit address: no cache, no page
// registers and no access hooks.
std::uint8_t Hcs08ProgrammerEngine::read_byte(std::uint32_t address) {
    return static_cast<std::uint8_t>(read_target(address, AccessSize::byte));
}

void Hcs08ProgrammerEngine::write_byte(std::uint32_t address, std::uint8_t value) {
    target_.write_memory(low16(address), AccessSize::byte, value);
}

void Hcs08ProgrammerEngine::flash_command_started() { extension_.security_stale(); }

bool Hcs08ProgrammerEngine::target_secured() { return extension_.target_is_secured(); }

// ---- module choice -------------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::read_algorithm() {
    // The name is copied before the load, so the open error below names the file as it was asked
    // for. In the cases that follow, module_unchosen gets true where the target failed (no
    // background, no access, no flash clock) and false where the file was at fault. A reset_only
    // result returns false without reporting a failure.
    const std::string name = loader_.file_name;
    switch (loader_.load_algorithm_file()) {
    case AlgorithmLoadResult::loaded: return true;
    case AlgorithmLoadResult::reset_only: return false;
    case AlgorithmLoadResult::no_background:
        module_unchosen(true);
        fail(exit_code::no_background);
        return false;
    case AlgorithmLoadResult::no_access:
        module_unchosen(true);
        fail(exit_code::no_processor_access);
        return false;
    case AlgorithmLoadResult::unreadable:
        module_unchosen(false);
        if (loader_.file().opened_but_unreadable()) fail(exit_code::algorithm_read, {"", "Error reading .S8P file."});
        else fail(exit_code::algorithm_open, {"", "Error opening file: " + name});
        return false;
    case AlgorithmLoadResult::invalid:
        module_unchosen(false);
        fail(exit_code::invalid_algorithm);
        return false;
    case AlgorithmLoadResult::version_refused:
        module_unchosen(false);
        fail(exit_code::algorithm_load);
        return false;
    case AlgorithmLoadResult::no_flash_clock:
        module_unchosen(true);
        fail(exit_code::device_not_initialised, {"Device did not initialize."});
        return false;
    }
    return false;
}

// The button and the list entry are only ever turned on here; for a module without trims the
// command just becomes inactive.
void Hcs08ProgrammerEngine::adjust_active_commands() {
    const bool trims = loader_.info().trims_declared;
    if (trims) {
        view().trim_button_visible(true);
        slots().set_listed(command::PT, true);
    }
    slots().set_active(command::PT, trims);
}

bool Hcs08ProgrammerEngine::run_setup_routine() {
    const std::uint32_t routine = module().entry(table::setup);
    // Entry 0 means there is nothing to run, either because the module has no setup routine or
    // because an earlier call has already run it and cleared the entry.
    if (routine == 0) {
        text("Done.");
        return true;
    }
    const auto& info = loader_.info();
    // The routine sets the flash clock divider from the bus clock: never from a failed
    // measurement.
    if (info.bus_frequency <= 0) {
        reset_module_choice();
        line("");
        fail(exit_code::module_enable,
             {"The bus clock could not be measured.", "Error enabling module just selected.\a"});
        return false;
    }
    const std::uint32_t pc = loader_.load_algorithm_routine(routine, false);
    // The routine takes the timing value in H:X and the divider in A, cut to 16 and 8 bits.
    // Loading comes first, since it yields the address to run from.
    routines_.set_routine_hx(static_cast<std::uint16_t>(info.algorithm_timing));
    routines_.set_routine_a(static_cast<std::uint8_t>(info.algorithm_fcdiv));
    const bool back = run_routine(pc, true, RoutineWait::until_key);
    // The tests run in this order: H:X means something only if the routine came back, and 0 there
    // is success. A key pressed meanwhile also counts as a failure and drops the module choice.
    if (!back || routines_.result_hx() != 0 || poll_keyboard(state())) {
        reset_module_choice();
        line("");
        fail(exit_code::module_enable, {"Error enabling module just selected.\a"});
        return false;
    }
    // The divider shown is read back from the part, so it is what the register really holds and
    // not the value that was asked for.
    text("Done.(FCDIV=$" + text::hex(read_target(kFcdivRegister, AccessSize::byte), 2) + ")");
    // Clearing the entry keeps a second call from running the setup routine again for this module.
    module_description().entries[table::setup] = 0;
    return true;
}

void Hcs08ProgrammerEngine::module_chosen() { view().security_caption(extension_.target_is_secured()); }

// ---- routines ---------------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::routine_result_zero() {
    return read_target(module().parameter_area() + 4, AccessSize::word) == 0;
}

// The parameter area holds the buffer address at +0, the low half of the chip address at +2 and
// the byte count at +4, while H:X carries the upper half. Chip address 0x18000 goes over as 0x8000
// at +2 and 1 in H:X. Success is read from H:X, not from the parameter area as for erase and blank
// check.
bool Hcs08ProgrammerEngine::run_program_routine(std::uint32_t pc, std::uint32_t chip, std::uint32_t count) {
    const std::uint32_t params = module().parameter_area();
    write_target_word(params, low16(module().ram_buffer()));
    write_target_word(params + 2, low16(chip));
    write_target_word(params + 4, low16(count));
    routines_.set_routine_hx(static_cast<std::uint16_t>(chip >> 16));
    return run_routine(pc, true, RoutineWait::long_run) && routines_.result_hx() == 0;
}

ModuleEngine::RoutineResult Hcs08ProgrammerEngine::run_blank_check(std::uint32_t pc, std::uint32_t start,
                                                                 std::uint32_t length) {
    write_target_word(module().parameter_area() + 2, low16(start));
    write_target_word(module().parameter_area() + 4, low16(length));
    // The verdict needs both a return to background mode and a zero result word. H:X is passed on
    // in either case, so it has meaning only if the routine came back.
    const bool back = run_routine(pc, false, RoutineWait::until_key);
    return {back && routine_result_zero(), routines_.result_hx()};
}

bool Hcs08ProgrammerEngine::run_erase(std::uint32_t pc, std::uint32_t start, std::uint32_t length) {
    write_target_word(module().parameter_area() + 2, low16(start));
    write_target_word(module().parameter_area() + 4, low16(length));
    return run_routine(pc, false, RoutineWait::long_run) && routine_result_zero();
}

// The value is split over A and H:X: 0x123456 gives A = 0x12 and H:X = 0x3456, and bits 24 and up
// are dropped. The buffer address and the module's start go into the parameter area.
bool Hcs08ProgrammerEngine::run_user_routine(std::uint32_t pc, std::uint32_t value) {
    write_target_word(module().parameter_area(), low16(module().ram_buffer()));
    write_target_word(module().parameter_area() + 2, low16(module().start()));
    routines_.set_routine_a(static_cast<std::uint8_t>(value >> 16));
    routines_.set_routine_hx(static_cast<std::uint16_t>(value));
    return run_routine(pc, true, RoutineWait::until_key) && routines_.result_hx() == 0;
}

// ---- the 16-bit target and the page registers --------------------------------------------------

std::uint32_t Hcs08ProgrammerEngine::read_target(std::uint32_t address, AccessSize size) {
    const std::uint16_t at = low16(address);
    // If the access is refused as a whole, it is put together byte by byte, high byte first, with
    // each address cut to 16 bits: a long at 0xFFFE takes 0xFFFE, 0xFFFF, 0x0000 and 0x0001. The
    // loop relies on AccessSize values being byte counts. A byte that still cannot be read counts
    // as 0, so callers see no error.
    if (const auto v = target_.read_memory(at, size)) return *v;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < static_cast<unsigned>(size); ++i)
        v = v << 8 | target_.read_memory(low16(at + i), AccessSize::byte).value_or(0);
    return v;
}

void Hcs08ProgrammerEngine::write_target_word(std::uint32_t address, std::uint16_t value) {
    const std::uint16_t at = low16(address);
    // The fallback keeps the core's byte order, high byte at the lower address; for a word at
    // 0xFFFF the low byte lands at 0x0000.
    if (target_.write_memory(at, AccessSize::word, value)) return;
    target_.write_memory(at, AccessSize::byte, value >> 8);
    target_.write_memory(low16(at + 1u), AccessSize::byte, value & 0xFF);
}

std::uint8_t Hcs08ProgrammerEngine::target_read_byte(std::uint32_t a) {
    return static_cast<std::uint8_t>(read_target(a, AccessSize::byte));
}
std::uint16_t Hcs08ProgrammerEngine::target_read_word(std::uint32_t a) {
    return static_cast<std::uint16_t>(read_target(a, AccessSize::word));
}
std::uint32_t Hcs08ProgrammerEngine::target_read_long(std::uint32_t a) { return read_target(a, AccessSize::longword); }
void Hcs08ProgrammerEngine::target_write_byte(std::uint32_t a, std::uint8_t v) {
    target_.write_memory(low16(a), AccessSize::byte, v);
}
void Hcs08ProgrammerEngine::target_write_block(std::uint32_t a, std::span<const std::uint8_t> bytes) {
    const std::uint16_t at = low16(a);
    // A block across the top of the address space goes on at 0x0000, as the core's own
    // writes wrap.
    const std::size_t first = std::min<std::size_t>(bytes.size(), 0x10000u - at);
    target_.write_block(at, bytes.first(first));
    if (first < bytes.size()) target_.write_block(0, bytes.subspan(first));
}

std::size_t Hcs08ProgrammerEngine::target_read_cells(std::uint32_t address, std::span<std::uint16_t> cells) {
    const std::uint32_t from = address & 0xFFFF;
    // The target has 16 address bits: a block stops at the top of the address space.
    const std::size_t n = std::min<std::size_t>(cells.size(), 0x10000 - from);
    std::vector<std::uint8_t> bytes(n);
    target_.read_block(from, bytes);
    for (std::size_t i = 0; i < n; ++i) cells[i] = bytes[i];
    return n;
}

// Maps a chip address to the address the core sees. With a mask of 0x3FFF and a value of 0x8000,
// chip address 0x2C123 becomes 0x0123 + 0x8000 = 0x8123.
std::uint32_t Hcs08ProgrammerEngine::read_address(std::uint32_t chip) const {
    const auto& info = loader_.info();
    return info.paging_given ? (chip & info.paging_mask) + info.paging_value : chip;
}

void Hcs08ProgrammerEngine::apply_pages(std::uint32_t chip) {
    const auto& e = loader_.info().eeprom_paging;
    // The applied flag guards the saved value: a second call before restore_pages would otherwise
    // save the already changed register and lose the original. The mask is ORed in, so the
    // register's other bits stay as they were.
    if (e.given && chip >= 0x10000 && !eeprom_page_applied_) {
        const auto reg = low16(e.page_register);
        eeprom_page_saved_ = static_cast<std::uint8_t>(read_target(reg, AccessSize::byte));
        target_write_byte(reg, static_cast<std::uint8_t>(eeprom_page_saved_ | e.bit_mask));
        eeprom_page_applied_ = true;
    }
    const auto& f = loader_.info().flash_paging;
    const std::uint16_t low = low16(chip);
    // The window is tested on the low 16 bits and the page is the rest, so 0x28000 selects page 2
    // if 0x8000 lies in the window.
    if (f.given && !flash_page_applied_ && low >= f.window_low && low <= f.window_high) {
        flash_page_saved_ = static_cast<std::uint8_t>(read_target(f.page_register, AccessSize::byte));
        target_write_byte(f.page_register, static_cast<std::uint8_t>(chip >> 16));
        flash_page_applied_ = true;
    }
}

// Does nothing for a register that was not changed. The register addresses come from the loaded
// algorithm's record, so no other algorithm may be loaded between apply_pages and this call.
void Hcs08ProgrammerEngine::restore_pages() {
    if (eeprom_page_applied_) {
        target_write_byte(loader_.info().eeprom_paging.page_register, eeprom_page_saved_);
        eeprom_page_applied_ = false;
    }
    if (flash_page_applied_) {
        target_write_byte(loader_.info().flash_paging.page_register, flash_page_saved_);
        flash_page_applied_ = false;
    }
}

void Hcs08ProgrammerEngine::prepare_target_access(std::uint32_t chip) {
    // The hook runs before the pages are switched and gets the low half of the address at +2. That
    // overwrites the slot run_erase and run_blank_check use for their start, so their arguments
    // must be written after any access made this way.
    if (const std::uint32_t routine = module().entry(table::pre_access)) {
        write_target_word(module().parameter_area() + 2, low16(chip));
        run_routine(loader_.load_algorithm_routine(routine, true), true, RoutineWait::access_hook);
    }
    apply_pages(chip);
}

void Hcs08ProgrammerEngine::finish_target_access() {
    // The reverse order of prepare_target_access: the hook runs while the pages are still
    // switched, and the registers are put back last.
    if (const std::uint32_t routine = module().entry(table::post_access))
        run_routine(loader_.load_algorithm_routine(routine, true), false, RoutineWait::access_hook);
    restore_pages();
}

} // namespace varnok::programmer::hcs08
