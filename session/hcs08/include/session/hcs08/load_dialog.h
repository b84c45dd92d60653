#pragma once
// The object and debug file load dialog (HLOADDIALOG, the main window's load button): the
// user names a file and chooses how its code reaches the target, downloaded to RAM by the
// debugger (Clearmap, then Hload) or programmed into flash by the script-driven flash
// programmer, after which only the debug information is loaded (Hloadmap). The choices
// are kept in the desktop file, section "HCS08".
//
// The presenter holds the form's state and does everything; a view shows it modally. The
// program supplies the flash programmer's path and its port. The ColdFire debugger shows the
// same form without a flash programmer (its debug-only form, LoadDialogFamily).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/status_output.h"
#include "probe/interface/port_types.h"

namespace varnok {
class CommandLoop;
}  // namespace varnok

namespace varnok::hcs08 {

class Hcs08CommandSet;
class Hcs08LoadDialog;

inline constexpr std::string_view kLoadDialogCaption = "HCS08 File Load Dialog - Debug and Object Information";
inline constexpr std::string_view kProgrammerProgram = "CTolvanHCS08";
inline constexpr std::string_view kProgrammerScript = "hcs08_script.cfg";
// The shipped algorithm for the 60K flash of the parts the simulator and demo boards carry;
// a bare name is looked for among the shipped algorithm files.
inline constexpr std::string_view kDefaultAlgorithm = "FLAT60K.S8P 1080";
inline constexpr std::string_view kObjectFileFilter =
    "Object/Debug Files (*.s19;*.elf;*.abs;*.map) | *.s19;*.elf;*.abs;*.map | All Files (*.*) | *.*";

// What the dialog needs of the debugger: the command loop its lines run through, and for the
// flash path the reset delay it passes on and the reconnection after the programmer ran.
class LoadDialogTarget {
public:
    virtual ~LoadDialogTarget() = default;
    virtual CommandLoop& loop() = 0;
    virtual std::uint32_t reset_delay_ms() const = 0;
    virtual void reconnect() = 0;
};

// What differs between the programs that show the dialog.
struct LoadDialogFamily {
    std::string_view caption = kLoadDialogCaption;
    std::string_view section = "HCS08";  // of the desktop file
    // Set where the program has no flash path: the form says this beside the disabled choice
    // and the dialog writes it when shown.
    std::string_view no_flash_note;
    // The algorithm (file and base address) a configuration that names none starts with.
    std::string_view default_algorithm = kDefaultAlgorithm;
};

// The ColdFire debugger's form: debug and object files only.
inline constexpr std::string_view kColdFireLoadDialogCaption =
    "ColdFire File Load Dialog - Debug and Object Information";
inline constexpr std::string_view kColdFireNoFlashNote =
    "Flash programming is not available from this dialog: program the part with CTolvanCFZ, then "
    "load the debug information here or with HLOADMAP.";
inline constexpr LoadDialogFamily kColdFireLoadDialog{kColdFireLoadDialogCaption, "COLDFIRE", kColdFireNoFlashNote, ""};

// The form's controls.
struct LoadDialogControls {
    std::string file1;               // File1EditBox
    bool to_flash = false;           // BinarytoFLASHradiobutton checked (else BinarytoRAMradiobutton)
    bool flash_available = false;    // BinarytoFLASHradiobutton enabled
    std::string algorithm;           // File4EditBox
    bool keep_programmer_open = false;  // KeepCTolvanOpencheckbox
    bool gotil_main = false;         // GoTilMaincheckbox
    // What update_load_dialog_controls enables: the algorithm box and its browse button,
    // the flash address (hidden) and the keep-open box, exactly in flash mode.
    bool flash_controls_enabled = false;
    // Why the flash choice is off, when the program has no flash path (empty otherwise).
    std::string flash_note;
};

// The port the flash programmer is told to use.
struct ProgrammerPort {
    TransportKind transport = TransportKind::usb_cable;
    std::string ethernet_address;  // `ethernet_address_text`, for a class reached by address
    std::string description;       // `port_description_text` (begins with the port number)
};

class LoadDialogHost {
public:
    virtual ~LoadDialogHost() = default;
    // The flash programmer beside the program (it need not exist).
    virtual std::filesystem::path programmer_path() const = 0;
    virtual ProgrammerPort programmer_port() = 0;
    // The programmer takes the cable over while it runs.
    virtual void release_port() = 0;
    virtual void reacquire_port() = 0;
    // And the target (the simulated board): the variables the programmer starts with, and
    // the end of its run, when what it programmed is taken back.
    virtual std::vector<std::pair<std::string, std::string>> hand_over_target() { return {}; }
    virtual void take_back_target() {}
    // The object loaders' combined file filter for the browse button.
    virtual std::string object_file_filter() const { return std::string(kObjectFileFilter); }
};

class LoadDialogView {
public:
    virtual ~LoadDialogView() = default;
    // Shows the form over the presenter, modally; true when the user pressed OK.
    virtual bool show_modal(Hcs08LoadDialog& dialog) = 0;
};

// Without a display nobody could fill the form: the dialog says so and loads nothing.
class ConsoleLoadDialogView final : public LoadDialogView {
public:
    explicit ConsoleLoadDialogView(StatusOutput& status) : status_(status) {}
    bool show_modal(Hcs08LoadDialog&) override {
        status_.write_status_line("The load dialog needs a display: use HLOAD or HLOADMAP with the file name.");
        return false;
    }

private:
    StatusOutput& status_;
};

class Hcs08LoadDialog {
public:
    Hcs08LoadDialog(Hcs08CommandSet& target, LoadDialogHost& host, LoadDialogView& view);
    Hcs08LoadDialog(LoadDialogTarget& target, LoadDialogHost& host, LoadDialogView& view,
                    const LoadDialogFamily& family);
    ~Hcs08LoadDialog();

    std::string_view caption() const { return family_.caption; }

    // HLOADDIALOG: the stored choices into the form, the form shown, and on OK the load.
    void cmd_load_dialog();

    LoadDialogControls& controls() { return controls_; }
    // The radio buttons' handler.
    void update_load_dialog_controls();
    // The browse buttons: the shared file prompt; true when a file was chosen.
    bool browse_file1();
    bool browse_algorithm();

    // OK (BitBtn1): the named file must exist.
    void ok();
    bool files_present() const { return files_present_; }
    // The load after OK.
    void load();

    // The seven lines of the programmer's script.
    std::vector<std::string> script_lines() const;
    // The programmer's arguments after its name, for a script at `script`.
    std::vector<std::string> programmer_arguments(const std::string& script);
    std::filesystem::path script_path() const;
    // The programmer's exit code of the last flash run.
    int last_exit_code() const { return exit_code_; }

private:
    void store_settings();
    void line(std::string_view text);
    void run_line(std::string_view text);

    std::unique_ptr<LoadDialogTarget> owned_target_;  // over an HCS08 command set
    LoadDialogTarget& target_;
    LoadDialogFamily family_;
    LoadDialogHost& host_;
    LoadDialogView& view_;
    LoadDialogControls controls_;
    bool prepared_ = false;
    bool files_present_ = false;
    int exit_code_ = 0;
};

}  // namespace varnok::hcs08
