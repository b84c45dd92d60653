// Whole debugging sessions of the real program against the simulated cable and target, run
// offscreen from a start-up macro with a log file: load, breakpoints, run control, registers,
// memory, counters, timing and verify; and the target memory after a run ended by a key and
// after a run that lost its cable.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <sstream>

#include "program_support.h"

namespace varnok::e2e {
namespace {

struct Session {
    ProgramFolder dir;
    fs::path log = dir.path() / "session.log";
    fs::path memory = dir.path() / "memory.bin";
    std::vector<std::string> env(const std::vector<std::string>& more = {}) const {
        auto e = environment(dir, source_data());
        e.push_back("VARNOK_SIM_MEMORY=" + memory.string());
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    fs::path macro(const std::string& text) const {
        const fs::path m = dir.path() / "startup.mac";
        std::ofstream(m) << text;
        return m;
    }
};

TEST(BrevikSession, FullSessionFromAStartupMacro) {
    Session r;
    const std::string s19 = demo_s19().string();
    const fs::path mac = r.macro("logfile " + r.log.string() + "\n" +
                                 "RESET\n"
                                 "LOADV " + s19 + "\n"
                                 "PC 100\n"
                                 "BR 0105\nBR 0109\nBR 0114\nBR 011A\n"
                                 "GO\nREG\n"
                                 "NOBR\nBR 011A\n"
                                 "GO\nREG\n"
                                 "STEP\nREG\n"
                                 "NOBR\nBR 0109\nTRACE\nREG\nNOBR\nBR 011A\n"
                                 "A 55\nHX 1234\nREG\n"
                                 "BF 200 20F AA\nBF.W 210 210 BEEF\nDUMP 200 211\nDUMP.W 210 211\n"
                                 "COUNTER 0109\nCOUNT 100\nCOUNTER\n"
                                 "TIME 100\n"
                                 "NOBR\nPC 100\nBGND_TIME 2\n"
                                 "VERIFY " + s19 + "\n"
                                 "BF 110 110 00\n"
                                 "VERIFY " + s19 + "\n"
                                 "LOADV " + s19 + "\n"
                                 "VERIFY " + s19 + "\n"
                                 "logfile\n"
                                 "QUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    // The second VERIFY finds the byte changed on purpose: an error of the run.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    EXPECT_NE(p.err.find(": 1 error reported; exit code 2."), std::string::npos) << p.err;
    const std::string log = read_file(r.log);
    const std::vector<std::string> expected = {
        ">RESET", "CPU reset by debugger.",
        ">LOADV ", "Loading ...  loaded.", "Load time was ",
        ">PC 100",
        ">BR 011A", "0105 : 0001", "0109 : 0001", "0114 : 0001", "011A : 0001",
        ">GO", "Waiting for keystroke or breakpoint ...", "Preset breakpoint encountered.",
        ">REG", "PC:0105 A:52 HX:0000 ",
        ">GO", "Preset breakpoint encountered.",
        ">REG", "PC:011A A:0A HX:0400 SP:03FF",
        ">STEP", ">REG", "PC:011B ",
        ">BR 0109", ">TRACE", "Tracing until keystroke or breakpoint ...", "Preset breakpoint encountered.",
        "Press F7 to view trace buffer.",
        ">REG", "PC:0109 ",
        ">A 55", ">HX 1234", ">REG", "PC:0109 A:55 HX:1234 SP:03FF",
        ">BF 200 20F AA", " done", ">BF.W 210 210 BEEF", " done",
        ">DUMP 200 211", "Dumping memory data, Press any key to abort.",
        "00000200 AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA", "00000210 BE EF",
        ">DUMP.W 210 211", "00000210 BEEF",
        ">COUNTER 0109", ">COUNT 100", "Waiting for keystroke or breakpoint ...", "Preset breakpoint encountered.",
        ">COUNTER", "Existing counters are:", "0109",
        ">TIME 100", "Total time > ",
        ">BGND_TIME 2", "Recording time between BGND instructions, Press any key to stop.",
        "First and last times may not be accurate!", "PC=011B DELTA_TIME=", "PC=011B DELTA_TIME=",
        ">VERIFY ", "Verifying ...  verified.", "Verify time was ",
        ">BF 110 110 00",
        ">VERIFY ", "Verify error at address 0110",
        ">LOADV ", "Loading ...  loaded.",
        ">VERIFY ", "Verifying ...  verified.",
        ">logfile",
    };
    const std::string missing = first_missing(log, expected);
    EXPECT_TRUE(missing.empty()) << "missing in log: " << missing << "\n" << log;
    // Standard output is a pipe here: each progress line appears once, finished, with no
    // carriage returns of a terminal redraw.
    EXPECT_EQ(p.out.find('\r'), std::string::npos) << p.out;
    std::size_t loads = 0;
    for (std::size_t at = p.out.find("Loading ..."); at != std::string::npos; at = p.out.find("Loading ...", at + 1)) {
        ++loads;
        EXPECT_EQ(p.out.compare(at, 21, "Loading ...  loaded.\n"), 0) << p.out.substr(at, 40);
    }
    EXPECT_EQ(loads, 2u) << p.out;
    EXPECT_EQ(log.find("Could not write"), std::string::npos) << log;
    EXPECT_EQ(log.find("Lost contact"), std::string::npos) << log;

    const std::string image = memory_image(r.memory);
    expect_program_intact(image);
    for (std::uint16_t a = 0x200; a <= 0x20F; ++a) EXPECT_EQ(static_cast<std::uint8_t>(image[a]), 0xAA);
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x210]), 0xBE);
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x211]), 0xEF);
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x82]), 0x37) << "the loop's total";
}

// Without a terminal (standard output is a pipe here) the download's progress marks, which
// a terminal redraws in place, leave one finished line.
TEST(BrevikSession, ProgressLinesThroughAPipeAppearOnce) {
    Session r;
    const fs::path demo = demo_s19().parent_path() / "demo";
    const fs::path mac = r.macro("HLOAD " + demo.string() + "\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_EQ(p.out.find('\r'), std::string::npos) << p.out;
    const auto first = p.out.find("Downloading object data");
    ASSERT_NE(first, std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("Downloading object data", first + 1), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Downloading object data ... Done.\n"), std::string::npos) << p.out;
    expect_program_intact(memory_image(r.memory));
}

// A run that never reaches its breakpoints: an endless loop at $0300 in RAM.
std::string endless_run_macro(const std::string& s19) {
    return "LOADV " + s19 + "\n" +
           "BF 300 300 20\nBF 301 301 FE\n"
           "BR 0105\nBR 0109\nBR 0114\nBR 011A\nCOUNTER 010F\n"
           "GO 300\n"
           "REG\n"
           "QUIT\n";
}

TEST(BrevikSession, ARunEndedByAKeyLeavesNoBreakpointByte) {
    Session r;
    const fs::path mac = r.macro(endless_run_macro(demo_s19().string()));
    Program p({"-scriptfile", mac.string()}, r.env());
    ASSERT_TRUE(p.wait_for("Waiting for keystroke or breakpoint ...")) << p.out << p.err;
    p.type("x");
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string missing = first_missing(p.out, {">GO 300", "Aborted by user.", ">REG", "PC:030", ">QUIT"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    expect_program_intact(memory_image(r.memory));
}

// Without a display and with standard input at its end nobody can press the key a command
// waits for: it takes its way on at once instead of waiting for ever.
TEST(BrevikSession, AWaitForAKeyEndsWhenNoKeyCanCome) {
    Session r;
    const fs::path mac = r.macro("_GOBDCOFF\nREM after the wait\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    p.close_stdin();
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {"Waiting for keypress to reset part...", ">REM after the wait", ">QUIT"}), "")
        << p.out;
}

// A run without a display never writes its offscreen window places into the user's desktop
// file: SAVEDESK there keeps the layout and screen the file holds.
TEST(BrevikSession, HeadlessSavedeskKeepsTheUsersLayout) {
    Session r;
    const fs::path desk = r.dir.path() / "cfg" / "BREVIKHCS08.dsk";
    {
        Program first({"-scriptfile", r.macro("QUIT\n").string()}, r.env());
        ASSERT_EQ(first.wait_exit(), 0) << first.out << first.err;
    }
    ASSERT_TRUE(fs::exists(desk));
    auto layout_lines = [&desk] {
        std::string kept;
        std::istringstream in(read_file(desk));
        for (std::string line; std::getline(in, line);)
            if (line.find("_LEFT=") != std::string::npos || line.find("_TOP=") != std::string::npos ||
                line.find("_WIDTH=") != std::string::npos || line.find("_HEIGHT=") != std::string::npos ||
                line.rfind("WIDTH=", 0) == 0 || line.rfind("HEIGHT=", 0) == 0)
                kept += line + "\n";
        return kept;
    };
    const std::string before = layout_lines();
    ASSERT_FALSE(before.empty());
    Program p({"-scriptfile", r.macro("SAVEDESK\nQUIT\n").string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_NE(p.out.find(">SAVEDESK"), std::string::npos) << p.out;
    EXPECT_EQ(layout_lines(), before);
}

// The cable is lost at the debugger's first look at the run, whether the run would go on for
// ever or reach a breakpoint at once (a NOP before it): the connection dialog comes, Connect is
// taken, and no breakpoint byte is left in the target.
void expect_run_loses_its_cable(const std::string& macro) {
    Session r;
    const fs::path mac = r.macro(macro);
    Program p({"-scriptfile", mac.string()}, r.env({"VARNOK_SIM_FAULT=link_lost_while_running"}));
    // The GO the lost link cut short failed: a run without a display ends with code 2.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    // The connection dialog came (its text on the error stream without a display), Connect
    // was taken, the cable identified again and the run ended with the target reset. The
    // dialog names the cable, the part that stopped answering.
    EXPECT_NE(p.err.find("Can't communicate with BDM Interface Cable. Check power and connections."), std::string::npos)
        << p.err;
    EXPECT_NE(p.err.find("no display to ask on - Connect (port 21)."), std::string::npos) << p.err;
    // The dialog looked at the cable, which did not answer then.
    EXPECT_NE(p.err.find("VARNOK Connection Manager: Cable Detected : No\n"), std::string::npos) << p.err;
    const std::string missing =
        first_missing(p.out, {">GO 300", "Waiting for keystroke or breakpoint ...", "BDM ORVANE detected",
                              "Command failed: the link to the target was lost while it ran", ">REG", ">QUIT"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.out;
    EXPECT_EQ(p.out.find("Preset breakpoint encountered."), std::string::npos) << p.out;
    expect_program_intact(memory_image(r.memory));
}

TEST(BrevikSession, AnEndlessRunThatLosesItsCableIsReconnectedAndLeavesNoBreakpointByte) {
    expect_run_loses_its_cable(endless_run_macro(demo_s19().string()));
}

TEST(BrevikSession, ARunToABreakpointThatLosesItsCableIsReconnectedAndLeavesNoBreakpointByte) {
    expect_run_loses_its_cable("LOADV " + demo_s19().string() +
                               "\nBF 300 301 9D\nBR 0105\nBR 0109\nCOUNTER 010F\nBR 0301\nGO 300\nREG\nQUIT\n");
}

// A desktop file of several hundred kilobytes (a tool kept adding to it) is read once at the
// start, not again for every key: the file is opened for reading once in the whole run.
TEST(BrevikSession, ABigDesktopFileIsReadOnce) {
    Session r;
    std::string desktop = read_file(source_data() / "BREVIK1024.DSK");
    desktop += "\n[HISTORY]\n";
    for (int i = 0; i < 10000; ++i) desktop += "LINE" + std::to_string(i) + "=REG ; a line typed long ago\n";
    ASSERT_GT(desktop.size(), 300u * 1024);
    const fs::path file = r.dir.path() / "cfg" / "BREVIKHCS08.dsk";
    std::ofstream(file, std::ios::binary) << desktop;
    // Every read of the file ends with a close that wrote nothing.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_CLOSE_NOWRITE), 0);
    const fs::path mac = r.macro("REG\nREG\nREG\nQUIT\n");
    Program p({"-scriptfile", mac.string()}, r.env());
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {">REG", ">REG", ">REG", ">QUIT"}), "") << p.out;
    int reads = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            reads += (reinterpret_cast<inotify_event*>(at)->mask & IN_CLOSE_NOWRITE) != 0;
    ::close(watch);
    EXPECT_EQ(reads, 1);
}

// Status lines in the order things happened: a file the target cannot hold is never called
// loaded properly, and a log that cannot take its first line says so after that line. A log
// named after a device is written there, never beside it.
TEST(BrevikSession, MessagesComeInTheOrderOfWhatHappened) {
    Session r;
    const fs::path wide = r.dir.path() / "wide.s19";
    // S1 at $0200 and S2 at $1FFF0, beyond the 16-bit address space.
    std::ofstream(wide) << "S1060200010203F1\nS20601FFF0040500\n";
    const fs::path mac = r.macro("HLOAD " + wide.string() + "\nLOGFILE /dev/full\nQUIT\n");
    std::error_code ec;
    const bool had_device_log = fs::exists("/dev/full.log", ec);
    Program p({"-scriptfile", mac.string()}, r.env());
    EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {">HLOAD", "Download aborted - the file has data at $1FFF0",
                                    ">LOGFILE /dev/full", "Opening log file /dev/full",
                                    "Error in Logfile - Closing", ">QUIT"}),
              "")
        << p.out;
    EXPECT_EQ(p.out.find("File loaded properly."), std::string::npos) << p.out;
    if (!had_device_log) EXPECT_FALSE(fs::exists("/dev/full.log", ec));
}

}  // namespace
}  // namespace varnok::e2e
