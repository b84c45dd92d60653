#include "programmer/common/program_session.h"

#include "base/kstring.h"
#include "programmer/common/failure_policy.h"
#include "session/settings/ini_access.h"

namespace varnok::programmer {

void set_programmer_folders(SessionState& state, const std::filesystem::path& config_dir,
                            const std::filesystem::path& data_dir) {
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
    o.status = [&state](std::string_view line) { state.write_status_line(line); };
    return o;
}

void end_script_run(SessionState& state, int code, std::string_view line) {
    state.end_status_text();
    state.write_status_line(line);
    throw ScriptFinished(code);
}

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
