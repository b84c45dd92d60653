/*
 * Runs the load dialog and then the load it describes, either straight into the target with Hload
 * or through an external flash programmer. cmd_load_dialog fills the controls from the desktop
 * file, shows the view and calls load() if the view reports acceptance. While the view is open it
 * works on the shared controls through the browse methods and ok(), and load() relies on the file
 * check that ok() left behind. For flash, load() writes a script, lends port and target to the
 * programmer, takes them back and issues further command lines.
 */
#include "session/hcs08/load_dialog.h"

#include <fstream>
#include <system_error>

#include "base/kstring.h"
#include "session/command/command_loop.h"
#include "session/command/external_program.h"
#include "shell/ini_access.h"

namespace varnok::hcs08 {

namespace {

constexpr std::string_view kAlgorithmFilter = "VNK Tolvan Algorithm (*.S8P) | *.S8P";

}  // namespace

// This form works over a target supplied by the caller, which must outlive the dialog. The
// constructor taking a Hcs08CommandSet makes and owns its adapter instead.
Hcs08LoadDialog::Hcs08LoadDialog(LoadDialogTarget& target, LoadDialogHost& host, LoadDialogView& view,
                                 const LoadDialogFamily& family)
    : target_(target), family_(family), host_(host), view_(view) {}

Hcs08LoadDialog::~Hcs08LoadDialog() = default;

void Hcs08LoadDialog::line(std::string_view text) { target_.loop().status().write_status_line(text); }

// The dialog runs as a command itself: the lines it issues run inside it.
void Hcs08LoadDialog::run_line(std::string_view text) { target_.loop().execute_nested_command_line(text); }

// Has to follow each change of to_flash, because the enabled state is a stored copy and not worked
// out on demand.
void Hcs08LoadDialog::update_load_dialog_controls() { controls_.flash_controls_enabled = controls_.to_flash; }

void Hcs08LoadDialog::cmd_load_dialog() {
    SessionState& state = target_.loop().state();
    IniAccess ini(state);
    const std::string& desk = state.desktop_file_name;
    prepared_ = true;
    std::error_code ec;
    // With the error code overload, a path that cannot be examined counts as no programmer instead
    // of throwing.
    controls_.flash_available = std::filesystem::is_regular_file(host_.programmer_path(), ec);
    if (controls_.flash_available) {
        // RAM wins when the stored keys disagree: with BINTORAM and BINTOFLASH both true, to_flash
        // becomes true && !true, which is false. With neither key stored, the defaults are
        // opposites and the present choice stays.
        const bool to_ram = ini.ini_read_bool(desk, family_.section, "BINTORAM", !controls_.to_flash);
        controls_.to_flash = ini.ini_read_bool(desk, family_.section, "BINTOFLASH", controls_.to_flash) && !to_ram;
        controls_.keep_programmer_open =
            ini.ini_read_bool(desk, family_.section, "KEEPCTOLVANOPEN", controls_.keep_programmer_open);
        controls_.algorithm = ini.ini_read_string(desk, family_.section, "ALGORITHM", std::string(family_.default_algorithm));
    } else {
        // A programmer that is not there cannot be chosen, whatever was stored.
        controls_.to_flash = false;
    }
    controls_.flash_note = std::string(family_.no_flash_note);
    if (!controls_.flash_note.empty()) line(controls_.flash_note);
    controls_.file1 = ini.ini_read_string(desk, family_.section, "FILE1", controls_.file1);
    controls_.gotil_main = ini.ini_read_bool(desk, family_.section, "GOTILMAIN", controls_.gotil_main);
    update_load_dialog_controls();
    // A refused dialog loads nothing and stores nothing, but the controls keep their values as
    // defaults for the next opening.
    if (!view_.show_modal(*this)) return;
    load();
}

// False leaves the earlier name in place. Whether the chosen file exists is not settled here but
// in ok().
bool Hcs08LoadDialog::browse_file1() {
    SessionState& state = target_.loop().state();
    std::string name;
    if (!target_.loop().file_chooser().resolve_default_file(name, "Specify Object/Debug File to Load", host_.object_file_filter(),
                                                            0, state.working_directory, true))
        return false;
    controls_.file1 = name;
    return true;
}

bool Hcs08LoadDialog::browse_algorithm() {
    SessionState& state = target_.loop().state();
    std::string name;
    if (!target_.loop().file_chooser().resolve_default_file(name, "Specify Programming Algorithm to Use!",
                                                            kAlgorithmFilter, 0, state.working_directory, true))
        return false;
    // The programmer needs the base address after the file: a new file keeps the old one's.
    const std::string old = trim_blanks(controls_.algorithm);
    const auto blank = old.find_last_of(' ');
    // With "old.S8P 8000" in the field and new.S8P chosen, the result is "new.S8P 8000". An empty
    // field or one without a blank has no address to carry over, so the name stands alone.
    controls_.algorithm = blank == std::string::npos ? name : name + old.substr(blank);
    return true;
}

// Must run before load(), which tests only this stored answer. A blank name counts as absent
// without asking the file system.
void Hcs08LoadDialog::ok() {
    files_present_ = !trim_blanks(controls_.file1).empty() && file_exists(trim_blanks(controls_.file1));
}

std::filesystem::path Hcs08LoadDialog::script_path() const {
    return std::filesystem::path(target_.loop().state().program_directory) / kProgrammerScript;
}

// The lines carry no line ends; load() adds them. The algorithm and the object file come first
// because the commands after them work on what was named.
std::vector<std::string> Hcs08LoadDialog::script_lines() const {
    return {";Automatically generated script file forHCS08 flash programming",
            "CM " + trim_blanks(controls_.algorithm),
            "SS " + trim_blanks(controls_.file1),
            "EM",
            "BM",
            "PM",
            "VM"};
}

// The first argument tells the programmer whether to stay open. For a port that wants only its
// digit, a description starting "LPT2" is cut to "LPT2" and then to "2", giving "port=2"; a
// description shorter than four characters gives an empty port there.
std::vector<std::string> Hcs08LoadDialog::programmer_arguments(const std::string& script) {
    const ProgrammerPort port = host_.programmer_port();
    const CableKind& kind = cable_kind(port.transport);
    std::string where;
    if (kind.needs_address) {
        where = port.ethernet_address;
    } else {
        where = port.description.substr(0, 4);
        // A parallel port's description begins "LPTn": the number alone.
        if (kind.programmer_port_digit) where = where.size() >= 4 ? where.substr(3, 1) : std::string();
    }
    // Each piece is one argument: a script path with blanks stays whole.
    return {controls_.keep_programmer_open ? "?" : "!",
            script,
            "reset_delay",
            std::to_string(target_.reset_delay_ms()),
            "interface=" + std::string(kind.programmer_interface),
            "port=" + where};
}

void Hcs08LoadDialog::load() {
    CommandLoop& loop = target_.loop();
    SessionState& state = loop.state();
    if (!files_present_) {
        line("Error - the file(s) specified for load could not be found!");
        return;
    }
    const std::string file = trim_blanks(controls_.file1);
    const bool flash = controls_.to_flash && controls_.flash_available;
    // Cleared on every load, since the RAM path never sets it and the tests below would otherwise
    // see the code of an earlier programmer run.
    exit_code_ = 0;
    if (flash && trim_blanks(controls_.algorithm).empty()) {
        // The programmer would stop at its first command: say what is missing instead.
        line("Error - no programming algorithm was given: name its file and base address (e.g. " +
             std::string(kDefaultAlgorithm) + ").");
        return;
    }
    if (flash) {
        // Written beside the old one and renamed over it: a failed write leaves no half script.
        const std::filesystem::path script = script_path();
        const std::filesystem::path temporary = script.string() + ".tmp";
        {
            // Binary mode keeps the "\r\n" written below as it stands on every platform. The inner
            // block closes the stream before the rename, which Windows may refuse for an open
            // file.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            for (const auto& l : script_lines()) out << l << "\r\n";
            // Flushing first brings out errors of buffered writes, so that the test below sees
            // them.
            out.flush();
            if (!out) {
                line("Error - the programming script " + script.string() + " could not be written.");
                return;
            }
        }
        std::error_code ec;
        std::filesystem::rename(temporary, script, ec);
        if (ec) {
            line("Error - the programming script " + script.string() + " could not be written.");
            return;
        }
        std::vector<std::string> argv{host_.programmer_path().string()};
        for (auto& a : programmer_arguments(script.string())) argv.push_back(std::move(a));

        // The port must be free before the programmer starts, as it opens the same interface
        // itself. Both ways out undo these two steps in reverse order: target first, then port.
        host_.release_port();
        const auto environment = host_.hand_over_target();
        line("Flash programmer started...");
        const bool saved_quiet = state.quiet;
        state.quiet = true;
        loop.status_timer_hold();
        ExternalProgramRunner runner(state);
        try {
            exit_code_ = runner.run_external_program(argv, true, environment);
        } catch (...) {
            // Without this a failed start would leave the session quiet, its timer held and the
            // port released. Settings are not stored on this way out.
            loop.status_timer_release();
            state.quiet = saved_quiet;
            host_.take_back_target();
            host_.reacquire_port();
            throw;
        }
        loop.status_timer_release();
        state.quiet = saved_quiet;
        line("Flash programmer finished.");
        host_.take_back_target();
        host_.reacquire_port();
        // Needs the port back, and happens whatever the exit code was, since the programmer has
        // used the target in between.
        target_.reconnect();
        // Stored only after a programmer run, even a failed one; store_settings leaves this key
        // alone, so a RAM load does not alter it.
        IniAccess(state).ini_write_string(state.desktop_file_name, family_.section, "ALGORITHM", controls_.algorithm);
    }
    // A RAM load clears the old map before loading the file. After successful programming the file
    // is already in the target, so Hloadmap is issued in place of Hload.
    if (!flash) {
        run_line("Clearmap");
        run_line("Hload " + file);
    } else if (exit_code_ == 0) {
        run_line("Hloadmap " + file);
    }
    if (flash && exit_code_ != 0) {
        line("Failure during Flash programming! Error " + std::to_string(exit_code_) + " occurred.");
    } else {
        if (flash) line("Flash programming successful!");
        run_line("REM  Use 'gotil main' command to run until main procedure.");
        if (controls_.gotil_main) run_line("gotil main");
    }
    // Reached after a failed programming run too, but not after the early returns above, so a
    // missing file is not remembered.
    store_settings();
}

void Hcs08LoadDialog::store_settings() {
    SessionState& state = target_.loop().state();
    IniAccess ini(state);
    const std::string& desk = state.desktop_file_name;
    ini.ini_write_string(desk, family_.section, "FILE1", controls_.file1);
    ini.ini_write_bool(desk, family_.section, "BINTORAM", !controls_.to_flash);
    ini.ini_write_bool(desk, family_.section, "BINTOFLASH", controls_.to_flash);
    ini.ini_write_bool(desk, family_.section, "KEEPCTOLVANOPEN", controls_.keep_programmer_open);
    ini.ini_write_bool(desk, family_.section, "GOTILMAIN", controls_.gotil_main);
}

}  // namespace varnok::hcs08
