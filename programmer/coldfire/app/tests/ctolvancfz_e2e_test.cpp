// CTolvanCFZ and TolvanCFZ started as programs against the simulated ColdFire V1 part and
// V2/V3/V4 board: one table of (arguments, command file, simulator) to (exit code, decisive
// status lines) run without a window as a production line runs it, covering every exit code
// a run can reach; the windowed program's start, its end and its command-line errors.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <regex>

#ifndef BREVIK_PROGRAM
#define BREVIK_PROGRAM ""  // these tests name their program
#endif
#include "platform/ini_file.h"
#include "program_support.h"
#include "programmer/common/testing/e2e_files.h"

namespace varnok::e2e {
namespace {

const std::string kScriptProgram = CTOLVANCFZ_PROGRAM;
const std::string kWindowedProgram = TOLVANCFZ_PROGRAM;

fs::path fixtures() { return programmer_fixtures("coldfire"); }

// {data}, {fixtures} and {dir} in a text become those folders.
std::string expand(std::string text, const fs::path& dir) { return expand_folders(std::move(text), fixtures(), dir); }

const std::string kV1 = "CM CFV1.CFP\n";
const std::string kV1Demo = "SS {fixtures}/cfv1_demo.s19\n";

struct Case {
    std::string name;
    std::vector<std::string> args;  // "{script}" is the command file
    std::string script;
    int code;
    std::vector<std::string> lines;  // in this order on standard output
    std::string simulator = "cfv1";
    std::vector<std::string> env{};
    bool empty_data = false;  // the shipped files are missing
};

std::vector<Case> cases() {
    return {
        {"V1: program, verify, checksum and upload", {"USB1", "{script}"},
         kV1 + "EM\nBM\n" + kV1Demo + "PM\nVM\nVC\nUM {dir}/upload.s19\n", 0,
         {"Initialized.", "Erased.", "Programmed.", "Verified.", "CRC-16 Checksum of device (vs S-record) ... Success.",
          "Uploaded.", "All programming steps completed."}},
        {"V2/V3/V4: the same program on the V2 board", {"V234", "USB1", "{script}"},
         "CM CFV2.CFP 0\nEM\nSS {fixtures}/cfv2_demo.s19\nPM\nVM\n", 0,
         {"ColdFire Core type detected as 52xx.", "Initialized.", "Programmed.", "Verified.",
          "All programming steps completed."},
         "cfv234"},
        {"QU ends the run with success, the pre-pass takes :DUMMYCOMMAND", {"USB1", "{script}"},
         ":DUMMYCOMMAND\nremark\nqu\nVM\n", 0,
         {"Pre-processed line 1 Ok ::DUMMYCOMMAND", "REM>remark", "CMD>qu"}},
        // The factory trim kept over the erase goes back where it came from, on a line of its own.
        {"EM puts the preserved trim back", {"USB1", "{script}"}, kV1 + "EM\n", 0,
         {"Preserved $000003FE: ", "Module has been erased.\nRe-programming preserved data ... $000003FE. Done.\n",
          "All programming steps completed."}},
        // The last progress text is the address after the range.
        {"UR uploads a range", {"USB1", "{script}"}, kV1 + "UR 400 40F {dir}/range.s19\n", 0,
         {"Uploading to ", "range.s19  Address $00000410. Uploaded.", "All programming steps completed."}},
        {"an empty command file", {"USB1", "{script}"}, "", 0, {"All programming steps completed."}},
        {"verify of an erased part", {"USB1", "{script}"}, kV1 + "EM\n" + kV1Demo + "VM\n", 3,
         {"should be $00.", "ERROR 3 during script!"}},
        {"an object file that does not exist", {"USB1", "{script}"}, kV1 + "SS {dir}/none.s19\nPM\n", 16,
         {"not found.", "ERROR 16 during script!"}},
        // Its only record holds a G: the file is an S-record file with a bad line, not an
        // unknown one.
        {"a stray character in the only record", {"USB1", "{script}"},
         kV1 + "SS {fixtures}/stray_character.s19\nPM\n", 2,
         {"ERROR - Invalid HEX character in S-Record file. (", "stray_character.s19 line 2)",
          "ERROR 2 during script!"}},
        {"an unopenable port", {"PORT=USB5", "INTERFACE=USBORVANE", "{script}"}, "VM\n", 32,
         {"Error - Port is not available.", "ERROR 32 during script!"}},
        {"a command before a module is chosen", {"USB1", "{script}"}, "VM\n", 33,
         {"Command is inactive for this .CFP file.", "ERROR 33 during script!"}},
        {"a bad hexadecimal argument", {"USB1", "{script}"}, kV1 + "BR 12G4 100\n", 39,
         {"Error converting hexadecimal command number.", "ERROR 39 during script!"}},
        {"the V2/V3/V4 module base left out", {"V234", "USB1", "{script}"}, "CM CFV2.CFP\n", 39,
         {"Error converting hexadecimal command number.", "ERROR 39 during script!"}, "cfv234"},
        {"no command file and no tolvan.cfg", {"USB1"}, "", 40,
         {"Configuration file not specified and file tolvan.cfg does not exist.", "ERROR 40 during script!"}},
        {"an algorithm file that does not exist", {"USB1", "{script}"}, "CM {dir}/none.CFP\n", 41,
         {".CFP file does not exist.", "ERROR 41 during script!"}},
        {"FREQ without its value", {"{script}", "FREQ"}, "", 42,
         {"Error in frequency on command line.", "ERROR 42 during script!"}},
        {"a bus clock the flash clock cannot be set for stops before any flash command",
         {"USB1", "{script}", "FREQ", "100000"}, kV1 + "EM\n", 13,
         {"The bus clock (100000 Hz) is outside the range the flash clock can be set for (175000 to 89774999 Hz).",
          "Device did not initialize.", "ERROR 13 during script!"}},
        {"an unknown single-letter switch", {"X", "{script}"}, "", 43,
         {"Error - Invalid command line parameter.", "ERROR 43 during script!"}},
        {"an HCS08 switch is no ColdFire switch", {"/NCL08", "{script}"}, "", 43,
         {"Error - Invalid command line parameter(/NCL08).", "ERROR 43 during script!"}},
        {"a command slot outside 1 to 35", {"USB1", "ACTIVATECOMMAND=36", "{script}"}, "", 43,
         {"Error - Invalid command line parameter(ACTIVATECOMMAND=36).", "ERROR 43 during script!"}},
        {"a cable that never answers", {"USB1", "{script}"}, kV1, 45,
         {"Lost contact with the interface.", "ERROR 45 during script!"}, "cfv1", {"VARNOK_SIM_FAULT=cable_dead"}},
        // The simulated faults strike at counted events: the first look at the first routine
        // the programmer runs (here at the choice), and the first erased sector of the V2 board.
        {"the link lost at the first run of a routine", {"USB1", "{script}"}, kV1 + "EM\n", 45,
         {"Loading programming algorithm", "Lost contact with the interface.", "ERROR 45 during script!"}, "cfv1",
         {"VARNOK_SIM_FAULT=link_lost_while_running"}},
        {"the link lost in the middle of the V2 board's erase", {"V234", "USB1", "{script}"}, "CM CFV2.CFP 0\nEM\n", 45,
         {"Initialized.", "Lost contact with the interface.", "ERROR 45 during script!"}, "cfv234",
         {"VARNOK_SIM_FAULT=link_lost_while_erasing"}},
        // The whole flash is in the algorithm file's ranges (the configuration field too); the
        // example's RAM function and data are not, and no flash programmer can keep them.
        {"RAM records in a flash program", {"USB1", "{script}"},
         kV1 + "EM\nSS " + (source_dir() / "examples/coldfire/demo.s19").string() + "\nPM\n", 53,
         {"Invalid addresses in srecord block from $00800000 to $00800009.", "ERROR 53 during script!"}},
        {"an HCS08 pre-pass keyword", {"USB1", "{script}"}, "VM\n:POWERUPDELAY 4\n", 47,
         {"Pre-Processing Error on line 2 of script.(':POWERUPDELAY 4')", "ERROR 47 during script!"}},
        {"a port text that suits no interface", {"PORT=2", "INTERFACE=USBORVANE", "{script}"}, "", 54,
         {"Error in Port/Interface settings on commandline.", "ERROR 54 during script!"}},
        {"the chooser file is missing", {"USB1", "{script}"}, "", 99, {"CPRGVIDM.DEF"}, "cfv1", {}, true},
    };
}

class CaseRun {
public:
    explicit CaseRun(const Case& c) {
        write(dir_.path() / "script.txt", expand(c.script, dir_.path()));
        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back(a == "{script}" ? (dir_.path() / "script.txt").string() : expand(a, dir_.path()));
        fs::create_directories(dir_.path() / "nodata");
        std::vector<std::string> env =
            environment(dir_, c.empty_data ? dir_.path() / "nodata" : source_data(), c.simulator);
        // The console run: no display and no Qt platform asked for.
        env.push_back("QT_QPA_PLATFORM=");
        for (const auto& e : c.env) env.push_back(e);
        program_ = std::make_unique<Program>(args, env, kScriptProgram);
    }
    int wait() { return program_->wait_exit(); }
    const std::string& out() const { return program_->out; }
    const std::string& err() const { return program_->err; }
    const fs::path& dir() const { return dir_.path(); }

private:
    ProgramFolder dir_;
    std::unique_ptr<Program> program_;
};

std::string test_name(const ::testing::TestParamInfo<std::size_t>& info) { return case_test_name(cases()[info.param].name); }

// One case of the table each (the test's shards run them side by side).
class EveryReachableExitCode : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryReachableExitCode, OfCTolvanCFZ) {
    run_script_case<CaseRun>(cases()[GetParam()], [](const Case& c, CaseRun& r) {
        if (c.name != "V1: program, verify, checksum and upload") return;
        // The upload holds what was programmed.
        const std::string upload = read_file(r.dir() / "upload.s19");
        EXPECT_FALSE(upload.empty());
        EXPECT_NE(upload.find("\r\n"), std::string::npos);
    });
}

INSTANTIATE_TEST_SUITE_P(Table, EveryReachableExitCode, ::testing::Range<std::size_t>(0, cases().size()), test_name);

TEST(CTolvanCFZ, HelpAndVersion) {
    ProgramFolder dir;
    Program help({"--help"}, environment(dir, source_data(), ""), kScriptProgram);
    EXPECT_EQ(help.wait_exit(), 0);
    EXPECT_NE(help.out.find("Usage: CTolvanCFZ"), std::string::npos);
    Program version({"--version"}, environment(dir, source_data(), ""), kScriptProgram);
    EXPECT_EQ(version.wait_exit(), 0);
    EXPECT_NE(version.out.find("Version 1.01"), std::string::npos);
}

TEST(TolvanCFZ, StartsOnBothFamiliesAndStoresItsSettingsWhenEnded) {
    struct Family {
        std::vector<std::string> args;
        std::string simulator;
        std::string detected;
    };
    for (const Family& f : {Family{{"USB1"}, "cfv1", "BDM ORVANE detected"},
                            Family{{"V234", "USB1"}, "cfv234", "USB-OV-CF detected"}}) {
        SCOPED_TRACE(f.simulator);
        ProgramFolder dir;
        Program p(f.args, environment(dir, source_data(), f.simulator), kWindowedProgram);
        ASSERT_TRUE(p.wait_for(f.detected)) << p.out << p.err;
        ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
        EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
        const IniFile desk = IniFile::load(dir.path() / "cfg" / "Tolvancfz.dsk");
        EXPECT_EQ(desk.read_int("STARTUP", "PORT", 0), 21) << read_file(dir.path() / "cfg" / "Tolvancfz.dsk");
        EXPECT_FALSE(desk.read_string("MAINWIN", "MAINWIN_WIDTH", "").empty());
    }
}

// The example's flash part programmed with the shipped V1 algorithm file as the README shows
// (its flash configuration field at $400-$40F included, no V switch), and the part handed to
// the debugger: the programmer's memory image (VARNOK_SIM_MEMORY) starts BrevikCFW's part
// (VARNOK_SIM_FLASH), where the debugger's own S-records verify.
TEST(CTolvanCFZ, ProgramsTheExampleAndHandsThePartToTheDebugger) {
    ProgramFolder dir;
    const fs::path example = source_dir() / "examples" / "coldfire";
    const fs::path memory = dir.path() / "memory.bin";
    write(dir.path() / "script.txt", "CM CFV1.CFP\nEM\nSS " + (example / "demo_flash.s19").string() + "\nPM\nVM\n");
    auto env = environment(dir, source_data(), "cfv1");
    env.push_back("QT_QPA_PLATFORM=");
    env.push_back("VARNOK_SIM_MEMORY=" + memory.string());
    {
        Program p({"USB1", (dir.path() / "script.txt").string()}, env, kScriptProgram);
        ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
        EXPECT_EQ(first_missing(p.out, {"Programmed.", "Verified.", "All programming steps completed."}), "") << p.out;
    }
    // What the example's build says the programmer leaves in the part: its flash bytes (the
    // factory trim at $3FE-$3FF is kept by the erase).
    const std::string image = read_file(memory);
    const std::string flash = read_file(example / "demo_flash.bin");
    ASSERT_GE(image.size(), 0x20000u);
    ASSERT_FALSE(flash.empty());
    for (std::size_t a = 0; a < flash.size(); ++a)
        if (a != 0x3FE && a != 0x3FF) ASSERT_EQ(image[a], flash[a]) << "at " << std::hex << a;
    for (std::size_t a = flash.size(); a < 0x20000; ++a) ASSERT_EQ(static_cast<unsigned char>(image[a]), 0xFF) << a;

    ProgramFolder debug;
    std::ofstream(debug.path() / "run.mac") << "VERIFY " << (example / "demo_flash.s19").string() << "\nQUIT\n";
    auto debug_env = environment(debug, source_data(), "cfv1");
    debug_env.push_back("VARNOK_SIM_FLASH=" + memory.string());
    Program brevik({"-scriptfile", (debug.path() / "run.mac").string()}, debug_env, BREVIKCFW_PROGRAM);
    EXPECT_EQ(brevik.wait_exit(), 0) << brevik.out << brevik.err;
    EXPECT_EQ(first_missing(brevik.out, {">VERIFY", "verified."}), "") << brevik.out << brevik.err;
}

// Without a display nobody can answer the connection dialog: a cable that never answers
// ends the windowed programmer with 1, as Abort in the dialog does.
TEST(TolvanCFZ, ADeadCableWithoutADisplayEndsWithOne) {
    ProgramFolder dir;
    auto env = environment(dir, source_data(), "cfv1");
    env.push_back("VARNOK_SIM_FAULT=cable_dead");
    Program p({"USB1"}, env, kWindowedProgram);
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    EXPECT_NE(p.err.find("no display to ask on - Abort."), std::string::npos) << p.err;
    // Each answer of the dialog tries the cable once more; the connection does not go on
    // detecting a cable that was not found (each detection waits out its time-out).
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::size_t answers = count(p.err, "no display to ask on - Connect");
    EXPECT_GE(answers, 1u) << p.err;
    EXPECT_LE(count(p.out, "Could not contact VNK Hardware Interface."), answers + 1) << p.out;
}

TEST(TolvanCFZ, CommandLineErrorsEndWithTheirCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {{"LPT9"}, 43, "Error - Invalid command line parameter(LPT9)."},
        {{"/NCL08"}, 43, "Error - Invalid command line parameter(/NCL08)."},
        {{"USB1", "IO_DELAY_CNT", "x"}, 42, "Error in io_delay_cnt number on command line."},
        {{"PORT=2", "INTERFACE=USBORVANE"}, 54, "Error in Port/Interface settings on commandline."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ProgramFolder dir;
        Program p(c.args, environment(dir, source_data(), "cfv1"), kWindowedProgram);
        EXPECT_EQ(p.wait_exit(), c.code) << p.out << p.err;
        EXPECT_NE((p.out + p.err).find(c.text), std::string::npos) << p.out << p.err;
    }
    ProgramFolder dir;
    Program help({"--help"}, environment(dir, source_data(), ""), kWindowedProgram);
    EXPECT_EQ(help.wait_exit(), 0);
    EXPECT_NE(help.out.find("Usage: TolvanCFZ"), std::string::npos);
}

} // namespace
} // namespace varnok::e2e
