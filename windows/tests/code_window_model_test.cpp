// The code window's model without a display: row markers, glyphs and colours, captions,
// the source fallbacks, the text of source files, scroll limits, menu and mouse command
// lines, the base lock of SHOWCODE, the window commands and the 64-bit scroll arithmetic.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "platform/clock.h"
#include "session/command/command_loop.h"
#include "windows/code_windows.h"
#include "windows/row_scroll.h"
#include "windows/source_text.h"
#include "test_table.h"

namespace varnok::ui {
namespace {

// A target of two-byte instructions from 0x0100 on ("INS nnnn"), a line table and files.
class FakeHost final : public CodeWindowHost {
public:
    // The value 0xFFFF also selects the four-digit row format in disassemble; another mask gives
    // eight digits. Addresses wrap through it after an instruction.
    std::uint32_t mask = 0xFFFF;  // the target's address space
    bool running = false;
    bool quiet_mode = false;
    std::uint32_t pc_value = 0x0100;
    std::set<std::uint32_t> breakpoints;
    std::set<std::pair<int, int>> line_breakpoints;
    std::set<std::uint32_t> counters;
    bool loaded = false;
    std::map<std::uint32_t, CodeLine> lines;  // address -> line
    std::map<int, std::string> module_names;
    // A name that is absent makes find_module_file fail, while a name present without bytes is
    // found and then fails in read_file. The two source fallbacks are told apart this way.
    std::map<std::string, std::optional<std::string>> files;  // name -> bytes (nothing: unreadable)
    std::map<std::uint32_t, std::uint32_t> profile;
    bool profile_on = false;
    int listings = 0;
    // Raised by begin_listing_reads and lowered by end_listing_reads, so zero after a listing
    // shows that the calls were paired.
    int reads_open = 0;

    bool target_running() const override { return running; }
    bool quiet() const override { return quiet_mode; }
    std::uint32_t pc() override { return pc_value; }
    // The address is both input and output: it is left at the following instruction, so repeated
    // calls walk through memory. With the 32-bit mask, 0xFFFFFFFE is followed by 0.
    void disassemble(std::uint32_t& address, std::string& line) override {
        char buf[64];
        // The columns are fixed because tests cut rows by position: 4 digits, 8 blanks, 4 digits,
        // 5 blanks, then INS and the address, 29 characters in all.
        if (mask == 0xFFFF) std::snprintf(buf, sizeof buf, "%04X        9D9D     INS %04X", address, address);
        else std::snprintf(buf, sizeof buf, "%08X         INS %08X", address, address);
        line = buf;
        address = (address + 2) & mask;
    }
    void begin_listing_reads(int) override {
        ++listings;
        ++reads_open;
    }
    void end_listing_reads(int) override { --reads_open; }
    bool breakpoint_at(std::uint32_t a) override { return breakpoints.count(a) != 0; }
    bool breakpoint_at_line(const CodeLine& l) override { return line_breakpoints.count({l.module, l.line}) != 0; }
    bool counter_at(std::uint32_t a) override { return counters.count(a) != 0; }
    // An address without an entry yields a count of zero rather than no value; the profile test
    // expects such a row to show dashes.
    std::optional<std::uint32_t> profile_count(std::uint32_t a) override {
        auto it = profile.find(a);
        return it == profile.end() ? std::optional<std::uint32_t>(0) : it->second;
    }
    bool profile_filled() const override { return profile_on; }
    bool debug_info_loaded() override { return loaded; }
    // Matches the exact address of a line's first entry, not a range. Clearing the loaded flag
    // hides the whole table while its entries stay in place, which is how the invalidation test
    // imitates a cleared map.
    std::optional<CodeLine> source_line(std::uint32_t a) override {
        auto it = lines.find(a);
        if (!loaded || it == lines.end()) return std::nullopt;
        return it->second;
    }
    // Searches in ascending address order, so a line with several addresses would give the lowest
    // one.
    std::optional<std::uint32_t> line_address(const CodeLine& l) override {
        for (const auto& [a, line] : lines)
            if (line == l) return a;
        return std::nullopt;
    }
    // The count check keeps an unknown module from being inserted by the index operator; it gets
    // an empty name instead.
    std::string module_file_name(int m) override { return module_names.count(m) ? module_names[m] : ""; }
    std::optional<std::filesystem::path> find_module_file(int m) override {
        const auto name = module_file_name(m);
        if (!files.count(name)) return std::nullopt;
        return std::filesystem::path(name);
    }
    std::optional<std::string> read_file(const std::filesystem::path& p) override { return files[p.string()]; }
    // Stands in for the user's pick in the module dialog. It is handed back whichever module is
    // passed in, and is empty until a test sets it.
    std::optional<int> chosen;
    std::optional<int> choose_source_module(int) override { return chosen; }
    std::optional<std::string> word_hint(std::string_view word) override { return "hint of " + std::string(word); }
};

// Keeps what the windows send out in plain lists and carries nothing out, so a command line issued
// by a menu does not change the view. The lists grow until a test clears them.
class RecordingActions final : public WindowActions {
public:
    void execute_command(std::string_view line) override { commands.emplace_back(line); }
    void status_line(std::string_view text) override { status.emplace_back(text); }
    void report_error(ErrorMessage m) override { errors.push_back(static_cast<int>(m)); }
    void focus_command_box(char key) override { keys.push_back(key); }
    // The box is recorded before an answer is looked up, so a cancelled box is counted too.
    // Answers are used up from the front; an empty queue acts like a queued cancel.
    std::optional<std::string> input_box(std::string_view caption, std::string_view prompt) override {
        boxes.push_back(std::string(caption) + "|" + std::string(prompt));
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::size_t> pick(std::string_view, const std::vector<std::string>&) override { return std::nullopt; }
    std::vector<std::string> commands, status, boxes;
    std::vector<int> errors;
    std::string keys;
    std::deque<std::optional<std::string>> answers;
};

// 8-pixel characters, 15-pixel rows, the 40-pixel gutter: 40 columns and 10 rows.
constexpr int kWidth = 40 + 1 + 40 * 8;
constexpr int kHeight = 10 * 15;

// The order of the members matters: windows is built from references to host and actions, so both
// must be declared before it and outlive it. The constructor sets sizes but lists nothing; a test
// has to refresh a window, or call something that does, before it reads rows.
struct Fixture {
    Fixture() {
        for (int n = 1; n <= 2; ++n) windows.window(n).set_client_size(kWidth, kHeight);
    }
    CodeWindowModel& w1() { return windows.window(1); }
    CodeWindowModel& w2() { return windows.window(2); }
    // A module "DEMO.ASM" of 40 lines; lines 5.. map to 0x0100, 0x0102, ...
    void add_source(int lines = 40, int first_code_line = 5) {
        // Source is shown when four things agree: the loaded flag, a module name, a file with
        // bytes and a line for the address. Tests that need a fallback leave one of them out.
        host.loaded = true;
        host.module_names[1] = "DEMO.ASM";
        std::string text;
        for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
        host.files["DEMO.ASM"] = text;
        for (int i = first_code_line; i <= lines; ++i)
            host.lines[0x0100 + static_cast<std::uint32_t>(2 * (i - first_code_line))] = CodeLine{1, i};
    }
    FakeHost host;
    RecordingActions actions;
    CodeWindows windows{host, actions};
};

TEST(CodeWindowRows, MarkersFollowPcBreakpointsCountersAndSourceLines) {
    struct Case {
        const char* what;
        bool pc, breakpoint, counter, source;
        const char* marker;
    };
    // The five marker columns are independent: the first is '<' unless the PC turns it into '-',
    // the second holds B, the third C, the fourth the arrow head and the fifth S. PC with
    // breakpoint therefore gives "-B->".
    const Case cases[] = {
        {"plain", false, false, false, false, "     "},
        {"pc", true, false, false, false, "---> "},
        {"breakpoint", false, true, false, false, "<B-> "},
        {"counter", false, false, true, false, "<-C> "},
        {"both", false, true, true, false, "<BC> "},
        {"pc and breakpoint", true, true, false, false, "-B-> "},
        {"pc, breakpoint and counter", true, true, true, false, "-BC> "},
        {"source here", false, false, false, true, "    S"},
        {"pc at source", true, false, false, true, "--->S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The address under test is 0x0104 throughout. With the PC there the listing starts at it,
        // so it is row 0; with the PC at 0x0100 it is two instructions down, so it is row 2.
        f.host.pc_value = c.pc ? 0x0104 : 0x0100;
        if (c.breakpoint) f.host.breakpoints.insert(0x0104);
        if (c.counter) f.host.counters.insert(0x0104);
        if (c.source) {
            f.host.loaded = true;  // display mode 0: the window stays in disassembly
            f.host.lines[0x0104] = CodeLine{1, 7};
        }
        f.w1().RefreshView();
        const std::string row = f.w1().get_discode_Listbox_string(c.pc ? 0 : 2);
        EXPECT_EQ(row.substr(0, 5), c.marker);
        // Five marker columns and the 40 text columns of the window: the 29-character instruction
        // is padded with blanks to the full width.
        EXPECT_EQ(row.size(), 5u + 40u);
        EXPECT_EQ(row.substr(5, 29), "0104        9D9D     INS 0104");
    }
}

TEST(CodeWindowRows, GlyphsAndColoursOfEachKindOfRow) {
    Fixture f;
    f.host.pc_value = 0x0100;
    f.host.breakpoints = {0x0100, 0x0104};
    f.host.loaded = true;
    f.host.lines[0x0106] = CodeLine{1, 3};
    f.w1().RefreshView();
    // Row 4 is 0x0108 and otherwise plain like row 1. It must keep glyph 7, which shows that
    // selecting a row changes its colour and not its glyph.
    f.w1().select_row(4);
    struct Case {
        std::int64_t row;
        int glyph;
        CodeColor color;
    };
    const Case cases[] = {
        {0, 4, CodeColor::program_counter},  // PC and breakpoint: arrow and mark
        {1, 7, CodeColor::normal},           // room for both: run and breakpoint pluses
        {2, 5, CodeColor::breakpoint},       // breakpoint: run plus and mark
        {3, 9, CodeColor::normal},           // source here: S box and breakpoint plus
        {4, 7, CodeColor::selected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const CodeRowDraw d = f.w1().row_draw(c.row);
        EXPECT_EQ(d.glyph, c.glyph);
        EXPECT_EQ(d.color, c.color);
    }
    // Running: every row blank, glyph 3 in the normal colours.
    f.host.running = true;
    // The host does not notify the window of a change of state, so the test refreshes after
    // setting the running flag.
    f.w1().RefreshView();
    const CodeRowDraw d = f.w1().row_draw(0);
    EXPECT_EQ(d.glyph, 3);
    EXPECT_EQ(d.color, CodeColor::normal);
    // The drawn text leaves out the marker columns, hence 40 blanks here and 45 in the complete
    // list box string.
    EXPECT_EQ(d.text, std::string(40, ' '));
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0), std::string(45, ' '));
}

TEST(CodeWindowRows, ProfileCountsPrefixTheText) {
    Fixture f;
    f.host.profile_on = true;
    f.host.profile[0x0100] = 12;
    f.w1().RefreshView();
    // The count is decimal and filled with zeros to four digits: 12 becomes 0012, where
    // hexadecimal would give 000C.
    EXPECT_EQ(f.w1().row_draw(0).text.substr(0, 7), "(0012) ");
    EXPECT_EQ(f.w1().row_draw(1).text.substr(0, 7), "( -- ) ");
    // No refresh follows on purpose: drawing a row must look at the running state itself and blank
    // a listing that was built before the start.
    f.host.running = true;
    EXPECT_EQ(f.w1().row_draw(0).text, std::string(40, ' '));
}

TEST(CodeWindowRefresh, CaptionsAndSourceFallbacks) {
    struct Case {
        const char* what;
        int mode;
        bool source;
        std::optional<std::string> file;  // the module file's bytes (nothing: unreadable)
        bool file_exists;
        const char* caption;
        bool source_shown;
    };
    // Fallback rows keep the caption word Source, because it names the chosen mode and not what is
    // on view. The file name is added, in lower case, when the source is really shown.
    const Case cases[] = {
        {"disassembly mode", 0, true, "a\n", true, "Code Window 1 : Disassembly", false},
        {"source mode without lines", 1, false, "a\n", true, "Code Window 1 : Source", false},
        {"source mode with a file", 1, true, "a\n", true, "Code Window 1 : Source (demo.asm)", true},
        {"file missing", 1, true, std::nullopt, false, "Code Window 1 : Source", false},
        {"file unreadable", 1, true, std::nullopt, true, "Code Window 1 : Source", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.host.loaded = true;
        f.host.module_names[1] = "DEMO.ASM";
        if (c.source) f.host.lines[0x0100] = CodeLine{1, 1};
        // Leaving the entry out tests a file that can't be found; adding it without bytes tests
        // one that is found but can't be read.
        if (c.file_exists) f.host.files["DEMO.ASM"] = c.file;
        f.w1().set_display_mode(c.mode);
        f.w1().RefreshView();
        EXPECT_EQ(f.w1().caption(), c.caption);
        EXPECT_EQ(f.w1().source_shown(), c.source_shown);
        // Without source the window must still be useful, so its first row has to be the
        // instruction at the PC.
        if (!c.source_shown) {
            EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(5, 4), "0100");
        }
    }
}

TEST(CodeWindowRefresh, SourceRowsCarryMarkersOfTheirLines) {
    Fixture f;
    f.add_source();
    f.host.pc_value = 0x0114;  // line 15
    f.host.counters.insert(0x0116);  // line 16
    // In source view a breakpoint is looked up by module and line, whereas the counter above is
    // set at the address of its line. Both have to reach the marker columns.
    f.host.line_breakpoints.insert({1, 17});
    f.w1().set_display_mode(1);
    f.w1().RefreshView();
    ASSERT_TRUE(f.w1().source_shown());
    EXPECT_EQ(f.w1().pc_line(), 15);
    // Line 15 is brought onto the second row.
    EXPECT_EQ(f.w1().top_row(), 13);
    EXPECT_EQ(f.w1().get_discode_Listbox_string(14).substr(0, 12), "---> line 15");
    EXPECT_EQ(f.w1().get_discode_Listbox_string(15).substr(0, 6), "<-C> l");
    EXPECT_EQ(f.w1().get_discode_Listbox_string(16).substr(0, 6), "<B-> l");
    EXPECT_EQ(f.w1().get_discode_Listbox_string(13).substr(0, 6), "     l");
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(0, 5), "     ");  // line 1 has no code
    EXPECT_EQ(f.w1().code_window_line_address(16), 0x0118u);
    EXPECT_FALSE(f.w1().code_window_line_address(2));
    // A step inside the view only repaints; a step out of it brings the PC line to row 2.
    f.host.pc_value = 0x011C;  // line 19
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().top_row(), 13);
    EXPECT_EQ(f.w1().pc_line(), 19);
    f.host.pc_value = 0x0100 + 2 * 30;  // line 35
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().top_row(), 30);  // 40 lines, 10 rows: the last line at the bottom
    f.host.pc_value = 0x0100;
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().top_row(), 3);
}

TEST(CodeWindowRefresh, ShowcodeBaseSurvivesStopsUntilShowpc) {
    Fixture f;
    // Showing an address also locks the base, which makes an ordinary refresh ignore the PC.
    f.w1().ShowAddress(0x0200);
    EXPECT_TRUE(f.w1().base_locked());
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(5, 4), "0200");
    f.host.pc_value = 0x0300;  // a stop somewhere else
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(5, 4), "0200");
    // The forced refresh is what releases the lock and returns to the PC; RefreshView alone must
    // keep it.
    f.w1().RefreshForced();
    EXPECT_FALSE(f.w1().base_locked());
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(0, 9), "---> 0300");
}

TEST(CodeWindowRefresh, ShowcodeInSourceModeShowsTheSourceAroundTheBase) {
    Fixture f;
    f.add_source();
    f.w1().set_display_mode(1);
    f.w1().ShowAddress(0x0100 + 2 * 20);  // line 25
    ASSERT_TRUE(f.w1().source_shown());
    EXPECT_EQ(f.w1().top_row(), 23);
    f.host.pc_value = 0x0102;  // a stop: the base holds
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().top_row(), 23);
}

TEST(CodeWindowRefresh, DisassemblyFollowsThePcOnlyWhenItLeavesTheView) {
    Fixture f;
    f.w1().RefreshView();
    // Ten two-byte rows cover 0x0100 to 0x0112, so the PC can move to 0x0110 without a new listing
    // start.
    f.host.pc_value = 0x0110;  // row 8: still in view
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().start_address(), 0x0100u);
    f.host.pc_value = 0x0180;
    f.w1().RefreshView();
    // Disassembly restarts with the PC on the first row, unlike source view, which keeps a line
    // above it.
    EXPECT_EQ(f.w1().start_address(), 0x0180u);
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(0, 4), "--->");
    // Scrolling down lists further rows; each listing reads through the cache once.
    f.host.listings = 0;
    // Rows 50 to 59 become visible, so the listing has to grow to 60 entries. Row 50 lies at
    // 0x0180 + 2 * 50 = 0x01E4.
    f.w1().set_top_row(50);
    EXPECT_EQ(f.w1().listing_size(), 60u);
    // The additional rows must be read within one pair of begin and end calls, not one pair per
    // row.
    EXPECT_EQ(f.host.listings, 1);
    EXPECT_EQ(f.host.reads_open, 0);
    EXPECT_EQ(f.w1().get_discode_Listbox_string(50).substr(5, 4), "01E4");
}

TEST(CodeWindowRefresh, RunningRepaintsOnceAndBuildsNothing) {
    Fixture f;
    int repaints = 0;
    f.w1().on_changed = [&] { ++repaints; };
    f.host.running = true;
    f.w1().RefreshView();
    f.w1().RefreshView();
    // The first refresh blanks the window; the second finds it already blank and must not paint
    // again.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(f.w1().listing_size(), 0u);
    EXPECT_EQ(f.host.listings, 0);
}

TEST(CodeWindowScroll, HorizontalKeysAndTheirLimits) {
    Fixture f;
    f.host.loaded = true;
    f.host.module_names[1] = "LONG.C";
    // One line shorter than the 40 columns and one far longer, so that End can be tried on both
    // sides of the width.
    f.host.files["LONG.C"] = "short\n" + std::string(300, 'x') + "\n";
    f.host.lines[0x0100] = CodeLine{1, 1};
    f.w1().set_display_mode(1);
    f.w1().RefreshView();
    ASSERT_TRUE(f.w1().source_shown());
    // More presses than the limit needs, so the final column shows where Right stops rather than
    // how often it was pressed.
    for (int i = 0; i < 400; ++i) f.w1().key(CodeKey::right);
    EXPECT_EQ(f.w1().first_column(), 216);  // 256 - 40 columns
    f.w1().key(CodeKey::home);
    EXPECT_EQ(f.w1().first_column(), 1);
    f.w1().key(CodeKey::left);
    EXPECT_EQ(f.w1().first_column(), 1);
    f.w1().key(CodeKey::end);  // nothing selected: nothing happens
    EXPECT_EQ(f.w1().first_column(), 1);
    f.w1().select_row(1);
    f.w1().key(CodeKey::end);  // a long line is shown to its end
    // Columns count from 1, so a first column of 261 shows columns 261 to 300. End may pass the
    // 216 at which Right stops, or the tail of a long line could not be reached.
    EXPECT_EQ(f.w1().first_column(), 300 - 40 + 1);
    EXPECT_EQ(f.w1().get_discode_Listbox_string(1).substr(5), std::string(40, 'x'));
    f.w1().select_row(0);
    f.w1().key(CodeKey::end);
    // Five characters fit into the window, so End goes back to the first column instead of a
    // negative one.
    EXPECT_EQ(f.w1().first_column(), 1);
    // In disassembly Right has no limit, End measures the row disassembled anew.
    f.w1().set_display_mode(0);
    f.w1().select_row(2);
    f.w1().key(CodeKey::end);
    // The instruction has 29 characters and fits into 40 columns, so nothing needs to scroll.
    EXPECT_EQ(f.w1().first_column(), 1);
}

TEST(CodeWindowScroll, BringingLinesIntoView) {
    struct Case {
        int lines;
        int pc_line;
        std::int64_t top;
    };
    const Case cases[] = {
        {40, 10, 0},   // in view already: nothing scrolls
        {40, 11, 9},   // line on the second row
        {40, 31, 29},  // the last line that can stand on row two
        {40, 32, 30},  // further down the last line stays at the bottom
        {40, 40, 30},
        {6, 6, 0},     // a file shorter than the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pc_line);
        Fixture f;
        f.add_source(c.lines, 1);
        f.host.pc_value = 0x0100 + static_cast<std::uint32_t>(2 * (c.pc_line - 1));
        f.w1().set_display_mode(1);
        f.w1().RefreshView();
        EXPECT_EQ(f.w1().top_row(), c.top);
        // The top row alone would not show that the aim is met: wherever the limit moved the view,
        // the PC line has to be visible.
        EXPECT_TRUE(f.w1().scroll().row_visible(c.pc_line - 1));
    }
}

TEST(CodeWindowScroll, GotoLineOneShowsLineOneFirst) {
    Fixture f;
    f.add_source();
    f.host.chosen = 1;
    f.host.pc_value = 0x0100 + 2 * 30;
    f.w1().set_display_mode(1);
    f.w1().RefreshView();
    ASSERT_NE(f.w1().top_row(), 0);
    f.w1().menu(CodeMenuItem::select_module);
    EXPECT_EQ(f.w1().top_row(), 0);
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(5, 6), "line 1");
}

TEST(CodeWindowMenu, ItemsIssueTheirCommandLines) {
    Fixture f;
    // Window 2 is used because its number has to appear in the command lines for the PC and for
    // the entered base, while the line for the cursor goes out without a number.
    f.w2().RefreshView();
    f.w2().select_row(3);  // 0x0106
    struct Case {
        CodeMenuItem item;
        std::optional<std::string> answer;
        const char* line;  // empty: none
    };
    // Addresses taken from the cursor are written with eight digits even for a 16-bit target. The
    // typed address is passed on as text with its outer blanks removed, so a symbol works as well;
    // a cancelled box issues no line.
    const Case cases[] = {
        {CodeMenuItem::toggle_breakpoint, {}, "Br 00000106"},
        {CodeMenuItem::set_pc, {}, "PC 00000106"},
        {CodeMenuItem::gotil, {}, "Gotil 00000106"},
        {CodeMenuItem::base_to_pc, {}, "Showpc2"},
        {CodeMenuItem::base_to_cursor, {}, "showcode 00000106"},
        {CodeMenuItem::set_base_address, std::string("  start "), "showcode2 start"},
        {CodeMenuItem::set_base_address, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(code_menu_caption(c.item));
        f.actions.commands.clear();
        // Assigning a new queue drops an answer that the previous item did not ask for, so it
        // can't reach a later box.
        f.actions.answers = {c.answer};
        f.w2().menu(c.item);
        if (*c.line) {
            ASSERT_EQ(f.actions.commands.size(), 1u);
            EXPECT_EQ(f.actions.commands[0], c.line);
        } else {
            EXPECT_TRUE(f.actions.commands.empty());
        }
    }
    EXPECT_EQ(f.actions.boxes.front(), "Window Base Address|New Address");
    // No cursor: error 61 and no line; help has nothing to open.
    f.actions.commands.clear();
    f.w2().clear_selection();
    f.w2().menu(CodeMenuItem::toggle_breakpoint);
    f.w2().menu(CodeMenuItem::help);
    EXPECT_TRUE(f.actions.commands.empty());
    // The error list was not cleared after the loop, so a single entry also shows that no item
    // there reported an error. Help reports through the status line instead.
    EXPECT_EQ(f.actions.errors, std::vector<int>{61});
    EXPECT_EQ(f.actions.status, std::vector<std::string>{"Error opening Help File"});
}

TEST(CodeWindowMenu, EnableStatesAndModeSubMenu) {
    Fixture f;
    f.w1().RefreshView();
    // The entries are fetched anew on each call because their states follow the selection and the
    // mode. An item missing from the menu counts as disabled.
    auto enabled = [&](CodeMenuItem item) {
        for (const auto& e : f.w1().menu_entries())
            if (e.item == item) return e.enabled;
        return false;
    };
    EXPECT_FALSE(enabled(CodeMenuItem::toggle_breakpoint));
    f.w1().select_row(0);  // the first disassembly row never offers the cursor items
    EXPECT_FALSE(enabled(CodeMenuItem::set_pc));
    f.w1().select_row(1);
    EXPECT_TRUE(enabled(CodeMenuItem::set_pc));
    EXPECT_FALSE(enabled(CodeMenuItem::select_module));
    EXPECT_EQ(f.w1().mode_menu_caption(), "Show &Disassembly");
    f.w1().menu(CodeMenuItem::show_source);
    // No debug information is loaded in this test, so the item depends on the chosen mode and not
    // on source being present.
    EXPECT_TRUE(enabled(CodeMenuItem::select_module));
    EXPECT_EQ(f.w1().mode_menu_caption(), "Show &Source/Disassembly");
}

TEST(CodeWindowMenu, SelectedModuleWhoseFileIsMissing) {
    Fixture f;
    f.host.loaded = true;
    // The module has a name but no entry in files, so the search for its file fails after the
    // choice is made.
    f.host.module_names[2] = "GONE.C";
    f.host.chosen = 2;
    f.w1().set_display_mode(1);
    f.w1().RefreshView();
    f.w1().menu(CodeMenuItem::select_module);
    EXPECT_EQ(f.actions.status, std::vector<std::string>{"Code Window : Couldn't find source code file."});
    EXPECT_FALSE(f.w1().source_shown());
    EXPECT_EQ(f.w1().caption(), "Code Window 1 : Source");
}

TEST(CodeWindowMouse, DoubleClicksInTheGutter) {
    struct Case {
        int x;
        const char* line;
    };
    // The values lie on both sides of each border: 0 to 19 runs to the address, 20 does nothing,
    // 21 to 39 toggles the breakpoint, and from 40 on the text begins. Row 1 is 0x0102.
    const Case cases[] = {{0, "Gotil 00000102"}, {19, "Gotil 00000102"}, {20, ""}, {21, "Br 00000102"},
                          {39, "Br 00000102"},   {40, ""},               {200, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Fixture f;
        f.w1().RefreshView();
        f.w1().select_row(1);
        f.w1().double_click(c.x);
        EXPECT_EQ(f.actions.commands, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
    Fixture f;
    f.w1().RefreshView();
    f.w1().select_row(1);
    f.host.running = true;
    // The same spot would toggle a breakpoint on a stopped target, so the empty list is due to the
    // running flag.
    f.w1().double_click(30);
    EXPECT_TRUE(f.actions.commands.empty());
}

TEST(CodeWindowMouse, HintTexts) {
    Fixture f;
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().hint_text(5, 0), "Double click to Gotil Address at cursor");
    EXPECT_EQ(f.w1().hint_text(20, 0), "Double click to Toggle Breakpoint");
    // A gutter hint depends on the position across the window alone, so it appears even when the
    // mouse is on no row; text hints need a row.
    EXPECT_EQ(f.w1().hint_text(39, std::nullopt), "Double click to Toggle Breakpoint");
    // Column 22 of "0100        9D9D     INS 0100" is the "I" of INS.
    EXPECT_EQ(f.w1().hint_text(40 + 21 * 8, 0), "hint of INS");
    EXPECT_EQ(f.w1().hint_text(40 + 4 * 8, 0), "");  // on a blank
    EXPECT_EQ(f.w1().hint_text(100, std::nullopt), "");
    struct Case {
        const char* text;
        int column;
        const char* word;
    };
    // Columns count from 1: in "foo(bar)" column 4 is the bracket and gives no word, column 5 is
    // the b. An arrow joins both names into one word, even when the column is on the arrow itself,
    // but a lone minus separates them. A column past the end gives nothing.
    const Case words[] = {
        {"LDA COUNT,X", 6, "COUNT"},   {"p->next = 1", 2, "p->next"},  {"a-b", 3, "b"},
        {"x = y->z;", 7, "y->z"},      {"foo(bar)", 5, "bar"},          {"foo(bar)", 4, ""},
        {"{a}", 2, "a"},               {"end", 9, ""},
    };
    for (const auto& w : words) EXPECT_EQ(code_hint_word(w.text, w.column), w.word) << w.text;
}

TEST(CodeWindowMouse, KeysGoToTheCommandBoxAndMoveTheSelection) {
    Fixture f;
    f.w1().RefreshView();
    f.w1().typed('g');
    EXPECT_EQ(f.actions.keys, "g");
    f.w1().key(CodeKey::down);
    // With nothing selected, the first Down goes to row 1, as if row 0 had been selected.
    EXPECT_EQ(f.w1().selected_row(), 1);
    for (int i = 0; i < 12; ++i) f.w1().key(CodeKey::down);
    EXPECT_EQ(f.w1().selected_row(), 13);
    // The selection scrolls as little as needed: row 13 becomes the last of ten visible rows, so
    // the top is 13 - 9 = 4. Page Up then moves it by ten rows to 3.
    EXPECT_EQ(f.w1().top_row(), 4);
    f.w1().key(CodeKey::page_up);
    EXPECT_EQ(f.w1().selected_row(), 3);
}

TEST(CodeWindowSnapshot, CaptionAndVisibleRows) {
    Fixture f;
    f.w1().RefreshView();
    const auto lines = f.w1().snapshot_lines();
    // One caption line and the ten visible rows; the last of them is row 9 at 0x0100 + 18 =
    // 0x0112.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Code Window 1 : Disassembly - SNAPSHOT");
    EXPECT_EQ(lines[1].substr(0, 13), "---> 0100    ");
    EXPECT_EQ(lines[10].substr(5, 4), "0112");
}

TEST(CodeWindows, InvalidationReloadsSourceAndFollowsThePc) {
    Fixture f;
    f.add_source();
    f.w1().set_display_mode(1);
    f.w1().RefreshView();
    ASSERT_TRUE(f.w1().source_shown());
    int invalidated = 0;
    // Attached after the first refresh, so that loading the source is not counted. The total of 2
    // covers the invalidation and the refresh after it.
    f.windows.on_source_invalidated = [&] { ++invalidated; };
    f.host.loaded = false;  // the map was cleared
    f.windows.invalidate_code_windows();
    f.w1().RefreshView();
    EXPECT_FALSE(f.w1().source_shown());
    EXPECT_EQ(f.w1().caption(), "Code Window 1 : Source");
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(0, 9), "---> 0100");
    EXPECT_EQ(invalidated, 2);
}

TEST(CodeWindows, ClickDeselectsTheOtherWindowAndSnapshotFrames) {
    Fixture f;
    // Both windows need their rows before a click can select one.
    f.windows.rebuild(1);
    f.windows.rebuild(2);
    f.windows.row_clicked(1, 2);
    f.windows.row_clicked(2, 3);
    // A cursor exists in one window at a time, so the click in window 2 has to clear the row
    // selected in window 1.
    EXPECT_FALSE(f.w1().selected_row());
    EXPECT_EQ(f.w2().selected_row(), 3);
    f.windows.clear_selections();
    EXPECT_FALSE(f.w2().selected_row());
}

TEST(CodeWindows, ThirtyTwoBitTargetsUseTheSameWindows) {
    Fixture f;
    f.host.mask = 0xFFFFFFFF;
    f.host.pc_value = 0x20000100;
    f.host.breakpoints.insert(0x20000104);
    f.w1().RefreshView();
    EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(0, 13), "---> 20000100");
    EXPECT_EQ(f.w1().get_discode_Listbox_string(2).substr(0, 13), "<B-> 20000104");
    f.w1().select_row(3);
    f.w1().menu(CodeMenuItem::gotil);
    // Rows 0 and 1 are 0xFFFFFFFC and 0xFFFFFFFE, so row 2 is the first after the wrap. The call
    // changes the view directly, which is why the command list still holds just the Gotil line.
    f.w1().ShowAddress(0xFFFFFFFC);  // the listing wraps at the top of the space
    EXPECT_EQ(f.w1().get_discode_Listbox_string(2).substr(5, 8), "00000000");
    EXPECT_EQ(f.actions.commands, std::vector<std::string>{"Gotil 20000106"});
}

// ---- SHOWCODE and SHOWPC through the command loop ----

struct LoopFixture : Fixture {
    // The loop and the status output are connected in the body, when the members they point to
    // have been built. The inherited windows exist even earlier, so commands can refer to them.
    LoopFixture() {
        loop.set_gui_commands(&commands);
        status.set_sink(&sink);
    }
    class Sink final : public StatusSink {
    public:
        void line_added(std::string_view text, bool) override { lines.emplace_back(text); }
        // Replaces the newest line and therefore needs an earlier line_added; on an empty list
        // back() would be undefined.
        void last_line_changed(std::string_view text, bool) override { lines.back() = std::string(text); }
        std::vector<std::string> lines;
    } sink;
    SessionState state;
    StatusOutput status{state};
    CommandTables tables{testing::kTestTable};
    CommandLoop loop{state, status, tables};
    CodeWindowCommands commands{windows};
};

TEST(CodeWindowCommandsTest, ShowcodeAndShowpcChooseWindowsByTheirKeyword) {
    struct Case {
        const char* line;
        const char* top1;  // the address of window 1's first row after the line
        const char* top2;
        const char* error;  // the last status line, when an error is expected
    };
    // The argument is read as hexadecimal without a prefix. A keyword without a number moves both
    // windows, one ending in 1 or 2 moves that window, and SHOWCODE3 changes neither window yet
    // reports no error.
    const Case cases[] = {
        {"SHOWCODE 200", "0200", "0200", nullptr},
        {"CODE2 300", "0100", "0300", nullptr},
        {"SHOWCODE1 0400", "0400", "0100", nullptr},
        {"SHOWCODE3 1000", "0100", "0100", nullptr},
        {"SHOWCODE 1 2", "0100", "0100", "Too many parameters. See HELP."},
        {"SHOWCODE", "0100", "0100", "Unrecognizable or improper parameter value."},
        {"SHOWPC 5", "0100", "0100", "Too many parameters. See HELP."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LoopFixture f;
        f.windows.rebuild(1);
        f.windows.rebuild(2);
        f.loop.execute_command(c.line);
        EXPECT_EQ(f.w1().get_discode_Listbox_string(0).substr(5, 4), c.top1);
        EXPECT_EQ(f.w2().get_discode_Listbox_string(0).substr(5, 4), c.top2);
        // A successful command is recognised by how the last status line begins, since it leaves
        // no message of its own.
        if (c.error) EXPECT_EQ(f.sink.lines.back(), c.error);
        else EXPECT_EQ(f.sink.lines.back().substr(0, 2), ">\x01");
    }
    LoopFixture f;
    f.loop.execute_command("SHOWCODE 200");
    f.host.pc_value = 0x0500;
    f.loop.execute_command("SHOWPC2");
    // Both windows were locked by the unnumbered command; SHOWPC2 must release the second and
    // leave the first.
    EXPECT_TRUE(f.w1().base_locked());
    EXPECT_FALSE(f.w2().base_locked());
    EXPECT_EQ(f.w2().get_discode_Listbox_string(0).substr(0, 9), "---> 0500");
    // SHOWCODE alone shows hidden windows instead of reporting.
    bool shown = false;
    // The callback was unset in the table above, where the bare keyword ended in an error. It
    // returns the value it assigns, so true also tells the command that windows were shown.
    f.windows.show_hidden_windows = [&] { return shown = true; };
    const auto before = f.sink.lines.size();
    f.loop.execute_command("SHOWCODE");
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.sink.lines.size(), before + 1);
}

// ---- text of source files ----

TEST(SourceText, LineEndsTabsAndLongLines) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another, so a final one adds no empty line and an
    // empty file has none. In the tab case x stands at offset 8, yz at 16 and the exclamation mark
    // at 24, each filled up to the next multiple of 8.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR only", "a\rb\rc", {"a", "b", "c"}},
        {"no final line end", "a\nlast", {"a", "last"}},
        {"empty lines", "\r\n\r\nx\n\n", {"", "", "x", ""}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"tabs to stops of 8", "\tx\tyz\t!", {"        x       yz      !"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_source_lines(c.text), c.lines) << c.what;
    // Long lines must come back whole, and a lone CR must still separate them when no LF occurs in
    // the text.
    const std::string long_line(1000, 'q');
    EXPECT_EQ(split_source_lines(long_line + "\r" + long_line), (std::vector<std::string>{long_line, long_line}));
}

// ---- the 64-bit row space ----

TEST(RowScrollTest, ExactEndsOverAnyRowCount) {
    RowScroll s;
    s.set_visible_rows(20);
    s.set_row_count(100);
    // The top is limited to 100 - 20 = 80, so that the last row stands at the bottom of the
    // window.
    s.set_top_row(500);
    EXPECT_EQ(s.top_row(), 80);
    EXPECT_EQ(s.bar_maximum(), 80);
    EXPECT_EQ(s.bar_value(), 80);
    // More rows than an int holds: the bar is scaled, its ends are the first and last rows.
    const std::int64_t rows = (std::int64_t{1} << 32) / 16 * 16 + 5;
    // The count is 2^32 + 5, past the range of 32-bit integers, so a narrowing step in the
    // arithmetic would show up at once. The last top row is 4294967281.
    s.set_row_count(rows);
    EXPECT_EQ(s.bar_maximum(), RowScroll::kBarLimit);
    s.set_from_bar(RowScroll::kBarLimit);
    EXPECT_EQ(s.top_row(), rows - 20);
    EXPECT_EQ(s.bar_value(), RowScroll::kBarLimit);
    s.set_from_bar(0);
    EXPECT_EQ(s.top_row(), 0);
    s.set_from_bar(RowScroll::kBarLimit / 2);
    // A scaled bar can't name each row, so the middle is checked with a tolerance of eight rows,
    // while both ends above have to be exact.
    EXPECT_NEAR(static_cast<double>(s.top_row()), static_cast<double>(rows - 20) / 2, 8.0);
    s.set_top_row(rows);
    EXPECT_EQ(s.top_row(), rows - 20);
    EXPECT_TRUE(s.row_visible(rows - 1));
    // The result tells whether the view moved. Scrolling up puts the row at the top; scrolling
    // down to row 30 puts it at the bottom, giving 30 - 19 = 11. Row 10 is already among 5 to 24,
    // so nothing moves.
    EXPECT_TRUE(s.make_visible(5));
    EXPECT_EQ(s.top_row(), 5);
    EXPECT_FALSE(s.make_visible(10));
    EXPECT_TRUE(s.make_visible(30));
    EXPECT_EQ(s.top_row(), 11);
    EXPECT_GE(s.bar_page_step(), 1);
}

}  // namespace
}  // namespace varnok::ui
