// Command-line switches, the first connect, the command-line file and the poll.
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

// Arguments for one start and what must come of it: the status lines and, for a start that is
// broken off, the text of the error box.
struct SwitchCase {
    const char* name;
    Args args;
    Lines expected_lines;
    std::string box;  // non-empty: the start ends with this error box
};

class Switches : public Hcs08Fixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, AreRead) {
    const SwitchCase& c = GetParam();
    // Gives the ObjectFile case something to find, since app has no extension. The file is a
    // single S9 end record without data.
    dir.write("app.s19", "S9030000FC\n");
    bool ended = false;
    try {
        // A bad switch ends the start with an exception, so the outcome is noted in a flag and
        // compared with the case: an error box and an ended start must come together.
        cmds.startup_connect(c.args);
    } catch (const CommandException& e) {
        ended = true;
        EXPECT_STREQ(e.what(), "Exiting Application...");
    }
    EXPECT_EQ(ended, !c.box.empty());
    if (!c.box.empty()) {
        EXPECT_EQ(ui.boxes, std::vector<std::string>{c.box});
    }
    EXPECT_EQ(lines, c.expected_lines);
}

const std::string kInvalid = "Error - invalid command line parameter.";

// An unknown switch gives a short status line, while the box adds the argument in capitals, so
// load appears as (LOAD). A switch that needs a number fails when it comes last, and a delay count
// of 0 is refused like a missing one. For _12R the message speaks of PCI_DELAY, although PCI_DELAY
// itself is no switch.
INSTANTIATE_TEST_SUITE_P(
    Cases, Switches,
    ::testing::Values(
        SwitchCase{"None", {}, {}, ""},
        SwitchCase{"Config1", {"CONFIG1", "500"}, {"reset_delay set to 500 milliseconds."}, ""},
        SwitchCase{"Config1Last", {"CONFIG1"}, {"Error in reset_delay number on command line."},
                   "Error in reset_delay number on command line."},
        SwitchCase{"IoDelayZero", {"IO_DELAY_CNT", "0"}, {"Error in io_delay_cnt number on command line."},
                   "Error in io_delay_cnt number on command line."},
        SwitchCase{"PciDelayIsNoSwitch", {"PCI_DELAY", "3"}, {kInvalid}, kInvalid + "(PCI_DELAY)"},
        SwitchCase{"LoadIsNoSwitch", {"load"}, {kInvalid}, kInvalid + "(LOAD)"},
        SwitchCase{"Pci12r", {"_12R", "3"}, {}, ""},
        SwitchCase{"Pci12rMissing", {"_12R"}, {"Error in PCI_DELAY number on command line."},
                   "Error in PCI_DELAY number on command line."},
        SwitchCase{"ScriptMissing", {"-scriptfile", "none.mac"}, {"Error in -scriptfile parameter."},
                   "Error in -scriptfile parameter."},
        SwitchCase{"ObjectFile", {"app"}, {}, ""},
        SwitchCase{"Quiet", {"QUIET", "/NCL08", "MON08"}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class Startup : public Hcs08Fixture {};

TEST_F(Startup, SwitchValuesAreKept) {
    // Switches with a value take the next argument, read as decimal, so 500 is kept as 500 and 25
    // as 25. Several are given in one line to show that each takes just its own value and the next
    // switch is still recognised.
    cmds.startup_connect(Args{"CONFIG1", "500", "_12R", "3", "MON08", "/NCL08SYNC", "25", "QUIET"});
    EXPECT_EQ(cmds.startup().reset_delay_ms, 500);
    EXPECT_EQ(cmds.startup().pci_delay, 3u);
    EXPECT_EQ(cmds.startup().selected_port, 11);
    EXPECT_EQ(cmds.startup().ncl08_sync_value, 25u);
    EXPECT_TRUE(state.quiet);
    EXPECT_TRUE(cmds.breakpoints().hardware_mode);
    EXPECT_EQ(cmds.breakpoints().hardware_count(), 1);
    EXPECT_EQ(loop.poll_interval, 200);
    EXPECT_EQ(ui.voltage, "3.25v");
}

TEST_F(Startup, CommandLineFileIsLoaded) {
    dir.write("app.s19", "S1050100AB4C02\nS9030000FC\n");
    cmds.startup_connect(Args{"app"});
    // Connecting merely notes the file. Loading is a separate step, and it clears the note so that
    // the file is not loaded again.
    ASSERT_TRUE(cmds.startup().command_line_file);
    cmds.run_command_line_file();
    // The S1 record carries AB and 4C for address 0x0100; its checksum 02 is the complement of the
    // sum FD.
    EXPECT_EQ(target.peek(0x100), 0xAB);
    EXPECT_FALSE(cmds.startup().command_line_file);
}

TEST_F(Startup, MapFileVerifiesItsS19First) {
    dir.write("app.s19", "S1050100AB4C02\n");
    // An empty map is enough, because the S19 of the same name is compared with the target first.
    // The target still holds 0 at 0x0100 where the file has AB.
    dir.write("app.map", "");
    cmds.startup_connect(Args{"app.map"});
    lines.clear();
    cmds.run_command_line_file();
    // The S19 does not match the target, so the map is not loaded.
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Verify error at address 0100."), std::string::npos) << lines[0];
    for (const auto& l : lines) EXPECT_EQ(l.find("Loadmap"), std::string::npos);
}

TEST_F(Startup, PortThatDoesNotOpenBringsTheDialogUntilCancel) {
    target.port_opens = false;
    ui.answers = {ModalResult::connect, ModalResult::connect};
    EXPECT_THROW(cmds.startup_connect(Args{}), CommandException);
    // Two connect answers fail while the port stays shut. The third dialog finds no answer left
    // and counts as closed, which ends the start with the exception.
    EXPECT_EQ(ui.dialogs_shown, 3);
}

TEST_F(Startup, SecuredDeviceIsReported) {
    target.secured = true;
    cmds.startup_connect(Args{});
    EXPECT_EQ(lines, Lines{"WARNING - Device is secure. Flash is not accessible."});
}

TEST_F(Startup, FailedConnectSaysSo) {
    // The fixture has already connected once with success, so the failure is set here and the
    // connect repeated directly.
    target.connect_ok = false;
    cmds.first_connect = false;
    cmds.reset_and_connect();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Can not enter background mode", 0), 0u);
}

TEST_F(Startup, ResetCommand) {
    target.load(0x100, {0x4C, 0x20, 0xFD});
    // Moves the PC to 0101 first; without this step the checks below would hold even if RESET did
    // nothing.
    run("STEP");
    EXPECT_EQ(run("RESET"), Lines{"CPU reset by debugger."});
    EXPECT_EQ(target.cpu.pc, 0x100);
    // The command set keeps its own copy of the registers, which has to follow the reset as well
    // as the target's PC.
    EXPECT_EQ(cmds.registers().pc, 0x100u);
}

TEST_F(Startup, PollShowsTheVoltage) {
    // A full reading of 255 stands for 5.00 volts.
    target.voltage = 255;
    cmds.target_poll();
    EXPECT_EQ(ui.voltage, "5.00v");
    cmds.polling = false;
    // The reading changes while polling is off, so a display that still shows 5.00v proves that
    // the poll did not update it.
    target.voltage = 0;
    cmds.target_poll();
    EXPECT_EQ(ui.voltage, "5.00v");
}

}  // namespace
}  // namespace varnok::hcs08::testing
