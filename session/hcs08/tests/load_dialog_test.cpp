// The load dialog's presenter: the stored choices, the enable rules, the RAM and flash
// loads with the command lines they issue, the programmer's script and arguments (a stand-in
// programmer records them and ends with a chosen code), and the missing-file message.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "session/hcs08/load_dialog.h"
#include "shell/ini_access.h"
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;

// The GUI commands the dialog issues, recorded.
class RecordingGui final : public GuiCommandSet {
public:
    bool execute_gui_command(CommandContext& context) override {
        issued.push_back(std::string(context.command.raw_line));
        return true;
    }
    Lines issued;
};

// The fixture itself plays the dialog's host and view, which is why *this is passed twice; the
// bases are private, but the conversion is made inside the class.
class LoadDialogTest : public Hcs08Fixture, private LoadDialogHost, private LoadDialogView {
protected:
    LoadDialogTest() : dialog(cmds, *this, *this) {
        ui.loader = &dialog;
        loop.set_gui_commands(&gui);
        object = dir.write("app.s19", "S9030000FC\n");
        // Gives 'gotil main' an address to run to, with two NOPs and a BGND loaded there.
        info.labels["main"] = 0x100;
        target.load(0x100, {0x9D, 0x9D, 0x82});
        cmds.startup().reset_delay_ms = 250;
        state.desktop_file_name = "BREVIKHCS08.dsk";
    }
    // The command lines the dialog issued, oldest first.
    Lines issued_lines() const {
        // The history is walked backwards and its front entry left out, so it must hold at least
        // one entry for rend() - 1 to be valid. The typed HLOADDIALOG is then dropped, leaving
        // what the dialog issued.
        Lines l(loop.history().rbegin(), loop.history().rend() - 1);
        if (!l.empty() && l.front() == "HLOADDIALOG") l.erase(l.begin());
        return l;
    }
    // A stand-in programmer that records its arguments and ends with `code`.
    void install_programmer(int code) {
        programmer = dir.path() / "bin" / "CTolvanHCS08";
        std::filesystem::create_directories(programmer.parent_path());
        // The script prints each argument on a line of its own and ends with the given code. The
        // temporary stream closes with the statement, so the file is complete before it is made
        // executable.
        std::ofstream(programmer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir.path() / "args.txt").string()
                                  << "'\nexit " << code << "\n";
        ::chmod(programmer.c_str(), 0755);
    }
    Lines recorded_arguments() const {
        std::ifstream in(dir.path() / "args.txt");
        Lines l;
        for (std::string s; std::getline(in, s);) l.push_back(s);
        return l;
    }
    std::string stored(const char* key) {
        // The default marks a key that was not stored.
        return IniAccess(state).ini_read_string(state.desktop_file_name, "HCS08", key, "<none>");
    }

    // ---- LoadDialogHost ----
    std::filesystem::path programmer_path() const override { return programmer; }
    ProgrammerPort programmer_port() override { return port; }
    void release_port() override { ++releases; }
    void reacquire_port() override { ++reacquires; }
    // ---- LoadDialogView: the user's part ----
    bool show_modal(Hcs08LoadDialog& d) override {
        ++shown;
        // Copied before the user's part runs, so tests see what the dialog offered and not what
        // was chosen.
        seen = d.controls();
        if (!user) return false;
        user(d.controls());
        // The edits are written straight into the controls, so the enable rules have to be applied
        // by hand before ok().
        d.update_load_dialog_controls();
        d.ok();
        return true;
    }

    // Declared before programmer, port and user, so it is constructed before them; its constructor
    // is handed the host and view, but these members cannot be used yet at that point.
    Hcs08LoadDialog dialog;
    RecordingGui gui;
    std::filesystem::path object;
    // Names no existing file until install_programmer() replaces it, so flash mode starts out
    // unavailable.
    std::filesystem::path programmer = "/nonexistent/CTolvanHCS08";
    ProgrammerPort port{TransportKind::usb_cable, "", "USB1 : VNK USB HCS08 SIM"};
    std::function<void(LoadDialogControls&)> user;
    LoadDialogControls seen;
    int shown = 0, releases = 0, reacquires = 0;
};

TEST_F(LoadDialogTest, RamLoadClearsTheMapLoadsAndRunsToMain) {
    // A flash choice is stored beforehand, to show that it is ignored while no programmer is
    // found.
    IniAccess(state).ini_write_bool(state.desktop_file_name, "HCS08", "BINTOFLASH", true);
    user = [&](LoadDialogControls& c) {
        c.file1 = object.string();
        c.gotil_main = true;
    };
    run("HLOADDIALOG");
    EXPECT_FALSE(seen.flash_available) << "no programmer beside the program";
    EXPECT_FALSE(seen.to_flash) << "the stored flash choice is not read without the programmer";
    EXPECT_EQ(issued_lines(), (Lines{"Clearmap", "Hload " + object.string(),
                                     "REM  Use 'gotil main' command to run until main procedure.", "gotil main"}));
    EXPECT_EQ(gui.issued, (Lines{"Clearmap"}));
    EXPECT_EQ(info.loads, (Lines{object.string()}));
    EXPECT_EQ(stored("FILE1"), object.string());
    EXPECT_EQ(stored("BINTORAM"), "1");
    EXPECT_EQ(stored("GOTILMAIN"), "1");
    EXPECT_EQ(releases, 0);
    // The next time the stored file and choices are in the form.
    user = nullptr;
    // Without a user function this run is cancelled, but seen is filled first and shows the stored
    // choices.
    run("HLOADDIALOG");
    EXPECT_EQ(seen.file1, object.string());
    EXPECT_TRUE(seen.gotil_main);
}

TEST_F(LoadDialogTest, AMissingFileGivesOnlyTheMessage) {
    user = [&](LoadDialogControls& c) { c.file1 = (dir.path() / "none.s19").string(); };
    EXPECT_EQ(run("HLOADDIALOG"), (Lines{"Error - the file(s) specified for load could not be found!"}));
    EXPECT_TRUE(gui.issued.empty());
    EXPECT_TRUE(info.loads.empty());
}

TEST_F(LoadDialogTest, CancelDoesNothing) {
    EXPECT_EQ(run("HLOADDIALOG"), Lines{});
    // The dialog did open, so the empty results come from the cancel and not from a refused
    // command.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(gui.issued.empty());
    EXPECT_EQ(stored("FILE1"), "<none>");
}

TEST_F(LoadDialogTest, FlashModeRunsTheProgrammerThenLoadsTheDebugInformation) {
    install_programmer(0);
    user = [&](LoadDialogControls& c) {
        c.file1 = object.string();
        c.to_flash = true;
        c.algorithm = "/algo/QE128.S8P";
    };
    const Lines out = run("HLOADDIALOG");
    EXPECT_TRUE(seen.flash_available);
    EXPECT_EQ(out, (Lines{"Flash programmer started...", "Flash programmer finished.", "Flash programming successful!"}));
    // Flash mode replaces Clearmap and Hload by Hloadmap, and with gotil_main not chosen the REM
    // line is the last.
    EXPECT_EQ(issued_lines(),
              (Lines{"Hloadmap " + object.string(), "REM  Use 'gotil main' command to run until main procedure."}));
    EXPECT_TRUE(info.loads.empty()) << "no object code from the debugger";
    // The delay is the 250 set in the fixture's constructor, and the port is the first word of the
    // port's name, USB1. The leading ! becomes ? when the programmer is to stay open.
    EXPECT_EQ(recorded_arguments(),
              (Lines{"!", dialog.script_path().string(), "reset_delay", "250", "interface=USBORVANE", "port=USB1"}));
    // Opened in binary so that the CR LF line ends are compared exactly.
    std::ifstream script(dialog.script_path(), std::ios::binary);
    std::stringstream text;
    text << script.rdbuf();
    EXPECT_EQ(text.str(), ";Automatically generated script file forHCS08 flash programming\r\nCM /algo/QE128.S8P\r\nSS " +
                              object.string() + "\r\nEM\r\nBM\r\nPM\r\nVM\r\n");
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(reacquires, 1);
    EXPECT_EQ(stored("ALGORITHM"), "/algo/QE128.S8P");
    EXPECT_EQ(stored("BINTOFLASH"), "1");
    EXPECT_FALSE(state.quiet) << "QUIET is put back";
    EXPECT_EQ(loop.status_timer_users(), 0);
}

TEST_F(LoadDialogTest, AFreshConfigurationOffersTheShippedAlgorithmAndAnEmptyOneIsRefused) {
    install_programmer(0);
    user = [&](LoadDialogControls& c) {
        c.file1 = object.string();
        c.to_flash = true;
        // A blank counts as no algorithm.
        c.algorithm = " ";
    };
    EXPECT_EQ(run("HLOADDIALOG"),
              (Lines{"Error - no programming algorithm was given: name its file and base address (e.g. FLAT60K.S8P 1080)."}));
    EXPECT_EQ(seen.algorithm, "FLAT60K.S8P 1080") << "nothing stored yet";
    EXPECT_EQ(releases, 0) << "the programmer is not started";
    EXPECT_TRUE(gui.issued.empty());
    EXPECT_TRUE(info.loads.empty());
}

TEST_F(LoadDialogTest, AFailedProgrammingRunLeavesTheMapsAlone) {
    install_programmer(3);
    // The algorithm is left as offered, which is enough to start the programmer.
    user = [&](LoadDialogControls& c) {
        c.file1 = object.string();
        c.to_flash = true;
        c.keep_programmer_open = true;
    };
    const Lines out = run("HLOADDIALOG");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "Failure during Flash programming! Error 3 occurred.");
    EXPECT_TRUE(issued_lines().empty()) << "no Hloadmap, no REM";
    EXPECT_EQ(recorded_arguments().at(0), "?");
    EXPECT_EQ(dialog.last_exit_code(), 3);
}

TEST_F(LoadDialogTest, ControlUpdateEnablesTheFlashControlsInFlashModeOnly) {
    LoadDialogControls& c = dialog.controls();
    c.to_flash = true;
    // The update derives flash_controls_enabled from to_flash, so it is called after each change.
    dialog.update_load_dialog_controls();
    EXPECT_TRUE(c.flash_controls_enabled);
    c.to_flash = false;
    dialog.update_load_dialog_controls();
    EXPECT_FALSE(c.flash_controls_enabled);
}

TEST_F(LoadDialogTest, ThePortTheProgrammerIsToldToUse) {
    struct Case {
        ProgrammerPort port;
        std::string interface;
        std::string where;
    };
    // The port argument depends on the transport: LPT2 gives only the number 2, a USB or COM name
    // is cut before the blank, and Ethernet uses the address in the second field in place of the
    // name.
    for (const Case& c :
         {Case{{TransportKind::parallel, "", "LPT2 at 0278"}, "interface=BDMORVANE", "port=2"},
          Case{{TransportKind::usb_cable, "", "USB3 : cable"}, "interface=USBORVANE", "port=USB3"},
          Case{{TransportKind::ethernet_programmer, "10.0.0.7", "ETH1"}, "interface=VORTRAPRO", "port=10.0.0.7"},
          Case{{TransportKind::serial_programmer, "", "COM1 : VORTRA PRO"}, "interface=VORTRAPRO", "port=COM1"},
          Case{{TransportKind::usb_programmer, "", "USB2 : Vortra Pro (PRO-0001)"}, "interface=VORTRAPRO", "port=USB2"}}) {
        // programmer_arguments() takes the port from the host when it is called, so changing the
        // member is enough to switch cases.
        port = c.port;
        const Lines args = dialog.programmer_arguments("s.cfg");
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(args[4], c.interface);
        EXPECT_EQ(args[5], c.where);
    }
}

TEST_F(LoadDialogTest, WithoutADialogTheCommandSaysSo) {
    // The fixture's constructor installed the dialog, so it is taken out to get a program without
    // one.
    ui.loader = nullptr;
    EXPECT_EQ(run("HLOADDIALOG"), (Lines{"Command not available in this program."}));
}

}  // namespace
}  // namespace varnok::hcs08::testing
