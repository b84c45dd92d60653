// BrevikCFW without a display against the simulated ColdFire V1 part holding the gcc-built
// example in flash: a whole session from a macro file with its log checked, a link lost in
// the middle of a run, a run stopped by a key, and the command-line switches. After each run
// the part's memory (VARNOK_SIM_MEMORY) must hold the example exactly as its S-records say:
// no HALT word left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <fstream>

#include "program_support.h"

namespace varnok::e2e {
namespace {

fs::path example(const char* name) { return source_dir() / "examples" / "coldfire" / name; }

// The data bytes of an S-record file (S1, S2 and S3 records) by address.
std::map<std::uint32_t, std::uint8_t> srec_bytes(const fs::path& file) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::istringstream in(read_file(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 10 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
        const unsigned address_chars = 2u * static_cast<unsigned>(line[1] - '0' + 1);
        const unsigned count = std::stoul(line.substr(2, 2), nullptr, 16);
        std::uint32_t address = std::stoul(line.substr(4, address_chars), nullptr, 16);
        for (unsigned i = 0; i + address_chars / 2 + 1 < count; ++i)
            bytes[address + i] =
                static_cast<std::uint8_t>(std::stoul(line.substr(4 + address_chars + 2 * i, 2), nullptr, 16));
    }
    return bytes;
}

// The part's flash from 0 (128 KB), then its RAM from 0x800000 (16 KB).
void expect_example_intact(const fs::path& memory_file) {
    const std::string image = read_file(memory_file);
    ASSERT_EQ(image.size(), 0x24000u) << "memory image";
    for (const auto& [address, value] : srec_bytes(example("demo.s19"))) {
        const std::uint32_t at = address >= 0x800000 ? address - 0x800000 + 0x20000 : address;
        EXPECT_EQ(static_cast<std::uint8_t>(image.at(at)), value) << "at " << std::hex << address;
    }
}

struct Session {
    ProgramFolder dir;
    fs::path memory = dir.path() / "memory.bin";
    std::vector<std::string> env(std::vector<std::string> extra = {}) const {
        auto e = environment(dir, source_data(), example("demo_sim.ini").string());
        e.push_back("VARNOK_SIM_MEMORY=" + memory.string());
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    fs::path macro(const std::string& text) const {
        const fs::path p = dir.path() / "session.mac";
        std::ofstream(p) << text;
        return p;
    }
};

TEST(BrevikCfwSession, DebugsTheGccProgramFromAMacroFile) {
    Session r;
    const std::string elf = example("demo.elf").string();
    // Logged, so every stop's message shows: without a log, a message repeated within half a
    // second is shown only twice, and the simulated cable answers at once at the fast pace.
    const fs::path mac = r.macro(
        "logfile " + (r.dir.path() / "session.log").string() + "\n"
        "REG\n"                        // hot-sync: the part is halted where it ran
        "RESET\n"                      // connect again with a reset
        "REG\n"
        "LOAD " + elf + "\n"
        "BR main\n"                    // flash: a hardware slot
        "GO\n"
        "REG\n"
        "STEP\n"
        "REG\n"
        "BR ram_accumulate\n"          // in RAM: a HALT word
        "GO\n"
        "REG\n"
        "NOBR\n"
        "COUNTER ram_accumulate\n"
        "BR finish\n"
        "COUNT\n"
        "COUNTER\n"
        "NOBR\n"
        "PC _start\n"                  // assembly: a label of the symbol table only
        "TIME _start finish\n"
        "DUMP 80002A 80002D\n"         // counter: 3 when finish is reached
        "BF 800100 800103 5A\n"
        "DUMP 800100 800103\n"
        "D0 1234\n"
        "STATUS\n"
        "VERIFY " + example("demo.s19").string() + "\n"
        "QUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string missing = first_missing(
        p.out, {"BDM ORVANE detected",
                // REG: the CPU window's ten lines.
                ">REG", "D0 ", "   A0 ", "D7 ", "   A7 ", "SR =  ", "PC 0000043A   VB",
                ">RESET", "CPU reset by debugger.",
                ">REG", "PC 00000410   VB",
                "detected as file type 'ELF/DWARF'.", "File loaded properly.",
                ">BR main", "main : 0001",
                ">GO", "Waiting for keystroke or breakpoint ...", "Preset breakpoint encountered.",
                ">REG", "PC 000004A2   VB",
                ">STEP", ">REG", "PC 000004A6   VB",
                ">BR ram_accumulate", "ram_accumulate : 0001", ">GO", "Preset breakpoint encountered.", ">REG",
                "PC 00800000   VB", ">COUNTER ram_accumulate", ">BR finish", "finish : 0001", ">COUNT", "Preset breakpoint encountered.",
                ">COUNTER", "Existing counters are:",
                ">PC _start", ">TIME _start finish", "Preset breakpoint encountered.", "Total time > ",
                ">DUMP 80002A 80002D", "0080002A 00 00 00 03",
                ">DUMP 800100 800103", "00800100 5A 5A 5A 5A",
                ">STATUS", "Dn = 00001234",
                ">VERIFY", "verified.",
                ">QUIT"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    expect_example_intact(r.memory);
}

TEST(BrevikCfwSession, WatchedVariablesAndTheMemoryWindowShowTheStoppedProgram) {
    Session r;
    const fs::path log = r.dir.path() / "windows.log";
    // Stopped in finish, the main loop has run three times.
    const fs::path mac = r.macro("LOAD " + example("demo.elf").string() +
                                 "\nBR 498\nGO\nlogfile " + log.string() +
                                 "\nEVAL counter\nWHEREIS 80002A\n"
                                 "VAR counter\nVAR total\nVAR last_point\nVAR.W samples\n"
                                 "MM 800100 12 34\nMM.L 800104 89ABCDEF\nMD 800100\nSNAPSHOT\nlogfile\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string text = read_file(log);
    const std::string missing = first_missing(
        text, {">EVAL counter", "0080002AH 8388650T",
               ">WHEREIS 80002A", "0080002A = counter",
               ">SNAPSHOT",
               // The memory window over 32-bit addresses, as MM left the bytes.
               "*Memory Window 1 - SNAPSHOT", "* 00800100  12 34 ", "89 AB CD EF",
               // The C variables with their values at the stop: counter reached 3, total and
               // last_point.y are the sum of the samples 7, 10, ... 28.
               "*Variables Window - SNAPSHOT", "*counter : $00000003", "*total : $0000008C",
               "*last_point : [Structure] : $00 02 00 8C", "*samples : $0007"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << text << p.out;
    EXPECT_EQ(p.out.find("Command not available"), std::string::npos) << p.out;
}

// A pass count holds beside another breakpoint, in flash (hardware slots) and in RAM (HALT
// words): scale's third pass comes with i = 2 in D0, ram_accumulate's third with the third
// sample (7) as its value.
TEST(BrevikCfwSession, APassCountHoldsBesideAnotherBreakpoint) {
    struct Case {
        const char* breakpoints;
        const char* pc;
        const char* d0;
    };
    const Case cases[] = {
        {"BR finish\nBR scale 3\n", "PC 0000043C", "D0 00000002"},
        {"BR finish\nBR ram_accumulate 3\n", "PC 00800000", "D1 00000007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.breakpoints);
        Session r;
        const fs::path mac = r.macro("HLOAD " + example("demo.elf").string() + "\n" + c.breakpoints + "GO\nREG\nQUIT\n");
        Program p({"-scriptfile", mac.string()}, r.env());
        ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
        EXPECT_TRUE(first_missing(p.out, {">GO", "Preset breakpoint encountered.", ">REG", c.d0, c.pc}).empty()) << p.out;
        expect_example_intact(r.memory);
    }
}

// Stopped in ram_accumulate (the .ramcode section, outside the address range of demo.c's unit
// record), a global is in scope all the same; an array shows its first bytes as a structure
// does, not as something unknown.
TEST(BrevikCfwSession, GlobalsAndArraysShowTheirValuesInARamFunction) {
    Session r;
    const fs::path log = r.dir.path() / "ram.log";
    const fs::path mac = r.macro("HLOAD " + example("demo.elf").string() +
                                 "\nVAR counter\nVAR samples\nVAR samples[1]\nBR ram_accumulate\nGO\nlogfile " +
                                 log.string() + "\nSNAPSHOT\nMAP\nlogfile\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string text = read_file(log);
    // The first pass: fill_samples(0) stored scale(0), scale(1), ... = 1, 4, 7, 10.
    const std::string missing = first_missing(
        text, {"*Variables Window - SNAPSHOT", "*counter : $00000000", "*samples : [Array] : $00 01 00 04 00 07 00 0A",
               "*samples[1] : $0004"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << text;
    EXPECT_EQ(text.find("[Out Of Scope]"), std::string::npos) << text;
    // The symbol list: a global's scope is the whole program, RAM code included.
    const auto counter = text.find("\ncounter ");
    ASSERT_NE(counter, std::string::npos) << text;
    const std::string row = text.substr(counter + 1, text.find('\n', counter + 1) - counter - 1);
    EXPECT_NE(row.find("$00000000   $0080"), std::string::npos) << row;
}

TEST(BrevikCfwSession, ALinkLostDuringARunIsRecoveredThroughTheConnectionDialog) {
    Session r;
    // The start-up's endless loop after main runs until the cable stops answering.
    const fs::path mac = r.macro("LOAD " + example("demo.elf").string() +
                                 "\nBR ram_accumulate\nBR scale\nGO 436\nREG\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env({"VARNOK_SIM_FAULT=link_lost_while_running"}));
    // The GO the lost link cut short failed: a run without a display ends with code 2.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    // Without a display the dialog's answer is Connect, written on the error stream.
    EXPECT_NE(p.err.find("no display to ask on - Connect"), std::string::npos) << p.err;
    const std::string missing = first_missing(
        p.out, {">GO", "Command failed: the link to the target was lost while it ran", ">REG", "PC ", ">QUIT"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    expect_example_intact(r.memory);
}

// Data the part does not take fails the load with its range and the run's error code: an
// S-record at an address where nothing is decoded (the part's bus error), and the example's
// ELF on a part whose flash does not hold it (flash takes no plain writes). A load into RAM
// still loads, and so does the RAM part of the ELF.
TEST(BrevikCfwSession, LoadsThatDoNotReachThePartFailWithTheirRange) {
    struct Case {
        const char* name;
        bool example_in_flash;
        std::string commands;
        std::vector<std::string> expected;
    };
    ProgramFolder files;
    const fs::path nowhere = files.path() / "nowhere.s19", ram = files.path() / "ram.s19";
    std::ofstream(nowhere) << "S3090040000001020304AC\n";  // $400000: between flash and RAM
    std::ofstream(ram) << "S30900800100010203046B\n";
    const Case cases[] = {
        {"undecoded address", true, "LOADV " + ram.string() + "\nLOADV " + nowhere.string() + "\nDUMP 800100 800103\n",
         {">LOADV", "Loading ...  loaded.", ">LOADV", "Loading ...",
          "Load failed - the target refused the data at $00400000-$00400003 (bus error: no memory there takes data).",
          ">DUMP 800100 800103", "00800100 01 02 03 04"}},
        {"flash without the example", false, "LOAD " + example("demo.elf").string() + "\nDUMP 800000 800001\n",
         {"File loaded properly.", "Downloading object data ... Failed.",
          "Load failed - the data written at $00000000-$000003FF did not reach the target ($00000001 reads FF, "
          "written 80)", "The rest was written.", ">DUMP 800000 800001", "00800000 20 2F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session r;
        const fs::path mac = r.macro(c.commands + "QUIT\n");
        auto env = c.example_in_flash ? r.env() : environment(r.dir, source_data(), "cfv1");
        Program p({"-scriptfile", mac.string()}, env);
        EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
        const std::string missing = first_missing(p.out, c.expected);
        EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
        EXPECT_EQ(p.out.find("Done."), std::string::npos) << p.out;
    }
}

// A cable that does not answer its identification ends the connection's try there: the
// dialog follows at once (each Connect taken without a display asks the cable once more),
// instead of every step of the connection and its check detecting the cable again.
TEST(BrevikCfwSession, ASilentCableIsAskedOncePerTry) {
    Session r;
    Program p({"-scriptfile", r.macro("REG\nQUIT\n").string()}, r.env({"VARNOK_SIM_FAULT=cable_dead"}));
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::size_t connects = count(p.err, "no display to ask on - Connect");
    EXPECT_NE(p.err.find("no display to ask on - Abort."), std::string::npos) << p.err;
    EXPECT_EQ(count(p.out, "Could not contact VNK Hardware Interface."), connects + 1) << p.out << p.err;
    EXPECT_EQ(p.out.find("ACK - Error during SYNC."), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find(">REG"), std::string::npos) << p.out;
}

// A dead cable keeps the start-up retrying; SIGTERM, once or twice, is heard there and ends
// the program with its code before the macro runs.
TEST(BrevikCfwSession, StopSignalsAreHeardWhileTheStartUpRetriesADeadCable) {
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two signals" : "one signal");
        Session r;
        const fs::path mac = r.macro("REG\nQUIT\n");
        Program p({"-scriptfile", mac.string()}, r.env({"VARNOK_SIM_FAULT=cable_dead"}));
        // The start-up meets the cable that does not answer and goes on retrying it: its first
        // failed contact says so, and the stop signals' handler was in place before it began.
        ASSERT_TRUE(p.wait_for("Could not contact VNK Hardware Interface.")) << p.out << p.err;
        p.signal(SIGTERM);
        if (twice) p.signal(SIGTERM);
        // Without the signal the start would end with 1 after the dialog's tries.
        EXPECT_EQ(p.wait_exit(), 128 + SIGTERM) << p.out << p.err;
        EXPECT_EQ(p.out.find(">REG"), std::string::npos) << p.out;
    }
}

// An ELF file whose data segment loads at another physical address than it runs: the
// load-address question, with nobody to answer it, goes to standard error with its answer.
TEST(BrevikCfwSession, TheLoadAddressQuestionAndItsAnswerGoToStandardError) {
    Session r;
    const fs::path elf = source_dir() / "debuginfo" / "readers" / "tests" / "fixtures" / "cf_o0.elf";
    const fs::path mac = r.macro("LOAD " + elf.string() + "\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    p.wait_exit();
    EXPECT_NE(p.err.find("Warning: This file may utilize the p_paddr field in the ELF program header(s)"),
              std::string::npos)
        << p.err;
    EXPECT_NE(p.err.find("no display to ask, answered Yes (p_paddr)."), std::string::npos) << p.err;
    EXPECT_EQ(p.out.find("p_paddr"), std::string::npos) << "the question is not a status line: " << p.out;
}

TEST(BrevikCfwSession, AKeyStopsARunAndPutsEveryBreakpointWordBack) {
    Session r;
    // The start-up's endless loop after main never reaches either breakpoint.
    const fs::path mac = r.macro("LOAD " + example("demo.elf").string() +
                                 "\nBR ram_accumulate\nBR scale\nPC 436\nGO\nREG\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    ASSERT_TRUE(p.wait_for("Waiting for keystroke or breakpoint ...")) << p.out << p.err;
    p.type("x");
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string missing = first_missing(p.out, {">GO", "Aborted by user.", ">REG", "PC 00000436   VB", ">QUIT"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    expect_example_intact(r.memory);
}

TEST(BrevikCfwCommandLine, SwitchesAndTheirErrors) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"IO_DELAY_CNT", "0"}, 1, "Error in io_delay_cnt number on command line."},
        {{"io_delay_cnt", "zz"}, 1, "Error in io_delay_cnt number on command line."},
        {{"RESET_DELAY", "100"}, 0, "reset_delay set to 100 milliseconds."},
        {{"RESET_DELAY", "x1"}, 1, "Error in reset_delay number on command line."},
        {{"PCI_DELAY", "q"}, 1, "Error in PCI_DELAY number on command line."},
        {{"GO"}, 1, "Error - invalid command line parameter."},
        {{"-scriptfile", "/nonexistent/none.mac"}, 1, "Error in -scriptfile parameter."},
        {{example("demo.s19").string()}, 0, "; Commandline Parameter"},
    };
    for (const auto& c : cases) {
        Session r;
        std::vector<std::string> args = c.args;
        // Runs that start go on to a macro that ends them.
        if (c.exit_code == 0) {
            args.push_back("-scriptfile");
            args.push_back(r.macro("QUIT\n").string());
        }
        Program p(args, r.env());
        EXPECT_EQ(p.wait_exit(), c.exit_code) << c.args.front() << "\n" << p.out << p.err;
        EXPECT_NE((p.out + p.err).find(c.expected), std::string::npos) << c.args.front() << "\n" << p.out << p.err;
    }
}

}  // namespace
}  // namespace varnok::e2e
