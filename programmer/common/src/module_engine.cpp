// The module engine's frame: the dispatch of its commands, the choice of an algorithm module
// (CM) with its algorithm-defined functions, and running those functions.
#include "programmer/common/module_engine.h"

#include "base/fixed_columns.h"
#include "base/kstring.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer {

namespace {
std::string hex8(std::uint32_t v) { return text::hex(v, 8); }
} // namespace

ModuleEngine::ModuleEngine(SessionState& state, FailurePolicy& policy, Answers& answers, ProgrammerView& view,
                           std::string stem, ObjectFileReader reader, EngineOptions options,
                           algorithm::AlgorithmSettings& settings, ModuleEngineStyle style)
    : CommandEngine(state, policy, answers, view, std::move(stem), style.slots), settings_(settings),
      style_(std::move(style)),
      options_(std::move(options)), access_(*this, module_, settings_, state, style_.access),
      memory_(*this, access_,
              [this](std::uint32_t chip) {
                  // This filter takes chip addresses, while the address ranges are object
                  // addresses, hence the conversion. Until a module is chosen, or when it has no
                  // ranges, it lets every address through. Each range test it makes overwrites
                  // access_.matched_range().
                  if (!module_.chosen || settings_.address_ranges.empty()) return true;
                  return access_.address_in_module(access_.object_address(chip));
              },
              style_.memory),
      image_(std::move(reader)), serial_(style_.serial_order) {
    slots().build_command_pick_list();
}

ModuleEngine::~ModuleEngine() = default;

void ModuleEngine::set_object_file(std::string name) {
    object_file_ = std::move(name);
    object_file_chosen_ = true;
}

void ModuleEngine::set_remembered_algorithm(std::string name) {
    algorithm_file().file_name = std::move(name);
    // choose_module falls back on this name once, when the file chooser is cancelled.
    remembered_algorithm_ = true;
}

// ---- dispatch ---------------------------------------------------------------------------------

void ModuleEngine::dispatch_command(int n) {
    using namespace command;
    // BM and EM work in chip addresses, from module_.start(); PM, VM and UM take object addresses,
    // from module_.base, with the last address included.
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
    case SA: view().show_algorithm_source(); break;
    case CS: choose_serial_file(); break;
    case PS: program_serial_number(); break;
    case GO: start_code_running(); break;
    case PR:
        if (const auto r = ask_range("Start Address?")) program_object_range(r->start, r->end);
        break;
    default:
        if (n >= first_user && n <= last_user) run_user_function(n);
        else family_command(n);
        break;
    }
}

bool ModuleEngine::ask_yes_no(std::string_view message) {
    line("");
    std::string question;
    // Bells go to the log at once and are left out of the question, which gets its question mark
    // here.
    for (char c : message) {
        if (c == '\a') text("\a");
        else question += c;
    }
    return answers().yes_no(question + "?");
}

// ---- module choice -------------------------------------------------------------------------------

void ModuleEngine::module_unchosen(bool target_failed) {
    module_.chosen = false;
    if (target_failed) {
        // Without a target that answers, only a reset is the way on.
        slots().set_active(command::CM, false);
        slots().set_active(command::SS, false);
        set_current_command(command::RE);
    }
    // Built last, from the slot states set above.
    slots().build_command_pick_list();
}

void ModuleEngine::finish_reset(bool reset_only, bool no_background) {
    // Not a failure: after a plain reset CM becomes the current command.
    if (reset_only) {
        set_current_command(command::CM);
        return;
    }
    module_unchosen(true);
    fail(no_background ? exit_code::no_background : exit_code::no_processor_access);
}

bool ModuleEngine::answer_erase_secured_device() {
    // An unattended run erases without asking, but declines to load in answer_load_anyway below.
    return unattended() || answers().yes_no("Device is secure. Erase?");
}

bool ModuleEngine::answer_load_anyway(std::string_view question) {
    return !unattended() && answers().yes_no(question);
}

// Takes back what the last module choice set: its user functions, blocking and slot states. The
// object file, the algorithm file name and module_.base are left as they are; the table entries
// other than setup stay until read_module_table fills them again.
void ModuleEngine::reset_module_choice() {
    settings_.paging_given = false;
    settings_.no_base_address = false;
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

void ModuleEngine::choose_module_again() {
    // Straight into the module choice, under this command: the same file and base.
    automatic_choice_ = true;
    kept_base_ = module_.base;
    choose_module();
    // choose_module takes and clears automatic_choice_ itself; kept_base_ is cleared here, so that
    // a later CM asks for the base again.
    kept_base_.reset();
}

// Runs in a fixed order: clear the old choice, settle the file, read and download it, read the
// module table, switch on the commands it supports, run setup, settle the base address and set
// blocking. A return before module_.chosen is set leaves no module chosen.
void ModuleEngine::choose_module() {
    const std::string stem = "." + slots().stem() + "P";
    algorithm::AlgorithmFile& file = algorithm_file();
    reset_module_choice();
    // Taken and cleared before the first return, so a failed automatic choice does not make the
    // next CM skip its question.
    const bool automatic = automatic_choice_;
    automatic_choice_ = false;
    if (!automatic) {
        const std::string old = file.file_name;
        const bool remembered = remembered_algorithm_;
        remembered_algorithm_ = false;
        const auto chosen = answers().choose_file(FileKind::algorithm, "Specify Programming Algorithm to Use!",
                                                  "VNK Tolvan Algorithm (*" + upper_case(stem) + ") | *" +
                                                      upper_case(stem),
                                                  options_.algorithm_directory);
        // A cancelled chooser ends the command with no module, unless a remembered file is still
        // there.
        if (chosen) file.file_name = *chosen;
        else if (remembered && file_exists(old)) file.file_name = old;
        else return;
    }
    // A bare name that is not in the working folder is looked for in the algorithm folder
    // (where the chooser opens: the shipped algorithm files unless the user went elsewhere),
    // so a command file can say "CM FLAT60K.S8P 1080" wherever it runs.
    if (!file_exists(file.file_name) && just_path_name(file.file_name).empty() &&
        !options_.algorithm_directory.empty()) {
        const std::string beside = add_backslash(options_.algorithm_directory) + file.file_name;
        if (file_exists(beside))
            if (const auto found = resolve_path(beside)) file.file_name = found->string();
    }
    const std::string name = file.file_name;
    if (!file_exists(name)) {
        line("");
        fail(exit_code::algorithm_missing, {stem + " file does not exist.\a"});
        return;
    }
    if (!read_algorithm()) return;
    if (!read_algorithm_source()) {
        // The file's user functions may already be in the slots by now, so they are taken out
        // again.
        reset_module_choice();
        line("");
        fail(exit_code::algorithm_read, {"Error reading " + stem + " file : " + name + "\a"});
        return;
    }
    if (const auto at = file.verify_algorithm_routine()) {
        reset_module_choice();
        line("");
        fail(exit_code::algorithm_load, {"Error loading " + stem + " file : " + name + " at address " + hex8(*at) + "\a"});
        return;
    }
    const TextFileCrc crc = text_file_crc16(name);
    // A wrong checksum only warns; the choice goes on with the modified file.
    if (!crc.matches) {
        line("");
        line("WARNING - Selected " + stem + " file has been modified. CRC16 = $" + text::hex(crc.crc, 4) + "\a");
    }
    // The slot states below depend on the table entries, so the table has to be in first.
    if (!read_module_table() || !module_table_read()) return;

    // The commands the module supports.
    using namespace command;
    auto& s = slots();
    const auto has = [&](int k) { return module_.entry(k) != 0; };
    const bool blank = has(table::byte_blank_check) || has(table::word_blank_check);
    const bool individual = !settings_.no_individual_writes;
    s.set_active(BM, blank);
    s.set_active(BR, blank && !settings_.blank_module_only);
    s.set_active(EB, has(table::byte_erase));
    s.set_active(EW, has(table::word_erase));
    s.set_active(EM, has(table::module_erase));
    const bool program = has(table::byte_program) || has(table::word_program);
    // A word routine is enough for PB: with mask 1, set below when the file gives no blocking, the
    // other byte of the pair is read from the chip.
    s.set_active(PB, program && individual);
    s.set_active(PW, has(table::word_program) && individual);
    s.set_active(PM, program);
    for (int n : {CM, VM, VR, UM, UR, SM, VC, SA, CS, PS, GO, PR}) s.set_active(n, true);
    // Comes after the general rules so that its changes hold, and before the list is built from
    // the slots.
    adjust_active_commands();
    s.build_command_pick_list();
    module_.chosen = true;

    if (!run_setup_routine()) return;

    // A base fixed by the algorithm goes before the kept one, and only with neither is the user
    // asked. Cancelling the question undoes the whole choice.
    if (settings_.no_base_address) {
        module_.base = settings_.base_address_value;
    } else if (kept_base_) {
        module_.base = *kept_base_;
    } else {
        const auto base = answers().hex_value("Base Address?", style_.address_digits);
        if (!base) {
            reset_module_choice();
            return;
        }
        module_.base = *base;
    }
    show_module_configuration();
    // The file's own blocking wins. Otherwise a word routine gets mask 1 over the whole address
    // space, which makes blocks start and end on even chip addresses.
    if (settings_.blocking_given)
        access_.set_blocking_mask(settings_.blocking_mask, settings_.blocking_low, settings_.blocking_high);
    else if (has(table::word_program))
        access_.set_blocking_mask(1, 0, 0xFFFFFFFF);
    module_chosen();
}

// Splits the lines in two: well-formed USER= lines become user functions, and of the others the
// first three are echoed. The download to the target follows, after the lines have been read.
bool ModuleEngine::read_algorithm_source() {
    algorithm::AlgorithmFile& file = algorithm_file();
    if (file.read_failed()) return false;
    view().algorithm_source(file.lines());
    int echoed = 0;
    for (const std::string& l : file.lines()) {
        const FixedColumns f(l);
        // Columns count from 1: label 6 to 27, digit count 28, prompt 29 to 38, minimum 40 to 47,
        // maximum 49 to 56, comment from 58. A USER= line without the three slashes is treated as
        // ordinary text.
        if (f.starts_with("USER=") && f.has(39, '/') && f.has(48, '/') && f.has(57, '/')) {
            // Functions beyond the fixed number of slots are dropped without a message.
            if (module_.user_functions.size() >= static_cast<std::size_t>(kUserFunctionCount)) continue;
            UserFunction uf;
            uf.label = text::pad_right(f.field(6, 22), 22);
            const auto digits = f.hex(28, 1);
            const auto minimum = f.hex(40, 8);
            const auto maximum = f.hex(49, 8);
            // A digit count that is not hex becomes 0, and run_user_function then asks nothing and
            // uses 0.
            uf.parameter_digits = digits ? static_cast<int>(*digits) : 0;
            uf.prompt = trim_blanks(f.field(29, 10));
            uf.minimum = minimum.value_or(0);
            uf.maximum = maximum.value_or(0);
            uf.comment = std::string(f.rest(58));
            // The number is first_user plus the function's index, which run_user_function works
            // back from it, so the push must come after this line.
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
    slots().set_listed(command::VC, true);
    slots().build_command_pick_list();
    line("");
    text("Loading programming algorithm ... ");
    if (!download_algorithm()) {
        line("");
        line("Error reading ." + slots().stem() + "P file");
        return false;
    }
    return true;
}

bool ModuleEngine::read_module_table() {
    const std::uint32_t t = settings_.algorithm_start;
    const bool short_table = settings_.short_table;
    // Entry 3 of a table at $100 is at $106 with 2-byte entries and at $10C with 4-byte ones.
    const std::uint32_t width = short_table ? 2 : 4;
    // FORCE_TABLE_ADDR= gives the entries itself: its index counts from 1.
    auto entry = [&](std::size_t index) -> std::uint32_t {
        // Entries the forced list does not reach read as 0, which stands for a routine the module
        // lacks.
        if (settings_.table_forced) return index + 1 < settings_.forced_table.size() ? settings_.forced_table[index + 1] : 0;
        const std::uint32_t at = t + width * static_cast<std::uint32_t>(index);
        return short_table ? target_read_word(at) : target_read_long(at);
    };
    for (int k = 0; k < table::count; ++k) module_.entries[static_cast<std::size_t>(k)] = entry(static_cast<std::size_t>(k));
    // The user routines follow the fixed entries in the order of the USER= lines, so
    // read_algorithm_source has to run first.
    for (std::size_t i = 0; i < module_.user_functions.size(); ++i) module_.user_routines[i] = entry(table::count + i);

    // A table that names code the file never loaded would run whatever RAM holds.
    std::vector<std::uint32_t> routines;
    for (int k : {table::byte_blank_check, table::word_blank_check, table::byte_erase, table::word_erase,
                  table::module_erase, table::byte_program, table::word_program, table::setup, table::pre_access,
                  table::post_access})
        routines.push_back(module_.entry(k));
    for (std::size_t i = 0; i < module_.user_functions.size(); ++i) routines.push_back(module_.user_routines[i]);
    for (std::uint32_t r : routines) {
        // A 0 entry means the module lacks that routine and is no error.
        if (r == 0 || algorithm_file().file_holds(r)) continue;
        reset_module_choice();
        line("");
        fail(exit_code::module_enable, {"The module table names a routine at $" + hex8(r) + " that the ." +
                                            slots().stem() + "P file does not hold.",
                                        "Error enabling module just selected.\a"});
        return false;
    }
    return true;
}

void ModuleEngine::show_module_configuration() {
    const std::string& name = algorithm_file().file_name;
    const std::size_t width = style_.module_name_width;
    // With a width of 20, a name over 19 characters keeps its last 16: 3 dots, 16 characters and a
    // blank fill the 20 columns.
    const std::string shown =
        name.size() > width - 1 ? "..." + name.substr(name.size() - (width - 4)) + " " : text::pad_right(name, width);
    view().config_text(ConfigField::module, "Module = " + shown);
    view().config_text(ConfigField::serial_file, "Serial File = " + serial_file_);
    view().config_text(ConfigField::next_serial, ("Next Serial = " + serial_.display_text()).substr(0, 30));
    view().config_text(ConfigField::base, "Base = " + hex_address(module_.base));
}

void ModuleEngine::run_user_function(int n) {
    const auto index = static_cast<std::size_t>(n - command::first_user);
    if (index >= module_.user_functions.size()) return;
    const UserFunction& uf = module_.user_functions[index];
    std::uint32_t value = 0;
    if (uf.parameter_digits > 0) {
        const auto v = answers().hex_value(uf.prompt, static_cast<std::size_t>(uf.parameter_digits));
        if (!v) return;
        value = *v;
    }
    // Also tested when nothing was asked: a function without a parameter runs with 0, so its
    // minimum has to be 0.
    if (value < uf.minimum || value > uf.maximum) {
        line("");
        fail(exit_code::user_value_range,
             {"User parameter is not in the range " + hex8(uf.minimum) + " to " + hex8(uf.maximum) + "."});
        return;
    }
    line("");
    text("Started.");
    busy_indicator().start();
    // A comment such as ":Speed" with the value $10 is shown as "Speed 16": the colon is dropped
    // and the value is in decimal.
    if (!uf.comment.empty() && uf.comment[0] == ':')
        view().comment_text(1, trim_trailing(std::string_view(uf.comment).substr(1)) + " " + std::to_string(value));
    const std::uint32_t pc = load_routine(module_.user_routines[index], true);
    const bool ok = run_user_routine(pc, value);
    busy_indicator().stop();
    // A key press counts as a failure even if the routine came back well.
    if (!ok || poll_keyboard(state())) {
        fail(exit_code::user_routine, {style_.user_function_error});
        return;
    }
    text("Done.");
}

} // namespace varnok::programmer
