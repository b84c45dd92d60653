// The real BrevikHCS08 program, started without a display against the simulated cable: a
// macro session writes its log and prints its status lines, the README's demo session runs
// and a failed start ends non-zero.
#include <gtest/gtest.h>

#include "program_support.h"

namespace varnok::e2e {
namespace {

TEST(BrevikHCS08, MacroSessionWritesLogAndStatusLines) {
    ProgramFolder dir;
    const fs::path log = dir.path() / "session.log";
    const fs::path mac = dir.path() / "session.mac";
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "REM a short session\n"
                       << "test\n"
                       << "delay 10\n"
                       << "nosuchcommand\n"
                       << "pc 100\n"
                       << "step ; one instruction\n"
                       << "reg\n"
                       << "logfile\n"
                       << "delay 1\n"
                       << "quit\n"
                       << "test\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    // The unknown command is an error of the run.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;

    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        "Opening log file " + log.string(),
        ">REM a short session",
        ">test",
        "Source Path = ",
        ">delay 10",
        "Delaying for 10mS ... Done.",
        ">nosuchcommand",
        "Invalid command or parameter.",
        ">pc 100",
        ">step ; one instruction",
        ">reg",
        "PC:01",
        ">logfile",
    };
    std::size_t at = 0;
    for (const auto& line : expected) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in log: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find('\x01'), std::string::npos) << "colour markers reach the log";
    EXPECT_EQ(text.find("delay 1\r\n"), std::string::npos) << "lines after the log was closed";
    // Stdout carries the whole session, also after the log closed; QUIT ended it there.
    EXPECT_NE(p.out.find(">delay 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(">quit"), std::string::npos);
    EXPECT_EQ(p.out.find(">test", p.out.find(">quit")), std::string::npos) << "a line ran after QUIT";
    // The user's desktop file was created from the shipped default.
    EXPECT_TRUE(fs::exists(dir.path() / "cfg" / "BREVIKHCS08.dsk"));
}

TEST(BrevikHCS08, EndsWithItsMacrosWithoutADisplay) {
    ProgramFolder dir;
    const fs::path mac = dir.path() / "short.mac";
    std::ofstream(mac) << "test\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    EXPECT_EQ(p.wait_exit(), 0) << p.err;
    EXPECT_NE(p.out.find("Source Path = "), std::string::npos) << p.out;
}

TEST(BrevikHCS08, FailedStartsEndNonZero) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool empty_data;
        const char* message;
    };
    const Case cases[] = {
        {"no default settings file", {}, true, "Can't find default desktop files. Halting."},
        {"bad switch", {"/no/such/object"}, false, "Error - invalid command line parameter.(/NO/SUCH/OBJECT)"},
        {"missing script file", {"-scriptfile", "/no/such.mac"}, false, "Error in -scriptfile parameter."},
    };
    for (const auto& c : cases) {
        ProgramFolder dir;
        ProgramFolder empty;
        Program p(c.args, environment(dir, c.empty_data ? empty.path() : source_data()));
        EXPECT_EQ(p.wait_exit(), 1) << c.name << "\n" << p.out << p.err;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << c.name << "\n" << p.err;
    }
}

TEST(BrevikHCS08, ReadmeDemoSessionShowsLoadResetBreakpointGoStepAndRegisters) {
    ProgramFolder dir;
    const fs::path examples = source_dir() / "examples" / "hcs08";
    Program p({(examples / "demo.s19").string(), "-scriptfile", (examples / "demo.brevik").string()},
              environment(dir, source_data()));
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::vector<std::string> expected = {
        "BDM ORVANE detected - Flash Version 4.08",
        ">Loadv ",
        "Loading ...  loaded.",
        ">RESET",
        "CPU reset by debugger.",
        ">PC 0100",
        ">REG",
        "PC:0100 A:00 HX:0000 SP:00FF CCR:.11.I.ZC [LDA #52]",
        ">BR 011A",
        "011A : 0001",
        ">GO",
        "Waiting for keystroke or breakpoint ...",
        "Preset breakpoint encountered.",
        ">REG",
        "PC:011A A:0A HX:0400 SP:03FF CCR:.11.I.Z. [BGND]",
        ">DUMP 80 82",
        "00000080 0A 00 37",
        ">STEP",
        ">STEP",
        ">REG",
        "PC:0100 A:0A HX:0400 SP:03FF CCR:.11.I.Z. [LDA #52]",
        ">NOBR",
        ">QUIT",
    };
    const std::string missing = first_missing(p.out, expected);
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    EXPECT_EQ(p.out.find("Error"), std::string::npos) << p.out;
}

// S-records into RAM load; S-records into flash (which a plain write does not program) fail
// with the range that did not reach the part, and the run ends with the error code.
TEST(BrevikHCS08, LoadsThatDoNotReachThePartFailWithTheirRange) {
    ProgramFolder dir;
    const fs::path ram = dir.path() / "ram.s19", flash = dir.path() / "flash.s19";
    std::ofstream(ram) << "S107010001020304ED\n";
    std::ofstream(flash) << "S107C000010203042E\n";
    const fs::path mac = dir.path() / "load.mac";
    std::ofstream(mac) << "LOADV " << ram.string() << "\nLOADV " << flash.string() << "\nDUMP 100 103\nQUIT\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
    const std::string missing = first_missing(
        p.out, {">LOADV", "Loading ...  loaded.", ">LOADV", "Loading ...",
                "Load failed - the data written at $C000-$C003 did not reach the target ($C000 reads FF, written 01)",
                ">DUMP 100 103", "00000100 01 02 03 04", ">QUIT"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    EXPECT_EQ(p.out.find("Load time", p.out.find("$C000-$C003")), std::string::npos) << p.out;
}

// A wedged part that only a power cycle brings back: without a display nobody can cycle it,
// so the prompt takes the safe answer at once and says why on standard error; the connection
// is then given up and the start fails instead of waiting for ever.
TEST(BrevikHCS08, AWedgedPartsPowerCyclePromptAnswersAtOnceWithoutADisplay) {
    ProgramFolder dir;
    const fs::path mac = dir.path() / "reg.mac";
    std::ofstream(mac) << "REG\nQUIT\n";
    auto env = environment(dir, source_data());
    env.push_back("VARNOK_SIM_FAULT=needs_power_cycle");
    Program p({"-scriptfile", mac.string()}, env);
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    const std::string missing = first_missing(
        p.err, {"Power Cycle Dialog: The target MCU is not responding: turn its power off (under 0.1v) and on again, "
                "then reconnect. - no display to ask, not cycled.",
                "Can't communicate with the target processor!", "no display to ask on - Abort."});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.err;
    EXPECT_EQ(p.out.find(">REG"), std::string::npos) << "the macro ran without a target: " << p.out;
}

TEST(BrevikHCS08, EveryKindOfInterfaceRunsTheSession) {
    struct Case {
        const char* name;
        int stored_port;            // the desktop's STARTUP PORT
        std::vector<std::string> switches;
        const char* hardware;       // VER's cable line
    };
    const Case cases[] = {
        {"parallel cable (LPT1 switch)", 21, {"LPT1"}, "HARDWARE  ORVANE Firmware v3.31"},
        {"high-speed USB cable", 22, {}, "HARDWARE  USB HCS08/HCS12 ORVANE Firmware v5.25"},
        {"programmer on COM1", 41, {}, "HARDWARE  VORTRA PRO Firmware v6.25"},
        {"programmer on Ethernet", 61, {}, "HARDWARE  VORTRA PRO Firmware v6.25"},
        {"programmer on USB", 101, {}, "HARDWARE  VORTRA PRO Firmware v6.25"},
    };
    const fs::path examples = source_dir() / "examples" / "hcs08";
    for (const Case& c : cases) {
        ProgramFolder dir;
        std::string desktop = read_file(source_data() / "BREVIK1024.DSK");
        const auto at = desktop.find("PORT=21");
        ASSERT_NE(at, std::string::npos);
        desktop.replace(at, 7, "PORT=" + std::to_string(c.stored_port));
        std::ofstream(dir.path() / "cfg" / "BREVIKHCS08.dsk", std::ios::binary) << desktop;
        const fs::path mac = dir.path() / "m.mac";
        std::ofstream(mac) << "RESET\nPC 100\nBR 011A\nGO\nREG\nVER\nQUIT\n";
        std::vector<std::string> args = {(examples / "demo.s19").string()};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.insert(args.end(), {"-scriptfile", mac.string()});
        Program p(args, environment(dir, source_data()));
        ASSERT_EQ(p.wait_exit(), 0) << c.name << "\n" << p.out << p.err;
        const std::string missing =
            first_missing(p.out, {"Loading ...  loaded.", "CPU reset by debugger.", "Preset breakpoint encountered.",
                                  "PC:011A A:0A HX:0400 SP:03FF", c.hardware});
        EXPECT_TRUE(missing.empty()) << c.name << " missing: " << missing << "\n" << p.out;
        // The port that was open is the one the settings keep.
        const std::string kept = read_file(dir.path() / "cfg" / "BREVIKHCS08.dsk");
        const std::string port = c.switches.empty() ? std::to_string(c.stored_port) : "1";
        const auto found = kept.find("\nPORT=" + port);
        ASSERT_NE(found, std::string::npos) << c.name << "\n" << kept;
        const char after = kept[found + 6 + port.size()];
        EXPECT_TRUE(after == '\r' || after == '\n') << c.name << "\n" << kept;
    }
}

TEST(BrevikHCS08, WithoutAnyInterfaceTheConnectionIsGivenUp) {
    ProgramFolder dir;
    const fs::path settings = dir.path() / "nothing.ini";
    std::ofstream(settings) << "[simulator]\ninterfaces=,\n";  // none
    Program p({}, environment(dir, source_data(), settings.string()));
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    // Without a display the connection dialog's text is shown; Connect is tried a few times,
    // then the start is given up.
    EXPECT_NE(p.out.find("No debug interface found"), std::string::npos) << p.out;
    EXPECT_NE(p.err.find("Can't communicate with the target processor!"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("no display to ask on - Abort."), std::string::npos) << p.err;
}

// A cable that never answers: the dialog's text names the cable, not the target, and
// without a display the start is given up at its first showing (Connect again would only
// wait for the same silence).
TEST(BrevikHCS08, ASilentCableIsNamedAndTheStartGivenUpAtOnce) {
    ProgramFolder dir;
    const fs::path mac = dir.path() / "reg.mac";
    std::ofstream(mac) << "REG\nQUIT\n";
    auto env = environment(dir, source_data());
    env.push_back("VARNOK_SIM_FAULT=cable_dead");
    Program p({"-scriptfile", mac.string()}, env);
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    const std::string missing =
        first_missing(p.err, {"VARNOK Connection Manager: Can't communicate with BDM Interface Cable. Check power and "
                              "connections.",
                              "VARNOK Connection Manager: Cable Detected : No\n", "no display to ask on - Abort."});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.err;
    EXPECT_EQ(p.err.find("Can't communicate with the target processor!"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("no display to ask on - Connect"), std::string::npos) << p.err;
    // The dialog takes the connect's unanswered identification as its own: the cable is
    // asked (and waited for) once.
    const std::string lost = "Could not contact VNK Hardware Interface.";
    EXPECT_EQ(p.out.find(lost, p.out.find(lost) + 1), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find(">REG"), std::string::npos) << "the macro ran without a cable: " << p.out;
}

TEST(BrevikHCS08, TheConnectionDialogShowsWhatTheCableReports) {
    ProgramFolder dir;
    const fs::path settings = dir.path() / "unpowered.ini";
    std::ofstream(settings) << "[target]\npowered=0\n";
    Program p({}, environment(dir, source_data(), settings.string()));
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    // The cable answers, the target has no power: each time the dialog comes up it says so;
    // then the start is given up.
    EXPECT_NE(p.err.find("VARNOK Connection Manager: Cable Detected : Yes, Cable Flash Version : 4.08, "
                         "MCU Voltage : 0.00, MCU Reset Line : Low\n"),
              std::string::npos)
        << p.err;
    EXPECT_NE(p.err.find("no display to ask on - Abort."), std::string::npos) << p.err;
}

}  // namespace
}  // namespace varnok::e2e
