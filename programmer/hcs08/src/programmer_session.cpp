#include "programmer/hcs08/programmer_session.h"

#include "base/kstring.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "session/settings/ini_access.h"

namespace varnok::programmer::hcs08 {

void set_programmer_folders(SessionState& state, const std::filesystem::path& config_dir,
                            const std::filesystem::path& data_dir) {
    std::error_code ec;
    if (!config_dir.empty()) std::filesystem::create_directories(config_dir, ec);
    state.working_directory = std::filesystem::current_path(ec).string();
    state.set_program_directory(config_dir.string());
    state.data_directory = data_dir.string();
}

namespace {

CableStackOptions stack_options(SessionState& state, const ProgrammerSetup& setup) {
    CableStackOptions o;
    o.clock = setup.clock ? setup.clock : &state.clock();
    o.devices = setup.devices;
    o.config_dir = setup.config_dir;
    o.status = [&state](std::string_view line) { state.write_status_line(line); };
    return o;
}

debuginfo::DebugInformationSetup debug_setup(const ProgrammerSetup& setup) {
    debuginfo::DebugInformationSetup s;
    s.registers = debuginfo::make_hcs08_register_map();
    s.loader.ieee695_ini = setup.ieee695_ini;
    return s;
}

[[noreturn]] void end_run(SessionState& state, int code, std::string_view line) {
    state.end_status_text();
    state.write_status_line(line);
    throw ScriptFinished(code);
}

} // namespace

ProgrammerSession::ProgrammerSession(SessionState& state, ProgrammerSetup setup)
    : state_(state), setup_(std::move(setup)), cables_(stack_options(state_, setup_)), opener_(bdm_, cables_),
      dialog_(setup_.make_dialog ? setup_.make_dialog(cables_) : nullptr), transfer_policy_(make_transfer_policy()),
      bdm_(state_, *transfer_policy_), probe_(bdm_, [this] { return cables_.link_for_open_port(); }),
      failures_(make_failure_policy()), line_answers_(*failures_),
      objects_(state_, debug_setup(setup_)),
      engine_(std::make_unique<Hcs08ProgrammerEngine>(
          state_, bdm_, *failures_,
          setup_.build == ProgrammerBuild::script || !setup_.answers ? static_cast<Answers&>(line_answers_)
                                                                     : *setup_.answers,
          setup_.view ? *setup_.view : null_view_, objects_.reader())),
      script_(*engine_, line_answers_),
      prepass_(state_, script_keyword_table(), [this](int number, std::optional<std::int32_t> value) {
          apply_script_keyword(cables_.settings(), number, value,
                               [this](std::string_view line) { state_.write_status_line(line); });
      }) {
    if (dialog_) {
        // The dialog shows what the cable on the open port reports.
        dialog_->set_probe(&probe_);
        if (setup_.build == ProgrammerBuild::windowed) engine_->set_reconnect(dialog_.get(), &opener_);
    }
}

ProgrammerSession::~ProgrammerSession() {
    try {
        shutdown();
    } catch (...) {
        // The link may be gone at the end; nothing more can be done about it then.
    }
}

std::unique_ptr<bdm::TransferFailurePolicy> ProgrammerSession::make_transfer_policy() {
    if (setup_.build == ProgrammerBuild::windowed && dialog_)
        return std::make_unique<bdm::ReconnectPolicy>(state_, *dialog_, opener_);
    return std::make_unique<bdm::ExitCodePolicy>(exit_code::transfer_failed);
}

std::unique_ptr<FailurePolicy> ProgrammerSession::make_failure_policy() {
    if (setup_.build == ProgrammerBuild::script) return std::make_unique<ScriptFailurePolicy>(state_);
    return std::make_unique<WindowedFailurePolicy>(state_);
}

void ProgrammerSession::apply_arguments() {
    const ProgrammerArguments& a = arguments_;
    ConnectionSettings& s = cables_.settings();
    apply_arguments_to_settings(a, s, cables_.ports());
    EngineOptions& o = engine_->options();
    if (a.frequency) o.bus_frequency = *a.frequency;
    o.skip_range_check = a.skip_range_check;
    o.nosort = a.nosort;
    for (int n : a.activate_commands) engine_->slots().set_default_listed(n, true);
    bdm_.security.ncl08_mode = a.ncl08;
    if (a.ncl08_sync) bdm_.identity.ncl08_sync_value = *a.ncl08_sync;
    if (a.io_delay_cnt) bdm_.clock.IO_DELAY_CNT = static_cast<std::uint16_t>(s.io_delay_cnt);
    bdm_.RESET_DELAY = static_cast<std::uint16_t>(std::clamp(s.reset_delay, 0, 0xFFFF));
    bdm_.power = bdm::power_settings(s);
}

bool ProgrammerSession::open_chosen_port(PortNumber port) {
    CableLink link;
    if (!opener_.open_port_number(port, link)) return false;
    bdm_.set_link(link);
    return true;
}

void ProgrammerSession::script_startup(const std::vector<std::string>& arguments) {
    cables_.ports().set_network_scan(scan_network(arguments));
    cables_.scan_and_load(setup_.desktop_file);
    // The script build never carries an I/O delay over from the desktop.
    cables_.settings().io_delay_set = 0;
    // A bare algorithm name in a command file means a shipped algorithm file.
    engine_->options().algorithm_directory = state_.data_directory;

    ProgrammerArguments& a = arguments_;
    a = {};
    const auto error = parse_programmer_arguments(arguments, ProgrammerBuild::script, a,
                                                  [this](const std::string& name) { prepass_.preprocess_script(name); });
    if (error) end_run(state_, error->code, error->status_line);
    std::string script = a.script.value_or(std::string());
    if (script.empty()) {
        std::string name(kDefaultScript);
        if (!locate_file(state_, name)) {
            state_.write_status_line("");
            end_run(state_, 40, "Configuration file not specified and file tolvan.cfg does not exist.");
        }
        prepass_.preprocess_script(name);
        script = name;
    }
    if (!script_.open(script)) end_run(state_, 43, "Error - Invalid command line parameter.");

    std::optional<PortChoice> choice;
    if (const auto port_error = resolve_port_arguments(a, cables_.ports(), choice))
        end_run(state_, port_error->code, port_error->status_line);
    if (choice) a.port = choice->port;
    apply_arguments();

    bool open = false;
    try {
        open = open_chosen_port(cables_.settings().port);
        // A target that does not answer shows when the first command needs it.
        if (open) bdm_.init_interface_after_open();
    } catch (const bdm::TransferFailed& e) {
        end_run(state_, e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, e.what());
    }
    if (!open) end_run(state_, 32, "Error - Port is not available.");
    engine_->reset_module_choice();
}

std::optional<CommandLineError> ProgrammerSession::windowed_startup(const std::vector<std::string>& arguments) {
    cables_.ports().set_network_scan(scan_network(arguments));
    cables_.scan_and_load(setup_.desktop_file);
    read_desktop_settings();

    ProgrammerArguments& a = arguments_;
    a = {};
    if (auto error = parse_programmer_arguments(arguments, ProgrammerBuild::windowed, a)) return error;
    std::optional<PortChoice> choice;
    if (auto error = resolve_port_arguments(a, cables_.ports(), choice)) return error;
    if (choice) a.port = choice->port;
    apply_arguments();

    ConnectionSettings& s = cables_.settings();
    int port = s.port;
    // Until a port opens: the dialog (when it is to be shown first), then the port it chose.
    for (;;) {
        if (dialog_ && s.show_dialog) {
            const ModalResult r = dialog_->run(port);
            if (r != ModalResult::connect && r != ModalResult::hotsync) abort_application(state_);
        }
        if (open_chosen_port(static_cast<PortNumber>(port))) break;
        state_.write_status_line("Unable to open specified port.");
        if (!dialog_) break;
        s.show_dialog = true;
    }
    if (cables_.ports().port_open()) {
        if (dialog_) bdm_.connect_target(*dialog_, opener_);
        else bdm_.init_interface_after_open();
    }
    if (!cables_.ports().port_open()) {
        state_.end_status_text();
        state_.write_status_line("Error - Port is not available.");
        return CommandLineError{32, "Error - Port is not available.", "Error - Port is not available($0000)."};
    }
    engine_->slots().build_command_pick_list();
    engine_->reset_module_choice();
    return std::nullopt;
}

void ProgrammerSession::read_desktop_settings() {
    IniAccess ini(state_);
    const std::string file = setup_.desktop_file.string();
    const std::string directory =
        trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "PRGFILEPATH", state_.data_directory));
    engine_->options().algorithm_directory = directory;
    const std::string algorithm = trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "PRGFILENAME", ""));
    if (!algorithm.empty() && file_exists(algorithm)) engine_->set_remembered_algorithm(algorithm);
    const std::string object = trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "S19FILENAME", ""));
    if (!object.empty() && file_exists(object)) engine_->set_object_file(object);
    const std::string serial = trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "SERIALFILENAME", ""));
    if (!serial.empty() && file_exists(serial)) engine_->restore_serial_file(serial);
    engine_->options().default_directory =
        trim_blanks(ini.ini_read_string(file, "SETTINGS", "DEFAULT_SOURCE_PATH", state_.working_directory));
}

void ProgrammerSession::write_desktop_settings() {
    IniAccess ini(state_);
    const std::string file = setup_.desktop_file.string();
    ini.ini_write_string(file, "SAVESETTINGS", "S19FILENAME", engine_->object_file_chosen() ? engine_->object_file() : "");
    ini.ini_write_string(file, "SAVESETTINGS", "PRGFILENAME",
                         engine_->module().chosen ? engine_->loader().file_name : "");
    ini.ini_write_string(file, "SAVESETTINGS", "PRGFILEPATH", engine_->options().algorithm_directory);
    ini.ini_write_string(file, "SAVESETTINGS", "SERIALFILENAME", engine_->serial_file());
}

void ProgrammerSession::shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    if (cables_.ports().port_open() && bdm_.link_state.link_good_count != 0) {
        try {
            bdm_.target_power_off_at_exit();
        } catch (const CommandException&) {
            // The link went away; the supply cannot be switched any more.
        }
    }
    if (setup_.build == ProgrammerBuild::windowed) {
        cables_.save(setup_.desktop_file);
        write_desktop_settings();
    }
    bdm_.release_link();
    cables_.close_port();
}

} // namespace varnok::programmer::hcs08
