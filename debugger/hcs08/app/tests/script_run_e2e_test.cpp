// What a script or a user at a shell relies on when BrevikHCS08 runs without a display: a
// run that waits for a key can be stopped with SIGINT or SIGTERM and leaves the target as a
// key would; the exit code says whether a command failed; two runs side by side each do
// their work; relative names mean the current folder; the user's desktop is left alone; a
// run that stops again pass after pass still hears its key; ESC ends a macro file; a file
// that is no S-record file, a bad checksum and a window the program lacks are reported.
#include <gtest/gtest.h>

#include <signal.h>

#include "program_support.h"

namespace varnok::e2e {
namespace {

using namespace std::string_literals;

// No breakpoint or counter byte is left in the example program or in the loop at $0300.
void expect_no_breakpoint_byte(const std::string& image) {
    expect_program_intact(image);
    const std::uint8_t loop[] = {0x4C, 0x9D, 0x20, 0xFC};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::uint8_t>(image[0x300 + i]), loop[i]) << "at 30" << i;
}

// 0300 INCA; 0301 NOP; 0302 BRA 0300, with more breakpoints in the example program than the
// debug module holds (so some are background opcodes in memory) that the loop never reaches.
const std::string kLoopAndBreakpoints =
    "BF 300 300 4C\nBF 301 301 9D\nBF 302 302 20\nBF 303 303 FC\n"
    "BR 0105\nBR 0109\nBR 0114\nBR 011A\n"
    "PC 300\n";

struct Sandbox {
    ProgramFolder dir;
    fs::path memory = dir.path() / "memory.bin";
    fs::path log = dir.path() / "run.log";
    std::vector<std::string> env(const std::vector<std::string>& more = {}) const {
        auto e = environment(dir, source_data());
        e.push_back("VARNOK_SIM_MEMORY=" + memory.string());
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    fs::path file(const std::string& name, const std::string& text) const {
        const fs::path f = dir.path() / name;
        std::ofstream(f, std::ios::binary) << text;
        return f;
    }
    // The example program on the command line, then the macro file.
    std::vector<std::string> args(const std::string& macro) const {
        return {demo_s19().string(), "-scriptfile", file("run.mac", macro).string()};
    }
};

TEST(ScriptRun, ASignalStopsAWaitingRunAsAKeyDoes) {
    struct Case {
        int signal;
        bool stdin_ended;
    };
    for (const Case c : {Case{SIGTERM, true}, Case{SIGINT, false}}) {
        Sandbox r;
        Program p(r.args("logfile " + r.log.string() + "\n" + kLoopAndBreakpoints + "GO\nREG\n"), r.env());
        if (c.stdin_ended) p.close_stdin();
        ASSERT_TRUE(p.wait_for("Waiting for keystroke or breakpoint ...")) << p.out << p.err;
        if (c.stdin_ended) {
            // Nobody can press a key: the program says what still stops it.
            EXPECT_TRUE(p.wait_for("standard input has ended: no key can stop a command any more; "
                                   "SIGINT (Ctrl+C) or SIGTERM stops it."))
                << p.err;
        }
        p.signal(c.signal);
        EXPECT_EQ(p.wait_exit(), 128 + c.signal) << p.out << p.err;
        const std::string name = c.signal == SIGTERM ? "SIGTERM" : "SIGINT";
        EXPECT_NE(p.err.find(name + " - stopping."), std::string::npos) << p.err;
        // The run ended as on a key; the macro file went no further.
        EXPECT_TRUE(first_missing(p.out, {">GO", "Aborted by user."}).empty()) << p.out;
        EXPECT_EQ(p.out.find(">REG"), std::string::npos) << p.out;
        EXPECT_TRUE(first_missing(read_file(r.log), {">GO", "Aborted by user."}).empty()) << read_file(r.log);
        expect_no_breakpoint_byte(memory_image(r.memory));
    }
}

TEST(ScriptRun, TheExitCodeSaysWhetherACommandReportedAnError) {
    Sandbox r;
    const std::string bad_checksum = "S1130100A652C71802450400943F803F813F823CB8\nS9030000FC\n";
    r.file("checksum.s19", bad_checksum);
    r.file("garbage.elf", "\x7f" "ELF\x01\x02\x03 not an object file at all"s);
    struct Case {
        const char* macro;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"test\nREG\n", 0, "Source Path = "},
        {"GOEXIT\nnosuchcommand\n", 0, ">GOEXIT"},  // ends as asked: the later line never runs
        {"nosuchcommand\n", 2, "Invalid command or parameter."},
        {"COM1\n", 2, "No such command."},
        {"LOADV missing.s19\n", 2, "Load aborted - File not found."},
        {"LOADV checksum.s19\n", 2, "checksum error."},
        {"HLOAD garbage.elf\n", 2, "Error during load."},
        {"BF 110 110 00\nVERIFY ", 2, "Verify error at address 0110."},
        // The stack view needs a screen: without one it shows nothing and is no error.
        {"STACK\n", 0, ">STACK\n>"},
        {"MACRO missing.mac\n", 2, "Macro aborted - File not found."},
    };
    for (const Case& c : cases) {
        std::string macro = c.macro;
        if (macro.back() == ' ') macro += demo_s19().string() + "\n";
        Program p(r.args(macro), r.env(), BREVIK_PROGRAM, r.dir.path());
        EXPECT_EQ(p.wait_exit(), c.code) << c.macro << "\n" << p.out << p.err;
        EXPECT_NE(p.out.find(c.line), std::string::npos) << c.macro << "\n" << p.out;
        const bool summary = p.err.find("error reported; exit code 2.") != std::string::npos;
        EXPECT_EQ(summary, c.code == 2) << c.macro << "\n" << p.err;
    }
}

TEST(ScriptRun, TwoRunsSideBySideEachDoTheirWork) {
    Sandbox r;
    // The first waits for a key (from its stdin).
    Program first({"-scriptfile", r.file("wait.mac", "delay 600000\ntest\n").string()}, r.env());
    ASSERT_TRUE(first.wait_for(">delay 600000\n")) << first.out << first.err;
    Program second({"-scriptfile", r.file("second.mac", "test\n").string()}, r.env());
    EXPECT_EQ(second.wait_exit(), 0) << second.err;
    EXPECT_NE(second.out.find("Source Path = "), std::string::npos) << second.out;
    EXPECT_EQ(second.err.find("already running"), std::string::npos) << second.err;
    first.type("x");
    EXPECT_EQ(first.wait_exit(), 0) << first.err;
    EXPECT_TRUE(first_missing(first.out, {"Delaying for 600000mS ... Aborted.", "Source Path = "}).empty()) << first.out;
    EXPECT_EQ(first.err.find("come forward"), std::string::npos) << first.err;
}

TEST(ScriptRun, RelativeNamesMeanTheCurrentFolder) {
    Sandbox r;
    // The desktop of an earlier session points at another folder that holds a file of the
    // same name, which must not be the one taken.
    const fs::path elsewhere = r.dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "prog.s19") << "S1130100A652C71802450400943F803F813F823CB8\n";
    std::string desktop = read_file(source_data() / "BREVIK1024.DSK");
    const auto settings = desktop.find("[SETTINGS]");
    ASSERT_NE(settings, std::string::npos);
    desktop.insert(desktop.find('\n', settings) + 1, "DEFAULT_SOURCE_PATH=" + elsewhere.string() + "\n");
    std::ofstream(r.dir.path() / "cfg" / "BREVIKHCS08.dsk", std::ios::binary) << desktop;
    fs::copy_file(demo_s19(), r.dir.path() / "prog.s19");
    r.file("m.mac", "LOADV prog.s19\nVERIFY prog.s19\n");
    // Names in a macro file given by a relative name.
    Program p({"-scriptfile", "m.mac"}, r.env(), BREVIK_PROGRAM, r.dir.path());
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::vector<std::string> expected = {">LOADV prog.s19", "Loading ...  loaded.", ">VERIFY prog.s19",
                                               "Verifying ...  verified."};
    const std::string missing = first_missing(p.out, expected);
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out << p.err;
    // The object file on the command line, without its extension.
    r.file("q.mac", "QUIT\n");
    Program q({"prog", "-scriptfile", "q.mac"}, r.env(), BREVIK_PROGRAM, r.dir.path());
    EXPECT_EQ(q.wait_exit(), 0) << q.out << q.err;
    EXPECT_TRUE(first_missing(q.out, {">Loadv " + (r.dir.path() / "prog.s19").string() + " ; Commandline Parameter",
                                      "Loading ...  loaded."})
                    .empty())
        << q.out << q.err;
}

TEST(ScriptRun, TheUsersDesktopKeepsItsLayout) {
    Sandbox r;
    // A desktop made on a wide screen; offscreen, the screen is another size.
    std::string desktop = read_file(source_data() / "BREVIK1280.DSK");
    const auto at = desktop.find("MAINWIN_LEFT=0");
    ASSERT_NE(at, std::string::npos);
    desktop.replace(at, 14, "MAINWIN_LEFT=123");
    std::ofstream(r.dir.path() / "cfg" / "BREVIKHCS08.dsk", std::ios::binary) << desktop;
    Program p({"-scriptfile", r.file("m.mac", "test\n").string()}, r.env());
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_EQ(p.err.find("Video mode has Changed"), std::string::npos) << p.err;
    const std::string kept = read_file(r.dir.path() / "cfg" / "BREVIKHCS08.dsk");
    EXPECT_NE(kept.find("FILENAME=BREVIK1280.DSK"), std::string::npos) << kept;
    EXPECT_NE(kept.find("MAINWIN_LEFT=123"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("DEFAULT_SOURCE_PATH"), std::string::npos) << kept;
}

TEST(ScriptRun, ARunThatStopsEveryPassStillHearsItsKey) {
    // A breakpoint with 65535 passes, or a counter, on the loop: each pass halts the target.
    struct Case {
        const char* commands;
        const char* started;
    };
    const Case cases[] = {{"BR 0301 FFFF\nGO\nREG\n", ">GO\n"}, {"COUNTER 0301\nCOUNT\nREG\n", ">COUNT\n"}};
    for (const Case& c : cases) {
        Sandbox r;
        Program p(r.args(kLoopAndBreakpoints + c.commands), r.env());
        ASSERT_TRUE(p.wait_for(c.started)) << c.commands << "\n" << p.out << p.err;
        p.type("x");
        EXPECT_EQ(p.wait_exit(), 0) << c.commands << "\n" << p.out << p.err;
        EXPECT_TRUE(first_missing(p.out, {"Aborted by user.", ">REG", "PC:030"}).empty()) << c.commands << "\n" << p.out;
        expect_no_breakpoint_byte(memory_image(r.memory));
    }
}

TEST(ScriptRun, EscapeFromStandardInputEndsTheMacroFile) {
    Sandbox r;
    Program p({"-scriptfile", r.file("m.mac", "delay 600000\ntest\n").string()}, r.env());
    ASSERT_TRUE(p.wait_for(">delay 600000\n")) << p.out << p.err;
    p.type("\x1b");
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_TRUE(first_missing(p.out, {"Delaying for 600000mS ... Aborted.", "Macro file execution terminated by user."})
                    .empty())
        << p.out;
    EXPECT_EQ(p.out.find("Source Path = "), std::string::npos) << "a line ran after ESC\n" << p.out;
}

TEST(ScriptRun, FilesThatAreNoSRecordFilesAreErrors) {
    Sandbox r;
    const fs::path elf = r.file("random.elf", "\x7f" "ELF\x01\x01\x01\x00\xde\xad\xbe\xef\n\x00\xff"s);
    const fs::path binary = r.file("binary.s19", "\x00\x01\x02\x03\xfe\xff\r\n\x10\x20"s);
    for (const fs::path& file : {elf, binary}) {
        Program p({file.string(), "-scriptfile", r.file("m.mac", "REG\n").string()}, r.env());
        EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
        EXPECT_NE(p.out.find("Error in " + file.string() + ": no S-record found; not an S-record file."),
                  std::string::npos)
            << p.out;
        EXPECT_EQ(p.out.find("loaded."), std::string::npos) << p.out;
    }
}

TEST(ScriptRun, ChecksumErrorsTraceDumpAndWindowsWithoutAScreen) {
    Sandbox r;
    const fs::path bad = r.file("checksum.s19", "S1130100A652C71802450400943F803F813F823CB8\nS9030000FC\n");
    const std::string macro = "VERIFY " + bad.string() + "\nLOADV " + bad.string() + "\n" +
                              "logfile " + r.log.string() + "\nPC 100\nTRACE 100 109\nDUMP_TRACE\nlogfile\n" +
                              "STACK\nASCIIF3\nASCIIF6\nR\n";
    Program p(r.args(macro), r.env());
    EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
    const std::string error = "Error in " + bad.string() + " line 1: checksum error.\n";
    EXPECT_TRUE(first_missing(p.out, {"Verifying ... \n" + error, "Loading ... \n" + error}).empty()) << p.out;
    EXPECT_EQ(p.out.find("Error reading hex from file."), std::string::npos) << p.out;
    // The trace ring in the log, newest first.
    const std::string log = read_file(r.log);
    EXPECT_TRUE(first_missing(log, {">DUMP_TRACE", "Dump of trace buffer.", "; PC", ";-0001", ";-0002", ">logfile"})
                    .empty())
        << log;
    // The window commands run: the stack view and the register window's file list need a
    // screen and show nothing; the memory windows' ASCII switches change the settings.
    const std::string changed = "Settings have changed. Use the SAVEDESK command to save change.\n";
    EXPECT_NE(p.out.find(">STACK\n>ASCIIF3\n" + changed + ">ASCIIF6\n" + changed + ">R\n>"), std::string::npos)
        << p.out;
    EXPECT_EQ(p.out.find("Command not available in this program."), std::string::npos) << p.out;
}

// The developer traces: DEBUGINT writes its own trace file and no other; the loader's trace
// (DEBUG1) is made only when a load has something to write into it.
TEST(ScriptRun, DebugTracesLeaveOnlyTheFilesThatWereWritten) {
    struct Case {
        std::string macro;
        bool ieee695_dat, test_dat;
    };
    const Case cases[] = {
        {"DEBUGINT\n", true, false},
        {"DEBUG1\n", false, false},
        {"DEBUG1\nHLOAD " + demo_s19().string() + "\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        Sandbox r;
        Program p({"-scriptfile", r.file("m.mac", c.macro + "QUIT\n").string()}, r.env());
        EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
        const fs::path cfg = r.dir.path() / "cfg";
        EXPECT_EQ(fs::exists(cfg / "ieee695.dat"), c.ieee695_dat);
        EXPECT_EQ(fs::exists(cfg / "test.dat"), c.test_dat);
        if (c.test_dat) EXPECT_NE(read_file(cfg / "test.dat").find("Valid file found."), std::string::npos);
    }
}

TEST(ScriptRun, SettingsProblemsNameTheFileAndTheReason) {
    Sandbox r;
    // A config folder below a plain file cannot be made, whoever runs the test.
    const fs::path plain = r.file("plain", "a file, not a folder");
    auto env = r.env({"VARNOK_CONFIG_DIR=" + (plain / "cfg").string()});
    Program p({}, env);
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    EXPECT_NE(p.err.find("Error in desktop files. Halting.\n"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find((plain / "cfg" / "BREVIKHCS08.dsk").string() + ": Not a directory"), std::string::npos)
        << p.err;

    // Default settings files that are damaged, in a data folder of their own.
    struct Case {
        std::string def;
        std::string message;
        std::string detail;
    };
    const fs::path data = r.dir.path() / "data";
    fs::create_directories(data);
    const Case cases[] = {
        {"[800]\0\0\x01\x02"s, "Error in desktop files. Halting.\n",
         "Settings file " + (data / "BREVIKHCS08.DEF").string() + " is damaged"},
        {"no sections in here\n", "Can't find default desktop files. Halting.\n",
         (data / "BREVIKHCS08.DEF").string() + ": names no default desktop file for a screen "},
    };
    for (const Case& c : cases) {
        std::ofstream(data / "BREVIKHCS08.DEF", std::ios::binary) << c.def;
        ProgramFolder fresh;
        Program q({}, environment(fresh, data));
        EXPECT_EQ(q.wait_exit(), 1) << q.out << q.err;
        EXPECT_NE(q.err.find(c.message + c.detail), std::string::npos) << q.err;
    }
}

}  // namespace
}  // namespace varnok::e2e
