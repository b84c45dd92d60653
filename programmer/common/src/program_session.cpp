/*
 * Brings up a programmer run, from a script or in a window, and carries the chosen files from one
 * run to the next. Both startups scan the ports and load the cable settings, parse the arguments,
 * settle the port, apply the arguments and only then open the port. Later steps rely on that
 * order, since arguments are laid over loaded settings. A script startup reports failure by
 * throwing through end_script_run, while the windowed one returns a CommandLineError for its
 * caller to handle.
 */
#include "programmer/common/program_session.h"

#include "base/kstring.h"
#include "programmer/common/failure_policy.h"
#include "shell/ini_access.h"

namespace varnok::programmer {

void set_programmer_folders(SessionState& state, const std::filesystem::path& config_dir,
                            const std::filesystem::path& data_dir) {
    // Errors land in ec instead of being thrown: a folder that can't be created is passed over,
    // and if the current path can't be read, working_directory becomes empty.
    std::error_code ec;
    if (!config_dir.empty()) std::filesystem::create_directories(config_dir, ec);
    state.working_directory = std::filesystem::current_path(ec).string();
    state.set_program_directory(config_dir.string());
    state.data_directory = data_dir.string();
}

CableStackOptions programmer_stack_options(SessionState& state, const ProgrammerSetup& setup) {
    CableStackOptions o;
    o.clock = setup.clock ? setup.clock : &state.clock();
    o.devices = setup.devices;
    o.config_dir = setup.config_dir;
    // The callback holds a reference to state, so state must outlive every copy of these options.
    o.status = [&state](std::string_view line) { state.write_status_line(line); };
    return o;
}

// Never returns. The exception carries the exit code; startup runs outside the try block of
// ScriptEngine::run_script, so the caller of run_script_startup has to catch it.
void end_script_run(SessionState& state, int code, std::string_view line) {
    state.end_status_text();
    state.write_status_line(line);
    throw ScriptFinished(code);
}

void run_script_startup(const StartupFlow& f, const std::vector<std::string>& arguments) {
    SessionState& state = f.state;
    // The network choice is picked out of the arguments ahead of the full parse, because the port
    // scan comes first and needs it.
    f.cables.ports().set_network_scan(scan_network(arguments));
    f.cables.scan_and_load(f.setup.desktop_file);
    if (f.after_load) f.after_load();
    // A bare algorithm name in a command file means a shipped algorithm file.
    f.engine.options().algorithm_directory = state.data_directory;

    ProgrammerArguments& a = f.arguments;
    // Clears the caller's arguments, so nothing from an earlier parse survives.
    a = {};
    const auto error = parse_programmer_arguments(
        arguments, ProgrammerBuild::script, a, [&f](const std::string& name) { f.prepass->preprocess_script(name); },
        f.keys);
    if (error) end_script_run(state, error->code, error->status_line);
    std::string script = a.script.value_or(std::string());
    if (script.empty()) {
        std::string name(kDefaultScript);
        if (!locate_file(state, name)) {
            state.write_status_line("");
            end_script_run(state, 40, "Configuration file not specified and file tolvan.cfg does not exist.");
        }
        f.prepass->preprocess_script(name);
        // Must be the same string that was given to preprocess_script, because take_text compares
        // names exactly.
        script = name;
    }
    // Uses the text the pre-pass already read; the file is opened here only when the pre-pass
    // holds no text under this name.
    if (auto text = f.prepass->take_text(script)) f.script->set_text(std::move(*text));
    else if (!f.script->open(script)) end_script_run(state, 43, "Error - Invalid command line parameter.");

    std::optional<PortChoice> choice;
    if (const auto port_error = resolve_port_arguments(a, f.cables.ports(), choice))
        end_script_run(state, port_error->code, port_error->status_line);
    // Has to come before apply_arguments, so that the resolved port is in place when the arguments
    // are applied.
    if (choice) a.port = choice->port;
    f.apply_arguments();

    if (!f.script_open_port(f.cables.settings().port)) end_script_run(state, 32, "Error - Port is not available.");
    f.engine.reset_module_choice();
}

std::optional<CommandLineError> run_windowed_startup(const StartupFlow& f, const std::vector<std::string>& arguments) {
    SessionState& state = f.state;
    f.cables.ports().set_network_scan(scan_network(arguments));
    f.cables.scan_and_load(f.setup.desktop_file);
    // Remembered files are restored before the arguments are parsed and applied, so the command
    // line has the later say.
    read_remembered_files(state, f.engine, f.setup.desktop_file);
    if (f.after_load) f.after_load();

    ProgrammerArguments& a = f.arguments;
    a = {};
    if (auto error = parse_programmer_arguments(arguments, ProgrammerBuild::windowed, a, {}, f.keys)) return error;
    std::optional<PortChoice> choice;
    if (auto error = resolve_port_arguments(a, f.cables.ports(), choice)) return error;
    if (choice) a.port = choice->port;
    f.apply_arguments();

    ConnectionSettings& s = f.cables.settings();
    int port = s.port;
    // Until a port opens: the dialog (when it is to be shown first), then the port it chose.
    for (;;) {
        if (f.dialog && s.show_dialog) {
            const ModalResult r = f.dialog->run(port);
            // Any dialog result other than connect or hotsync ends the application instead of
            // trying the port.
            if (r != ModalResult::connect && r != ModalResult::hotsync) abort_application(state);
        }
        if (f.open_port(port)) break;
        state.write_status_line("Unable to open specified port.");
        if (!f.dialog) break;
        // Forces the dialog on the next pass even if the settings had it turned off; otherwise the
        // loop would retry the same port forever. Without a dialog the loop ends after one failed
        // try, and the check below returns error 32.
        s.show_dialog = true;
    }
    if (f.cables.ports().port_open()) f.connect_target();
    // Asked again after connect_target, so a port that closed while connecting gives the same
    // error as one that never opened.
    if (!f.cables.ports().port_open()) {
        state.end_status_text();
        state.write_status_line("Error - Port is not available.");
        return CommandLineError{32, "Error - Port is not available.", "Error - Port is not available($0000)."};
    }
    f.engine.slots().build_command_pick_list();
    f.engine.reset_module_choice();
    return std::nullopt;
}

// A remembered file is restored only if its entry is not blank and the file still exists;
// otherwise the engine keeps what it had. The two directories are set without such a check,
// falling back to data_directory and working_directory when the INI has no entry.
void read_remembered_files(SessionState& state, ModuleEngine& engine, const std::filesystem::path& desktop_file) {
    IniAccess ini(state);
    const std::string file = desktop_file.string();
    const std::string directory =
        trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "PRGFILEPATH", state.data_directory));
    engine.options().algorithm_directory = directory;
    const std::string algorithm = trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "PRGFILENAME", ""));
    if (!algorithm.empty() && file_exists(algorithm)) engine.set_remembered_algorithm(algorithm);
    const std::string object = trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "S19FILENAME", ""));
    if (!object.empty() && file_exists(object)) engine.set_object_file(object);
    const std::string serial = trim_blanks(ini.ini_read_string(file, "SAVESETTINGS", "SERIALFILENAME", ""));
    if (!serial.empty() && file_exists(serial)) engine.restore_serial_file(serial);
    engine.options().default_directory =
        trim_blanks(ini.ini_read_string(file, "SETTINGS", "DEFAULT_SOURCE_PATH", state.working_directory));
}

// Writes an empty string for a file that is not chosen, which overwrites the old entry;
// read_remembered_files then skips it. The section and key names must match the ones read there.
void write_remembered_files(SessionState& state, ModuleEngine& engine, const std::filesystem::path& desktop_file,
                            const std::string& algorithm_file) {
    IniAccess ini(state);
    const std::string file = desktop_file.string();
    ini.ini_write_string(file, "SAVESETTINGS", "S19FILENAME", engine.object_file_chosen() ? engine.object_file() : "");
    ini.ini_write_string(file, "SAVESETTINGS", "PRGFILENAME", engine.module().chosen ? algorithm_file : "");
    ini.ini_write_string(file, "SAVESETTINGS", "PRGFILEPATH", engine.options().algorithm_directory);
    ini.ini_write_string(file, "SAVESETTINGS", "SERIALFILENAME", engine.serial_file());
}

} // namespace varnok::programmer
