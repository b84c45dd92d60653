// The HCS08 engine's frame: the dispatch of its commands, reset and start of the target,
// the algorithm loader's host, and the choice of an algorithm module (CM) with its
// algorithm-defined functions.
#include "programmer/hcs08/engine.h"

#include "base/fixed_columns.h"
#include "base/kstring.h"
#include "platform/text.h"
#include "probe/hcs08/bdm.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer::hcs08 {

using bdm::AlgorithmLoader;
using bdm::AlgorithmLoadResult;

namespace {
constexpr std::uint16_t kFcdivRegister = 0x1820;
std::string hex8(std::uint32_t v) { return text::hex(v, 8); }
} // namespace

Hcs08ProgrammerEngine::Hcs08ProgrammerEngine(SessionState& state, bdm::Hcs08Bdm& bdm, FailurePolicy& policy,
                                             Answers& answers, ProgrammerView& view, ObjectFileReader reader,
                                             EngineOptions options)
    : CommandEngine(state, policy, answers, view, "S8"), bdm_(bdm), options_(std::move(options)),
      loader_(bdm, *this), access_(bdm, loader_, module_, state),
      memory_(bdm, access_,
              [this](std::uint32_t chip) {
                  if (!module_.chosen || loader_.info.address_ranges.empty()) return true;
                  return access_.address_in_module(access_.object_address(chip));
              }),
      flash_(*this, state.timer()), image_(std::move(reader)) {
    slots().build_command_pick_list();
}

Hcs08ProgrammerEngine::~Hcs08ProgrammerEngine() = default;

void Hcs08ProgrammerEngine::set_object_file(std::string name) {
    object_file_ = std::move(name);
    object_file_chosen_ = true;
}

void Hcs08ProgrammerEngine::set_remembered_algorithm(std::string name) {
    loader_.file_name = std::move(name);
    remembered_algorithm_ = true;
}

// ---- dispatch ---------------------------------------------------------------------------------

void Hcs08ProgrammerEngine::run_command(int n) {
    try {
        dispatch_command(n);
    } catch (const bdm::TransferFailed& e) {
        busy_indicator().stop();
        fail(e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, {"", e.what()});
    }
}

void Hcs08ProgrammerEngine::dispatch_command(int n) {
    using namespace command;
    switch (n) {
    case BM: blank_check_range(module_.start(), module_.size()); break;
    case BR: ask_blank_check_range(); break;
    case EB: ask_erase_range(false); break;
    case EW: ask_erase_range(true); break;
    case EM: erase_range(module_.entry(table::module_erase), module_.start(), module_.size()); break;
    case PB: program_bytes(false); break;
    case PW: program_bytes(true); break;
    case PM: program_object_range(module_.base, module_.base + module_.size() - 1); break;
    case CM: choose_module(); break;
    case VM: verify_range(module_.base, module_.base + module_.size() - 1); break;
    case VR: ask_verify_range(); break;
    case UM: upload_range(module_.base, module_.base + module_.size() - 1); break;
    case UR: ask_upload_range(); break;
    case SS: specify_object_file(); break;
    case SM: show_module(); break;
    case RE: reset_target(); break;
    case VC: verify_crc_checksum(); break;
    case PT: program_trim_values(); break;
    case SA: view().show_algorithm_source(); break;
    case CS: choose_serial_file(); break;
    case PS: program_serial_number(); break;
    case GO: start_code_running(); break;
    case PR:
        if (const auto r = ask_range("Start Address?")) program_object_range(r->start, r->end);
        break;
    default:
        if (n >= first_user && n <= last_user) run_user_function(n);
        break;
    }
}

void Hcs08ProgrammerEngine::after_command(int n) {
    memory_.invalidate();
    consume_keys();
    if (n == command::GO) return;
    try {
        if (bdm_.ensure_active_background()) return;
    } catch (const bdm::TransferFailed& e) {
        fail(e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, {"", e.what()});
        return;
    }
    text("Error communicating to target processor - try a RESET.");
    fail(exit_code::target_lost);
}

// ---- reset and run ---------------------------------------------------------------------------

void Hcs08ProgrammerEngine::module_unchosen(bool target_failed) {
    module_.chosen = false;
    if (target_failed) {
        // Without a target that answers, only a reset is the way on.
        slots().set_active(command::CM, false);
        slots().set_active(command::SS, false);
        set_current_command(command::RE);
    }
    slots().build_command_pick_list();
}

void Hcs08ProgrammerEngine::reset_target() {
    loader_.reset_only_next = true;
    reset_module_choice();
    const AlgorithmLoadResult r = loader_.load_algorithm_file();
    loader_.reset_only_next = false;
    if (r == AlgorithmLoadResult::reset_only) {
        set_current_command(command::CM);
        return;
    }
    module_unchosen(true);
    fail(r == AlgorithmLoadResult::no_background ? exit_code::no_background : exit_code::no_processor_access);
}

void Hcs08ProgrammerEngine::start_code_running() {
    if (bdm_.init_interface_after_open()) bdm_.bdm_go();
    // Only the commands that need no module stay active.
    slots().restore_default_active();
    slots().build_command_pick_list();
}

// ---- the loader's host -------------------------------------------------------------------------

bool Hcs08ProgrammerEngine::ask_erase_secured_device() {
    return unattended() || answers().yes_no("Device is secure. Erase?");
}

bool Hcs08ProgrammerEngine::ask_load_anyway(std::string_view question) {
    return !unattended() && answers().yes_no(question);
}

bool Hcs08ProgrammerEngine::reconnect_after_failed_init() {
    if (unattended() || !dialog_ || !opener_) return false;
    bdm_.programmer_connect_dialog_loop(*dialog_, *opener_);
    return true;
}

std::uint8_t Hcs08ProgrammerEngine::read_byte(std::uint32_t address) {
    return bdm_.bdm_read_byte(static_cast<std::uint16_t>(address));
}

void Hcs08ProgrammerEngine::write_byte(std::uint32_t address, std::uint8_t value) {
    bdm_.bdm_write_byte(static_cast<std::uint16_t>(address), value);
}

void Hcs08ProgrammerEngine::flash_command_started() { bdm_.security.security_test_pending = true; }

// ---- module choice -------------------------------------------------------------------------------

void Hcs08ProgrammerEngine::reset_module_choice() {
    loader_.info.paging_given = false;
    loader_.info.no_base_address = false;
    module_.entries[table::setup] = 0;
    module_.user_functions.clear();
    module_.user_routines = {};
    access_.clear_blocking();
    slots().restore_defaults();
    slots().build_command_pick_list();
    view().config_text(ConfigField::module, "Module = none");
    view().config_text(ConfigField::base, "Base = ");
    view().config_text(ConfigField::object_file, "Object File = " + object_file_);
    module_.chosen = false;
}

void Hcs08ProgrammerEngine::choose_module() {
    const std::string stem = "." + slots().stem() + "P";
    reset_module_choice();
    const bool automatic = automatic_choice_;
    automatic_choice_ = false;
    if (!automatic) {
        const std::string old = loader_.file_name;
        const bool remembered = remembered_algorithm_;
        remembered_algorithm_ = false;
        const auto chosen = answers().choose_file(FileKind::algorithm, "Specify Programming Algorithm to Use!",
                                                  "VNK Tolvan Algorithm (*" + upper_case(stem) + ") | *" +
                                                      upper_case(stem),
                                                  options_.algorithm_directory);
        if (chosen) loader_.file_name = *chosen;
        else if (remembered && file_exists(old)) loader_.file_name = old;
        else return;
    }
    const std::string name = loader_.file_name;
    if (!file_exists(name)) {
        line("");
        fail(exit_code::algorithm_missing, {stem + " file does not exist.\a"});
        return;
    }

    switch (loader_.load_algorithm_file()) {
    case AlgorithmLoadResult::loaded: break;
    case AlgorithmLoadResult::reset_only: return;
    case AlgorithmLoadResult::no_background:
        module_unchosen(true);
        fail(exit_code::no_background);
        return;
    case AlgorithmLoadResult::no_access:
        module_unchosen(true);
        fail(exit_code::no_processor_access);
        return;
    case AlgorithmLoadResult::unreadable:
        module_unchosen(false);
        fail(exit_code::algorithm_open, {"", "Error opening file: " + name});
        return;
    case AlgorithmLoadResult::invalid:
        module_unchosen(false);
        fail(exit_code::invalid_algorithm);
        return;
    case AlgorithmLoadResult::version_refused:
        module_unchosen(false);
        fail(exit_code::algorithm_load);
        return;
    }

    if (!read_algorithm_source()) {
        reset_module_choice();
        line("");
        fail(exit_code::algorithm_read, {"Error reading " + stem + " file : " + name + "\a"});
        return;
    }
    if (const auto at = loader_.verify_algorithm_routine()) {
        reset_module_choice();
        line("");
        fail(exit_code::algorithm_load, {"Error loading " + stem + " file : " + name + " at address " + hex8(*at) + "\a"});
        return;
    }
    const TextFileCrc crc = text_file_crc16(name);
    if (!crc.matches) {
        line("");
        line("WARNING - Selected " + stem + " file has been modified. CRC16 = $" + text::hex(crc.crc, 4) + "\a");
    }
    if (!read_module_table()) return;

    // The commands the module supports.
    using namespace command;
    auto& s = slots();
    const auto has = [&](int k) { return module_.entry(k) != 0; };
    const bool blank = has(table::byte_blank_check) || has(table::word_blank_check);
    s.set_active(BM, blank);
    s.set_active(BR, blank && !loader_.info.blank_module_only);
    s.set_active(EB, has(table::byte_erase));
    s.set_active(EW, has(table::word_erase));
    s.set_active(EM, has(table::module_erase));
    const bool program = has(table::byte_program) || has(table::word_program);
    s.set_active(PB, program);
    s.set_active(PW, has(table::word_program));
    s.set_active(PM, program);
    for (int n : {CM, VM, VR, UM, UR, SM, VC, SA, CS, PS, GO, PR}) s.set_active(n, true);
    s.set_active(PT, loader_.info.trims_declared);
    s.build_command_pick_list();
    module_.chosen = true;

    if (!run_setup_routine()) return;

    if (loader_.info.no_base_address) {
        module_.base = loader_.info.base_address_value;
    } else if (kept_base_) {
        module_.base = *kept_base_;
    } else {
        const auto base = answers().hex_value("Base Address?", 5);
        if (!base) {
            reset_module_choice();
            return;
        }
        module_.base = *base;
    }
    show_module_configuration();
    if (loader_.info.blocking_given)
        access_.set_blocking_mask(loader_.info.blocking_mask, loader_.info.blocking_low, loader_.info.blocking_high);
    else if (has(table::word_program))
        access_.set_blocking_mask(1, 0, 0xFFFFFFFF);
    view().security_caption(bdm_.target_is_secured());
}

bool Hcs08ProgrammerEngine::read_algorithm_source() {
    if (loader_.read_failed()) return false;
    view().algorithm_source(loader_.lines());
    int echoed = 0;
    for (const std::string& l : loader_.lines()) {
        const FixedColumns f(l);
        if (f.starts_with("USER=") && f.has(39, '/') && f.has(48, '/') && f.has(57, '/')) {
            if (module_.user_functions.size() >= static_cast<std::size_t>(kUserFunctionCount)) continue;
            UserFunction uf;
            uf.label = text::pad_right(f.field(6, 22), 22);
            const auto digits = f.hex(28, 1);
            const auto minimum = f.hex(40, 8);
            const auto maximum = f.hex(49, 8);
            uf.parameter_digits = digits ? static_cast<int>(*digits) : 0;
            uf.prompt = trim_trailing(f.field(29, 10));
            uf.minimum = minimum.value_or(0);
            uf.maximum = maximum.value_or(0);
            uf.comment = std::string(f.rest(58));
            const int n = command::first_user + static_cast<int>(module_.user_functions.size());
            slots().set_user_function(n, std::string(f.field(6, 2)), uf.label);
            slots().set_active(n, true);
            slots().set_listed(n, true);
            module_.user_functions.push_back(std::move(uf));
        } else if (echoed < 3) {
            state().process_messages();
            if (echoed == 0) end_line();
            line(l);
            ++echoed;
        }
    }
    if (loader_.info.trims_declared) {
        view().trim_button_visible(true);
        slots().set_listed(command::PT, true);
    }
    slots().set_listed(command::VC, true);
    slots().build_command_pick_list();
    line("");
    text("Loading programming algorithm ... ");
    if (!loader_.download_algorithm_routine()) {
        line("");
        line("Error reading ." + slots().stem() + "P file");
        return false;
    }
    return true;
}

bool Hcs08ProgrammerEngine::read_module_table() {
    const std::uint32_t t = loader_.info.base_address;
    const bool short_table = loader_.info.short_table;
    auto entry_at = [&](std::uint32_t offset) -> std::uint32_t {
        const auto a = static_cast<std::uint16_t>(t + offset);
        return short_table ? bdm_.bdm_read_word(a) : bdm_.bdm_read_long(a);
    };
    const std::uint32_t width = short_table ? 2 : 4;
    for (int k = 0; k < table::count; ++k) module_.entries[static_cast<std::size_t>(k)] = entry_at(width * static_cast<std::uint32_t>(k));
    for (std::size_t i = 0; i < module_.user_functions.size(); ++i)
        module_.user_routines[i] = entry_at(width * (table::count + static_cast<std::uint32_t>(i)));

    // A table that names code the file never loaded would run whatever RAM holds.
    std::vector<std::uint32_t> routines;
    for (int k : {table::byte_blank_check, table::word_blank_check, table::byte_erase, table::word_erase,
                  table::module_erase, table::byte_program, table::word_program, table::setup, table::pre_access,
                  table::post_access})
        routines.push_back(module_.entry(k));
    for (std::size_t i = 0; i < module_.user_functions.size(); ++i) routines.push_back(module_.user_routines[i]);
    for (std::uint32_t r : routines) {
        if (r == 0 || loader_.file_holds(r)) continue;
        reset_module_choice();
        line("");
        fail(exit_code::module_enable, {"The module table names a routine at $" + hex8(r) + " that the ." +
                                            slots().stem() + "P file does not hold.",
                                        "Error enabling module just selected.\a"});
        return false;
    }
    return true;
}

bool Hcs08ProgrammerEngine::run_setup_routine() {
    const std::uint32_t routine = module_.entry(table::setup);
    if (routine == 0) {
        text("Done.");
        return true;
    }
    const auto& info = loader_.info;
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
    bdm_.regs.h = static_cast<std::uint8_t>(info.algorithm_timing >> 8);
    bdm_.regs.x = static_cast<std::uint8_t>(info.algorithm_timing);
    bdm_.regs.a = static_cast<std::uint8_t>(info.algorithm_fcdiv);
    const bool back = access_.run_routine(pc, true, RoutineWait::until_key);
    if (!back || bdm_.target_hx_value() != 0 || poll_keyboard(state())) {
        reset_module_choice();
        line("");
        fail(exit_code::module_enable, {"Error enabling module just selected.\a"});
        return false;
    }
    text("Done.(FCDIV=$" + text::hex(bdm_.bdm_read_byte(kFcdivRegister), 2) + ")");
    module_.entries[table::setup] = 0;
    return true;
}

void Hcs08ProgrammerEngine::show_module_configuration() {
    const std::string& name = loader_.file_name;
    const std::string shown = name.size() > 32 ? "..." + name.substr(name.size() - 29) + " " : text::pad_right(name, 33);
    view().config_text(ConfigField::module, "Module = " + shown);
    view().config_text(ConfigField::serial_file, "Serial File = " + serial_file_);
    view().config_text(ConfigField::next_serial, "Next Serial = " + serial_.display_text());
    view().config_text(ConfigField::base, "Base = " + AlgorithmLoader::paged_address_text(module_.base));
}

void Hcs08ProgrammerEngine::run_user_function(int n) {
    const auto index = static_cast<std::size_t>(n - command::first_user);
    if (index >= module_.user_functions.size()) return;
    const UserFunction& uf = module_.user_functions[index];
    std::uint32_t value = 0;
    if (uf.parameter_digits > 0) {
        const auto v = answers().hex_value(uf.prompt, static_cast<std::size_t>(uf.parameter_digits));
        if (!v) return;
        value = *v;
    }
    if (value < uf.minimum || value > uf.maximum) {
        line("");
        fail(exit_code::user_value_range,
             {"User parameter is not in the range " + hex8(uf.minimum) + " to " + hex8(uf.maximum) + "."});
        return;
    }
    line("");
    text("Started.");
    busy_indicator().start();
    if (!uf.comment.empty() && uf.comment[0] == ':')
        view().comment_text(1, trim_trailing(std::string_view(uf.comment).substr(1)) + " " + std::to_string(value));
    const std::uint32_t pc = loader_.load_algorithm_routine(module_.user_routines[index], true);
    bdm_.bdm_write_word(static_cast<std::uint16_t>(module_.parameter_area()), static_cast<std::uint16_t>(module_.ram_buffer()));
    bdm_.bdm_write_word(static_cast<std::uint16_t>(module_.parameter_area() + 2), static_cast<std::uint16_t>(module_.start()));
    bdm_.regs.a = static_cast<std::uint8_t>(value >> 16);
    bdm_.regs.h = static_cast<std::uint8_t>(value >> 8);
    bdm_.regs.x = static_cast<std::uint8_t>(value);
    const bool back = access_.run_routine(pc, true, RoutineWait::until_key);
    busy_indicator().stop();
    if (!back || bdm_.target_hx_value() != 0 || poll_keyboard(state())) {
        fail(exit_code::user_routine, {"Error during .08P specified function."});
        return;
    }
    text("Done.");
}

} // namespace varnok::programmer::hcs08
