// BrevikCFW V234 with its windows, on the simulated V2 board (the -mcpu=5208 example) and V4
// board (the -mcpu=5407 example): every keyword of its two tables answers as its command does
// (none says it is not available in this program), and a stop at a C function shows every
// window as the V1 build does: the C source and the disassembly in the code windows, the CPU
// window's registers, the memory windows, the stack, the register window, the breakpoint
// window and the variables window with the example's globals of every kind.
#include <algorithm>
#include <set>

#include "program_support.h"

namespace varnok::e2e {
namespace {

const std::string kNotAvailable = "Command not available in this program.";

struct Board {
    std::string profile;
    std::string cpu;
    std::string ram;  // the example's first address, hex
};

const Board kBoards[] = {{"cfv2", "5208", "40100000"}, {"cfv4", "5407", "00100000"}};

std::string hex_at(const std::string& base, unsigned offset) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX", std::stoul(base, nullptr, 16) + offset);
    return buf;
}

fs::path example(const Board& b, const char* ext) {
    return source_dir() / "examples/coldfire_v234" / ("demo_" + b.cpu + ext);
}

struct BoardRun {
    explicit BoardRun(const Board& b) {
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << b.profile << "\n";
    }
    fs::path macro(const std::string& text) const {
        const fs::path m = dir.path() / "run.mac";
        std::ofstream(m) << text;
        return m;
    }
    std::vector<std::string> env() const { return environment(dir, source_data(), ini.string()); }
    ProgramFolder dir;
    fs::path ini = dir.path() / "sim.ini";
};

// The keywords of both tables, in table order, as SHOWCOMMANDS lists them: the program's own
// tables, the same on either board (listed once, on the V2 board, which starts fastest).
const std::vector<std::string>& program_keywords() {
    static const std::vector<std::string> words = [] {
        BoardRun r(kBoards[0]);
        Program p({"V234", "LPT1", "-scriptfile", r.macro("SHOWCOMMANDS\n").string()}, r.env());
        EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
        return listed_keywords(p.out);
    }();
    return words;
}

// The keyword walks come in this many parts, one program run each, so that each run stays
// short on a loaded machine under the sanitizers.
constexpr int kWalkParts = 6;

// Every keyword typed alone, in table order, on one board: part `part` (0 to kWalkParts - 1)
// of the tables.
void walk_keywords(const Board& b, int part) {
    // Words that end the macro or the program or move the session to another cable: run last
    // (the LPT words) or on their own.
    const std::set<std::string> last = {"QUIT", "EXIT", "MACROSTOP", "GOEXIT", "LPT1", "LPT2",
                                        "LPT3", "LPT4", "LPT5"};
    const std::vector<std::string>& words = program_keywords();
    ASSERT_GT(words.size(), 200u) << "both tables listed";
    // The example loaded, breakpoints where every run and every step loop stops: the C
    // function, and the loop after the program's HALT.
    const std::string breakpoints = "BR scale\nBR " + hex_at(b.ram, 0x26) + "\n";
    const std::string reload = "HLOAD " + example(b, ".elf").string() + "\n";
    std::string macro = reload + breakpoints;
    // Words after which the example is loaded again (a reset or a load without a file
    // leaves the PC where no breakpoint stops a step loop) or the breakpoints set again.
    const std::set<std::string> reload_after = {"HLOAD", "LOAD", "LOADALL", "LOADV", "RESET"};
    std::vector<std::string> walked;
    const std::size_t first = words.size() * part / kWalkParts, end = words.size() * (part + 1) / kWalkParts;
    for (std::size_t i = first; i < end; ++i) {
        const std::string& w = words[i];
        if (last.count(w)) continue;
        // BGND_TIME records runs until a key: the example's closing loop runs without a
        // breakpoint, so a key comes while it runs (one between two runs does not count).
        if (w == "BGND_TIME") macro += "NOBR\nPC " + hex_at(b.ram, 0x26) + "\n";
        macro += w + "\n";
        if (w == "BGND_TIME") macro += breakpoints;
        walked.push_back(w);
        if (reload_after.count(w)) macro += reload;
        if (w == "NOBR") macro += breakpoints;
    }
    const std::vector<const char*> closing =
        part < kWalkParts - 1 ? std::vector<const char*>{"EXIT"} : std::vector<const char*>{"LPT2", "LPT3", "LPT4", "LPT5", "LPT1", "EXIT"};
    for (const char* w : closing) {
        macro += std::string(w) + "\n";
        walked.push_back(w);
    }
    BoardRun r(b);
    Program p({"V234", "LPT1", "-scriptfile", r.macro(macro).string()}, r.env());
    // Where a command left the PC is not always on the example's path: keys stop those runs.
    expect_walk_answers(p, walked);
    // The shipped IEEE695.INI is found: no complaint at the start.
    EXPECT_EQ(p.out.find("Could not find IEEE695.INI"), std::string::npos) << p.out;
}

// Each board and part of the keywords a test of its own (the test's shards run them side by side).
class EveryKeywordAnswersAsItsCommandDoes : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EveryKeywordAnswersAsItsCommandDoes, OnTheBoard) {
    walk_keywords(kBoards[std::get<0>(GetParam())], std::get<1>(GetParam()));
}

std::string board_and_part(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    return std::string(std::get<0>(info.param) == 0 ? "V2" : "V4") + "BoardPart" +
           std::to_string(std::get<1>(info.param) + 1) + "Of" + std::to_string(kWalkParts);
}

INSTANTIATE_TEST_SUITE_P(BrevikCfwV234Windows, EveryKeywordAnswersAsItsCommandDoes,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Range(0, kWalkParts)), board_and_part);

// The user's desktop after a first start, with code window 1 showing source and the stack
// window and memory window 2 open (as a user leaves them).
void prepare_desktop(const BoardRun& r) {
    {
        Program first({"V234", "LPT1", "-scriptfile", r.macro("QUIT\n").string()}, r.env());
        ASSERT_EQ(first.wait_exit(), 0) << first.out << first.err;
    }
    const fs::path desktop = r.dir.path() / "cfg" / "cfzsetup.dsk";
    std::string text = read_file(desktop);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"CODE1_DATA3=0", "CODE1_DATA3=1"},
                                   {"STACKBREVIKWIN_VISIBLE=0", "STACKBREVIKWIN_VISIBLE=1"},
                                   {"MEMORY2_VISIBLE=0", "MEMORY2_VISIBLE=1"}}) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << "\n" << text;
        text.replace(at, from.size(), to);
    }
    std::ofstream(desktop, std::ios::binary) << text;
}

void stop_at_a_c_function(const Board& b) {
    BoardRun r(b);
    prepare_desktop(r);
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path log = r.dir.path() / "windows.log";
    const std::string scale = hex_at(b.ram, 0x28);
    const fs::path macro =
        r.macro("SOURCEPATH " + (source_dir() / "examples/coldfire_v234").string() + "\nHLOAD " +
                example(b, ".elf").string() + "\nBR scale\nG\nLOGFILE " + log.string() +
                "\nVAR g_s8\nVAR g_u8\nVAR g_s16\nVAR g_u16\nVAR g_s32\nVAR g_u32\nVAR g_mode\nVAR g_point.y\n"
                "VAR g_table[2]\nVAR g_ptr\nVAR counter\nMD1 " + hex_at(b.ram, 0xB8) + "\nMD2 " +
                hex_at(b.ram, 0xA8) + "\nCODE2 " + scale + "\nSNAPSHOT\nDASM " + scale + " " +
                hex_at(b.ram, 0x3A) + "\nLOGFILE\nQUIT\n");
    Program p({"V234", "LPT1", "-scriptfile", macro.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string text = read_file(log);
    const std::string missing = first_missing(
        text, {// The CPU window's registers: stopped at scale, A2 holding its address.
               "*CPU - SNAPSHOT", "A2 " + scale, "*PC " + scale,
               // The breakpoint window's row: the function, its count, its source line.
               "*Breakpoint Window - SNAPSHOT", "*scale", "demo.c",
               // The stack: the return address into main on top.
               "Stack - SNAPSHOT",
               // Code window 1: the C source, the PC on scale's line with its breakpoint.
               "*Code Window 1 : Source (", "demo.c) - SNAPSHOT",
               "-B-> __attribute__((noinline)) uint32_t scale(uint32_t value)",
               // Code window 2: the ColdFire disassembly at scale.
               "*Code Window 2 : Disassembly - SNAPSHOT", "Sscale            MOVE.L (4,A7),D0",
               // The memory windows over 32-bit addresses: the example's globals.
               "*Memory Window 1 - SNAPSHOT", "* " + hex_at(b.ram, 0xB8) + "  00 02 CA FE BA BE",
               "*Memory Window 2 - SNAPSHOT", "11 11 22 22", "33 33",
               // The variables window: signed and unsigned of each size, enum, struct
               // member, array element and pointer, at the values the download set.
               "*Variables Window - SNAPSHOT", "*g_s8 : -$05", "*g_u8 : $C8", "*g_s16 : -$04D2",
               "*g_u16 : $D431", "*g_s32 : -$000186A0", "*g_u32 : $CAFEBABE", "*g_mode : MODE_STOP",
               "*g_point.y : -$0003", "*g_table[2] : $3333", "*g_ptr : $" + hex_at(b.ram, 0xAE),
               "*counter : $00000000",
               // DASM lists scale up to main.
               ">DASM", "scale            MOVE.L (4,A7),D0", "RTS"});
    EXPECT_EQ(missing, "") << text << p.out;
    EXPECT_EQ(p.out.find(kNotAvailable), std::string::npos) << p.out;
}

TEST(BrevikCfwV234Windows, AStopAtACFunctionShowsEveryWindowOnTheV2Board) { stop_at_a_c_function(kBoards[0]); }
TEST(BrevikCfwV234Windows, AStopAtACFunctionShowsEveryWindowOnTheV4Board) { stop_at_a_c_function(kBoards[1]); }

// REG at a stop, on both boards: the CPU window's ten lines (D0-D7 beside A0-A7, SR, PC and
// VBR) with this build's registers; while the part runs it refuses, as the CPU window dashes.
void reg_at_a_stop(const Board& b) {
    BoardRun r(b);
    const std::string scale = hex_at(b.ram, 0x28);
    const fs::path macro = r.macro("HLOAD " + example(b, ".elf").string() + "\nBR scale\nG\nD3 13579BDF\nREG\nQUIT\n");
    Program p({"V234", "LPT1", "-scriptfile", macro.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const auto at = p.out.find(">REG\n");
    ASSERT_NE(at, std::string::npos) << p.out;
    const std::string reg = p.out.substr(at, p.out.find(">QUIT", at) - at);
    const std::string missing =
        first_missing(reg, {"D0 ", "   A0 ", "   A2 " + scale, "D3 13579BDF", "D7 ", "   A7 ", "SR =  ",
                            "PC " + scale + "   VB"});
    EXPECT_EQ(missing, "") << reg;
    EXPECT_EQ(std::count(reg.begin(), reg.end(), '\n'), 11) << reg;  // the echo and ten lines
}

TEST(BrevikCfwV234Windows, RegShowsTheCpuWindowsLinesAtAStopOnTheV2Board) { reg_at_a_stop(kBoards[0]); }
TEST(BrevikCfwV234Windows, RegShowsTheCpuWindowsLinesAtAStopOnTheV4Board) { reg_at_a_stop(kBoards[1]); }

// R on both boards: the V4 board's MBAR is read and the register blocks are offered at its
// base (without a display the pick list shows nothing); the V2 board (a 5207/08-style part)
// has no MBAR, so R asks for the base until the MBAR command gives it.
TEST(BrevikCfwV234Windows, RReadsTheV4BoardsMbarAndTakesTheV2BoardsBaseFromMbar) {
    const std::string cannot = "Can't read MBAR/IPSBAR on this device.";
    struct Case {
        const Board& board;
        std::string macro;
        std::vector<bool> asks;  // per R, in order: whether it asks for the base
    } cases[] = {{kBoards[0], "R\nMBAR FC000000\nR\nQUIT\n", {true, false}},
                 {kBoards[1], "R\nQUIT\n", {false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board.profile);
        BoardRun r(c.board);
        Program p({"V234", "LPT1", "-scriptfile", r.macro(c.macro).string()}, r.env());
        p.wait_exit();
        std::size_t at = 0;
        for (bool asks : c.asks) {
            at = p.out.find(">R\n", at);
            ASSERT_NE(at, std::string::npos) << p.out;
            at += 3;
            const std::string answer = p.out.substr(at, p.out.find('>', at) - at);
            EXPECT_EQ(answer.find(cannot) != std::string::npos, asks) << p.out;
            EXPECT_EQ(answer.find("Warning! MBAR is not currently active"), std::string::npos) << p.out;
        }
    }
}

// Code window 1 lists the example after the download, not the memory it had listed before it
// (the board's RAM starts cleared, where every word disassembles as ORI.B #00,D0).
TEST(BrevikCfwV234Windows, TheCodeWindowListsWhatADownloadWrote) {
    const Board& b = kBoards[0];
    BoardRun r(b);
    const fs::path log = r.dir.path() / "windows.log";
    const fs::path macro = r.macro("PC " + b.ram + "\nHLOAD " + example(b, ".elf").string() + "\nLOGFILE " +
                                   log.string() + "\nSNAPSHOT\nLOGFILE\nQUIT\n");
    Program p({"V234", "LPT1", "-scriptfile", macro.string()}, r.env());
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string text = read_file(log);
    const auto window = text.find("*Code Window 1 : Disassembly - SNAPSHOT");
    ASSERT_NE(window, std::string::npos) << text;
    const std::string listing = text.substr(window, text.find("*Code Window 2", window) - window);
    EXPECT_NE(listing.find("_start           MOVE.W #2700,SR"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("ORI.B #00,D0"), std::string::npos) << listing;
}

}  // namespace
}  // namespace varnok::e2e
