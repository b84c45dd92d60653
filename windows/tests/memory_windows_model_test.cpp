// The memory windows, the modify-memory dialog, the stack list and the register window as
// models over a small memory in the host: row texts with unreadable bytes and while running,
// hit tests, base clamping for 16-bit and 32-bit ranges, scrolling, formats, snapshots and
// hints; the modify dialog's echo transcript; the stack rows; the register window's keys and
// the write-back question of the R command's flow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/kstring.h"
#include "platform/clock.h"
#include "session/command/command_loop.h"
#include "windows/memory_windows.h"
#include "windows/register_window_model.h"
#include "test_table.h"
#include "ui_fakes.h"
#include "testing/temp_dir.h"

namespace varnok::ui {
namespace {

using test::FakeMemory;
using test::LineSink;
using test::NoPump;
using test::RecordingActions;

// 8-pixel characters and 15-pixel rows: 16 columns with the text column, 4 rows.
constexpr int kWidth = (4 + 5) * 8 + 16 * 4 * 8;
// Four rows of 15 pixels leave 2 pixels over, so the height doesn't divide exactly and still
// counts as 4 rows: 62 / 15 = 4.
constexpr int kHeight = 4 * 15 + 2;

// Declaration order matters here: the window refers to the target and the actions, and the target
// points at the memory and the state, so the window is declared last and destroyed first. The
// callback captures this, so a Fixture must stay where it was built and not be copied or moved.
struct Fixture {
    explicit Fixture(std::uint32_t end = 0xFFFF) {
        MemoryWindowTarget t;
        t.memory = &memory;
        t.state = &state;
        t.memory_end = end;
        t.whole_block = [this](bool on) { whole_block.push_back(on); };
        target = std::make_unique<TargetWindowMemory>(t);
        window = make_memory_window(1, *target, actions);
        // Each address digit beyond four widens the row by one 8-pixel character. Adding that
        // width keeps 16 columns for a 32-bit range, so the expected numbers of the tests hold for
        // both ranges.
        window->set_client_size(kWidth + 8 * (address_digits_for(end) - 4), kHeight);
        window->set_visible(true);
    }
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    FakeMemory memory;
    RecordingActions actions;
    std::vector<bool> whole_block;
    std::unique_ptr<TargetWindowMemory> target;
    std::unique_ptr<MemoryWindowModel> window;
};

// ---- memory window rows ----

TEST(MemoryWindowRows, HexCellsCharactersUnreadableBytesAndRunning) {
    Fixture f;
    EXPECT_EQ(f.window->visible_rows(), 4);
    EXPECT_EQ(f.window->columns(), 16);
    // Values above 255 stand for bytes that can't be read: 256 shows as XX and 257 as UU, both
    // with a dot in the text column. Of the readable ones 0x80 and 0x1F also become dots, while
    // 0x7F is passed through as it is.
    f.memory.load(0x0100, {0x41, 0x7F, 0x80, 0x1F, 256, 257, 0x20, 0x7E});
    f.window->set_base_address(0x0100);
    EXPECT_EQ(f.window->row_text(0),
              " 0100  41 7F 80 1F XX UU 20 7E 00 00 00 00 00 00 00 00  A\x7F" "...." " ~........ ");
    EXPECT_EQ(f.window->row_text(1).substr(0, 8), " 0110  0");
    // The read cache is switched on around the build, the register areas with it.
    EXPECT_EQ(f.whole_block, (std::vector<bool>{true, false}));
    // The build has to leave the cache off again, otherwise later reads outside a build would be
    // served from it.
    EXPECT_FALSE(f.memory.enabled);
    f.state.target_running = true;
    // Setting the state flag doesn't touch rows already built, so the test asks for a new build.
    // The address stays readable while the target runs; cells turn to dashes and characters to
    // dots.
    f.window->build_rows();
    std::string running = " 0100  ";
    for (int i = 0; i < 16; ++i) running += "-- ";
    EXPECT_EQ(f.window->row_text(0), running + " " + std::string(16, '.') + " ");
    // Hex only: no text column.
    f.state.target_running = false;
    f.window->set_show_ascii(false);
    // Without the text column more cells fit, so the count is asked for again: (584 - 56) / 24 =
    // 22 columns, giving a row of 7 + 3 * 22 = 73 characters.
    EXPECT_EQ(f.window->row_text(0).size(), 7u + 3u * static_cast<std::size_t>(f.window->columns()));
}

TEST(MemoryWindowRows, HiddenWindowReadsNothingAndItsSnapshotIsEmptyRows) {
    Fixture f;
    f.window->set_visible(false);
    f.window->set_base_address(0x0200);
    // The base address may be changed while hidden, but that must not cost a single access to the
    // target.
    EXPECT_EQ(f.memory.reads, 0u);
    const auto lines = f.window->snapshot_lines(3);
    // Two heading lines and the three rows asked for: a hidden window keeps the shape of its
    // snapshot and leaves the rows blank.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(78, '*'));
    EXPECT_EQ(lines[1], "Memory Window 1 - SNAPSHOT");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[4], "");
}

// ---- hit test ----

TEST(MemoryWindowHitTest, CellsTextColumnAndOutside) {
    Fixture f;
    f.window->set_base_address(0x0100);
    const int w = 8, h = 15;
    // The hex cells start at x = (4 + 3) * 8 = 56, and pixel 56 itself still belongs to the
    // address, hence the + 1 in the cases. Cell 5 of row 1 is x = 56 + 120 + 1 = 177, y = 15,
    // which gives 0x0110 + 5 = 0x0115.
    struct Case {
        int x, y;
        bool hit;
        std::uint32_t address;
    } cases[] = {
        {(4 + 3) * w, 0, false, 0x0100},                   // on the address
        {(4 + 3) * w + 1, 0, true, 0x0100},                // first hex cell
        {(4 + 3) * w + 3 * w * 5 + 1, h, true, 0x0115},    // row 1, cell 5
        {(4 + 3 + 48) * w + 1, 0, true, 0x0100 + 0},       // first character of the text column
        {(4 + 3 + 48 + 1) * w + 2 * w + 1, 2 * h, true, 0x0122},
        {(4 + 3 + 64) * w + 3, 0, true, 0x0100},           // right of the last character: base
        {(4 + 3) * w + 1, 4 * h, false, 0x0100},           // below the rows
    };
    for (const auto& c : cases) {
        const auto r = f.window->address_of_click(c.x, c.y);
        EXPECT_EQ(r.hit, c.hit) << c.x << "," << c.y;
        // The address is compared for misses too: a click that hits nothing still reports the
        // base, so a caller has to look at hit before using it.
        EXPECT_EQ(r.address, c.address) << c.x << "," << c.y;
    }
    // Hex only: right of the last hex cell is a hit on the base.
    f.window->set_show_ascii(false);
    const auto r = f.window->address_of_click((4 + 3 + 3 * f.window->columns()) * w + 5, 0);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.address, 0x0100u);
}

// ---- base address, scrolling and size ----

TEST(MemoryWindowBase, ClampedAtTheEndOfMemoryAndForTinyAndFullRanges) {
    // A page is 4 rows of 16 bytes, 0x40 in all, so the highest base for end 0xFFFF is 0x10000 -
    // 0x40 = 0xFFC0. With end 0x001F there are 32 bytes, less than a page, and the base falls to 0
    // although 2 items remain.
    struct Case {
        std::uint32_t end;
        std::uint32_t asked;
        std::uint32_t base;
        // The items are rows over the whole range. A full 32-bit range holds 2^32 bytes, one more
        // than 32 bits can count, so the arithmetic is done in 64 bits.
        std::int64_t items;
    } cases[] = {
        {0xFFFF, 0xFFF8, 0xFFC0, 0x1000},
        {0xFFFF, 0x0123, 0x0123, 0x1000},          // not a multiple of the columns: kept
        {0x001F, 0x0010, 0x0000, 2},               // smaller than one page: memory start
        {0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFC0, std::int64_t{1} << 28},
        {0xFFFFFFFF, 0x80000000, 0x80000000, std::int64_t{1} << 28},
    };
    for (const auto& c : cases) {
        Fixture f(c.end);
        f.window->set_base_address(c.asked);
        EXPECT_EQ(f.window->base(), c.base) << std::hex << c.end << " " << c.asked;
        EXPECT_EQ(f.window->item_count(), c.items);
        // The top index is the base divided by the columns, rounded down: 0x0123 / 16 = 18, with
        // the odd 3 bytes kept in the base alone.
        EXPECT_EQ(f.window->top_index(), static_cast<std::int64_t>(f.window->base() / 16));
    }
    // Ten columns over 2^32 bytes: one more item for the remainder; the last row of the
    // last page ends at 0xFFFFFFFF without wrapping.
    Fixture f(0xFFFFFFFF);
    f.window->set_client_size((8 + 5) * 8 + 10 * 4 * 8, kHeight);
    EXPECT_EQ(f.window->columns(), 10);
    // 4294967296 / 10 leaves a remainder of 6, so 429496729 full rows and one part row make
    // 429496730 items.
    EXPECT_EQ(f.window->item_count(), (std::int64_t{1} << 32) / 10 + 1);
    // The index asked for is one past the last item, and the scroll is clamped to the last full
    // page: 40 bytes starting at 0xFFFFFFD8. Row 3 begins 30 bytes later, at 0xFFFFFFF6.
    f.window->scroll_to(f.window->item_count());
    EXPECT_EQ(f.window->base(), 0xFFFFFFFFu - 40 + 1);
    EXPECT_EQ(f.window->row_text(3).substr(0, 11), " FFFFFFF6  ");
}

TEST(MemoryWindowBase, ScrollingMovesByRowsTopIsMemoryStartAndResizePullsBack) {
    Fixture f;
    f.window->set_base_address(0x0123);
    // Scrolling is relative to the current top, so an unaligned base keeps its offset: 0x0123 plus
    // two rows of 16 is 0x0143. Index 0 is the exception and drops the offset, or the first bytes
    // of memory could not be reached.
    f.window->scroll_to(f.window->top_index() + 2);
    EXPECT_EQ(f.window->base(), 0x0143u);
    f.window->scroll_to(0);
    EXPECT_EQ(f.window->base(), 0x0000u);
    f.window->set_base_address(0xFFC0);
    // A taller window would pass memory end: the base comes back.
    f.window->set_client_size(kWidth, 8 * 15 + 2);
    // Eight rows cover 0x80 bytes, so the last base that fits is 0x10000 - 0x80 = 0xFF80.
    EXPECT_EQ(f.window->base(), 0xFF80u);
}

TEST(MemoryWindowBase, OutOfRangeAndInvalidAddressesChangeNothing) {
    Fixture f;
    f.window->set_base_address(0x0200);
    // The first address past the end is refused, not clamped, and this call already puts the first
    // of the three status messages in the list.
    EXPECT_FALSE(f.window->goto_address(0x10000));
    EXPECT_EQ(f.window->base(), 0x0200u);
    // One answer is used up per input call, in this order: not a number, 0x12345 beyond the 16-bit
    // end, and a valid address with blanks around it. The two refusals leave the base at 0x0200
    // and the third moves it to 0x0300 without a message.
    f.actions.answers = {std::string("nonsense"), std::string("12345"), std::string(" 300 ")};
    // The leading "$" makes the text read as hexadecimal, so "300" means 0x300. An empty result is
    // what the window reports as an invalid parameter.
    auto evaluate = [](std::string_view t) -> std::optional<std::int64_t> {
        std::uint32_t v = 0;
        if (!text_to_long("$" + std::string(t), v)) return std::nullopt;
        return v;
    };
    f.window->set_base_from_input(evaluate);
    f.window->set_base_from_input(evaluate);
    EXPECT_EQ(f.window->base(), 0x0200u);
    f.window->set_base_from_input(evaluate);
    EXPECT_EQ(f.window->base(), 0x0300u);
    EXPECT_EQ(f.actions.status,
              (std::vector<std::string>{"Memory Window : Parameter out of range", "Memory Window : Invalid parameter",
                                        "Memory Window : Parameter out of range"}));
}

TEST(MemoryWindowFormat, SwitchingTwiceRestoresTheFirstFormat) {
    Fixture f;
    ASSERT_TRUE(f.window->show_ascii());
    f.window->apply_format();
    EXPECT_FALSE(f.window->show_ascii());
    // The first switch gives the room of the text column to hex cells: 22 columns. The second must
    // bring back 16, so both the flag and the column count are checked.
    EXPECT_EQ(f.window->columns(), (kWidth - 7 * 8) / 24);
    f.window->apply_format();
    EXPECT_TRUE(f.window->show_ascii());
    EXPECT_EQ(f.window->columns(), 16);
    EXPECT_EQ(f.actions.status.back(), "Settings have changed. Use the SAVEDESK command to save change.");
}

TEST(MemoryWindowHint, AddressAndLabel) {
    Fixture f;
    f.window->set_base_address(0x0080);
    // For an address without a label the callback returns the address text itself. The hint has to
    // recognise that and leave out its label part, as the check for 0x0082 shows.
    auto label = [](std::uint32_t a) { return a == 0x0081 ? std::string("COUNTER") : std::string("0082"); };
    // x = 56 + 24 + 1 = 81 falls into the second cell, so the base 0x0080 becomes 0x0081. x = 2
    // lies on the address text and gives an empty hint.
    EXPECT_EQ(f.window->hint_text(7 * 8 + 3 * 8 + 1, 0, label), "Address=$0081  Label='COUNTER'");
    EXPECT_EQ(f.window->hint_text(7 * 8 + 6 * 8 + 1, 0, label), "Address=$0082");
    EXPECT_EQ(f.window->hint_text(2, 0, label), "");
}

// ---- modify-memory dialog ----

struct DialogFixture {
    // Members are built in the order of their declaration, whatever this list says: state and sink
    // before status, then the tables, then the loop that refers to all of them. The windows come
    // last because they use the loop, the memory and the actions.
    DialogFixture() : status(state, &sink), tables(testing::kTestTable), loop(state, status, tables) {
        state.set_program_directory(dir.string());
        state.working_directory = dir.string();
        loop.messages().output_enabled = true;
        // The end of memory is left at its default. The tests below count on that being 0xFFFF,
        // for instance when a step at 0xFFFF stays where it is.
        MemoryWindowTarget t;
        t.memory = &memory;
        t.state = &state;
        windows = std::make_unique<MemoryWindows>(t, StackWindowTarget{&memory, &state, 2, 0xFFFF, {}, {}}, actions, loop);
        windows->window(1).set_client_size(kWidth, kHeight);
        windows->window(1).set_visible(true);
        windows->window(1).set_base_address(0x0080);
    }
    // Ends the macro before opening the file, so that what was recorded is complete on disk. The
    // name must match the one given to MACROSTART, and empty lines are returned as well.
    std::vector<std::string> recorded() {
        loop.type_line("MACROEND");
        std::ifstream in(dir / "rec.mac");
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    varnok::test::TempDir folder;
    std::filesystem::path dir = folder.path();
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    LineSink sink;
    StatusOutput status;
    CommandTables tables;
    CommandLoop loop;
    FakeMemory memory;
    RecordingActions actions;
    std::unique_ptr<MemoryWindows> windows;
};

TEST(ModifyMemoryDialog, TheEchoOfOneValueWrittenWithStepForward) {
    DialogFixture f;
    f.memory.load(0x0080, {0x55, 0x66});
    f.loop.type_line("MACROSTART " + (f.dir / "rec.mac").string());
    // Drops the echo of the MACROSTART line, so that the comparison below starts with the dialog's
    // own first line.
    f.sink.lines.clear();
    int shown = 0;
    // Stands in for the modal dialog: the double click calls it with the model already opened at
    // the clicked address, and returning from it closes the dialog. The captured counter proves
    // that it ran, since the checks inside would otherwise be skipped silently.
    f.windows->run_modify_dialog = [&](ModifyMemoryModel& m) {
        ++shown;
        EXPECT_EQ(m.address_text(), "0080");
        EXPECT_EQ(m.present_value(), "55");
        EXPECT_FALSE(f.memory.enabled) << "the dialog reads past the cache";
        m.new_value = "12";
        // Writes the new value at 0x0080, then moves on and reads the next byte, which is why the
        // two checks after it see 0081 and 66.
        m.step_forward();
        EXPECT_EQ(m.address_text(), "0081");
        EXPECT_EQ(m.present_value(), "66");
    };
    // A double click on the first cell of the first row.
    f.windows->double_click(1, 7 * 8 + 1, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.memory.writes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x0080, 0x12}}));
    // In the transcript \x01 separates the prompt from what counts as typed, and the macro keeps
    // the typed part alone. The literal is split after \x01 because a hex escape takes in all hex
    // digits that follow it, so 12 would become part of the same character.
    EXPECT_EQ(f.sink.lines, (std::vector<std::string>{"\x01MM 0080", ">0080=55>\x01" "12 ", ">0081=66>\x01."}));
    auto recorded = f.recorded();
    while (!recorded.empty() && recorded.back().empty()) recorded.pop_back();
    EXPECT_EQ(recorded, (std::vector<std::string>{"MM 0080", "12 ", "."}));
    // The window shows the new byte.
    EXPECT_EQ(f.windows->window(1).row_text(0).substr(0, 12), " 0080  12 66");
}

TEST(ModifyMemoryDialog, SizeChangeNewEchoLineEndOfMemoryAndRefusedInput) {
    DialogFixture f;
    ModifyMemoryModel& m = f.windows->modify();
    m.address = 0x0080;
    m.show();
    f.sink.lines.clear();
    // A size change is echoed as if the user had left the byte command with "." and entered MM.W
    // at the same address. The prompt that follows shows four digits, since two bytes are now
    // read.
    m.set_size(2);
    EXPECT_EQ(m.max_length(), 4);
    m.new_value = "1234";
    // Writes without moving. The echo puts "=" after the value, where a step forward puts a blank.
    m.stay();
    EXPECT_EQ(f.sink.lines, (std::vector<std::string>{">0080=00>\x01.", ">\x01MM.W 0080", ">0080=0000>\x01" "1234="}));
    EXPECT_EQ(m.address, 0x0080u);
    // Not hexadecimal: error 53, nothing written, the dialog stays.
    f.memory.writes.clear();
    m.new_value = "G1";
    m.step_forward();
    EXPECT_TRUE(f.memory.writes.empty());
    EXPECT_EQ(m.address, 0x0080u);
    EXPECT_NE(f.sink.lines.back().find("UNKNOWN INPUT"), std::string::npos) << f.sink.lines.back();
    // A word value of five digits does not fit.
    m.new_value = "12345";
    m.stay();
    EXPECT_TRUE(f.memory.writes.empty());
    // Word mode at memory end - 2: the next word would end past memory end, so ">>" writes in place.
    m.address = 0xFFFE - 1;
    // The word at 0xFFFD covers 0xFFFD and 0xFFFE; the next one would need 0xFFFF and 0x10000. The
    // odd address is kept here because no alignment was asked for in this dialog's options.
    m.set_size(2);
    m.new_value = "ABCD";
    m.step_forward();
    EXPECT_EQ(m.address, 0xFFFDu);
    m.set_size(1);
    m.address = 0xFFFF;
    m.new_value = "01";
    m.step_forward();
    EXPECT_EQ(m.address, 0xFFFFu);
    // "." closes without writing and echoes nothing for the value.
    const auto lines = f.sink.lines.size();
    // The steps at the end of memory did write in place, so the list is cleared and the echo count
    // taken before the closing input is tried.
    f.memory.writes.clear();
    m.new_value = ".";
    m.step_forward();
    EXPECT_TRUE(m.cancelled());
    EXPECT_TRUE(f.memory.writes.empty());
    EXPECT_EQ(f.sink.lines.size(), lines);
    m.hide();
}

TEST(ModifyMemoryDialog, SteppingOverAValueNobodyTypedWritesNothing) {
    DialogFixture f;
    // The second byte is unreadable, so the present value becomes XX, a text that could not be
    // written back even if the step tried to.
    f.memory.load(0x0010, {0x80, 256});
    ModifyMemoryModel& m = f.windows->modify();
    m.address = 0x0010;
    m.show();
    m.step_forward();  // the edit still holds the value read
    EXPECT_TRUE(f.memory.writes.empty());
    EXPECT_EQ(m.address, 0x0011u);
    EXPECT_EQ(m.present_value(), "XX");
    m.step_forward();  // an unreadable byte can be stepped over too
    EXPECT_EQ(m.address, 0x0012u);
    m.step_back();
    EXPECT_EQ(m.address, 0x0011u);
    m.hide();
}

TEST(ModifyMemoryDialog, ColdFireWordAccessIsAligned) {
    DialogFixture f;
    MemoryWindowTarget t;
    t.memory = &f.memory;
    t.state = &f.state;
    t.memory_end = 0xFFFFFFFF;
    // A model of its own, because the alignment option is fixed when the model is made. It borrows
    // the fixture's loop and memory, and being declared after the fixture it is destroyed before
    // it.
    ModifyMemoryModel m(t, f.loop, ModifyMemoryOptions{true});
    m.address = 0x20000003;
    m.show();
    f.sink.lines.clear();
    m.set_size(4);
    // The low two bits are cleared for a longword, 0x20000003 to 0x20000000, not just the lowest
    // one, and the adjustment is announced through the status output.
    EXPECT_EQ(m.address_text(), "20000000");
    EXPECT_EQ(f.sink.lines.back(), "Memory Edit Window : Word/Longword access forced to even address.");
    m.hide();
}

// ---- stack list ----

TEST(StackList, WordsFromSpRunningRowsAndOnlyChangedRowsRedrawn) {
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    FakeMemory memory;
    std::uint32_t sp = 0x00FF;
    // The stack pointer is asked for through the callback, so the test moves the stack by changing
    // sp. The variable is declared before the model because the callback holds a reference to it.
    StackListModel stack({&memory, &state, 2, 0xFFFF, [&] { return sp; }, {}});
    stack.set_client_size(2 + 12 * 8, 3 * 15);
    stack.set_visible(true);
    // With sp odd at 0x00FF the words are 0x00FF, 0x0101 and 0x0103, since this target accepts any
    // address. One unreadable byte makes its whole word XXXX.
    memory.load(0x00FF, {0x12, 0x34, 0x56, 0x78, 256});
    EXPECT_EQ(stack.refresh(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(stack.row_text(0), "SP-> 1234   ");
    EXPECT_EQ(stack.row_text(1), "     5678   ");
    EXPECT_EQ(stack.row_text(2), "     XXXX   ");
    EXPECT_TRUE(stack.refresh().empty());
    // Address 0x0101 is the high byte of the second word, which turns from 5678 to 9978, so row 1
    // is the one row to redraw.
    memory.load(0x0101, {0x99});
    EXPECT_EQ(stack.refresh(), (std::vector<int>{1}));
    state.target_running = true;
    stack.refresh();
    EXPECT_EQ(stack.row_text(0), "SP-> ----   ");
    EXPECT_EQ(stack.row_text(1), "     ----   ");
    EXPECT_EQ(stack.stack_base(), 0x00FFu);
    const auto lines = stack.snapshot_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Stack - SNAPSHOT");
    EXPECT_EQ(lines[2], "SP-> ----   ");
    // A resize redraws every row once.
    state.target_running = false;
    stack.set_client_size(2 + 12 * 8, 3 * 15);
    EXPECT_EQ(stack.refresh().size(), 3u);
}

TEST(StackList, ColdFireLongwordsAndAnOddStackPointer) {
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    FakeMemory memory;
    std::uint32_t sp = 0x20000FF0;
    // The last callback tells which addresses can't be accessed as a longword, here the odd ones.
    // The row then shows X for all eight digits although the bytes themselves could be read.
    StackListModel stack({&memory, &state, 4, 0xFFFFFFFF, [&] { return sp; }, [](std::uint32_t a) { return (a & 1) != 0; }});
    stack.set_client_size(2 + 16 * 8, 2 * 15);
    stack.set_visible(true);
    memory.load(0x20000FF0, {0xDE, 0xAD, 0xBE, 0xEF});
    stack.refresh();
    EXPECT_EQ(trim_blanks(stack.row_text(0)), "SP-> DEADBEEF");
    sp = 0x20000FF1;
    stack.refresh();
    EXPECT_EQ(trim_blanks(stack.row_text(0)), "SP-> XXXXXXXX");
}

// ---- register window ----

const char* kBlock =
    "Test Block\n"
    "B 00000000PORTA    - Port A Data\n"
    " B74HIGH     High nibble\n"
    "  00   Zero\n"
    "  0A   Ten\n"
    "  N    Not choosable\n"
    " B20LOW3     Low three bits\n"
    " R3 FLAG     A read-only flag\n"
    "W 00000010TIMER    - Timer count\n"
    "X 00000020SHADOW   - Shown only\n";

// Address 0, the register under test, returns a value the test can set; other addresses return
// 0x1234. The width argument is ignored.
class FakeRegisters final : public cpu::RegisterAccess {
public:
    std::uint32_t read_register(std::uint32_t address, int) override { return address == 0 ? value : 0x1234; }
    std::uint32_t value = 0;
};

TEST(RegisterWindow, KeyScriptsOnFieldsOfEachWidth) {
    FakeRegisters regs;
    auto file = cpu::parse_register_block_text(kBlock);
    RegisterWindowModel m(regs);
    m.load(*cpu::read_register_block(file, 0));
    ASSERT_EQ(m.field_count(), 3);
    // row() counts one higher than select_row() and the field index: row(1) is HIGH, which is
    // field 0, and row(3) is the flag, which is field 2.
    EXPECT_EQ(m.row(1), "07-04\tHIGH     High nibble\t%0000   \tZero                          ");
    EXPECT_EQ(m.row(3).substr(0, 3), "03\t");
    // 1 then 2 into the 4-bit field: only the last digit fits.
    m.digit(1);
    m.digit(2);
    // Digits shift in from the right and are cut to the field: 1, then 0x12 cut to four bits,
    // which is 2.
    EXPECT_EQ(cpu::register_field_value(m.record(), 0), 2u);
    // Right on the 3-bit field holding 7 wraps to 0; Left from 0 gives 7.
    m.select_row(1);
    for (int i = 0; i < 7; ++i) m.step(+1);
    EXPECT_EQ(cpu::register_field_value(m.record(), 1), 7u);
    m.step(+1);
    EXPECT_EQ(cpu::register_field_value(m.record(), 1), 0u);
    m.step(-1);
    EXPECT_EQ(cpu::register_field_value(m.record(), 1), 7u);
    // The read-only flag ignores every change.
    m.select_row(2);
    EXPECT_EQ(m.access_text(), "Read Only");
    const auto before = m.record().value;
    m.step(+1);
    m.digit(1);
    EXPECT_EQ(m.record().value, before);
    // The mark comes from the earlier changes to the two writable fields; the refused ones on the
    // flag left the value as it was.
    EXPECT_TRUE(m.modified());
    // The value list of the 4-bit field: the current value preselected; "N" entries refused.
    m.select_row(0);
    m.digit(0xA % 10);  // 0
    auto choices = m.value_choices();
    EXPECT_EQ(choices.caption, " HIGH ");
    ASSERT_EQ(choices.entries.size(), 3u);
    EXPECT_EQ(choices.entries[1], "%1010  Ten");
    // The preselection follows the field's value, which the digit before it set to 0, the first
    // entry. The entry that can't be chosen is still listed, so list positions match those in the
    // block text.
    EXPECT_EQ(choices.preselected, std::optional<std::size_t>(0));
    m.choose_value(1);
    EXPECT_EQ(cpu::register_field_value(m.record(), 0), 0xAu);
    m.choose_value(2);
    EXPECT_EQ(cpu::register_field_value(m.record(), 0), 0xAu);
    // An 8-bit field takes both digits.
    RegisterWindowModel w(regs);
    w.load(*cpu::read_register_block(cpu::parse_register_block_text("T\nB 00000000REG - r\n B70ALL all\n"), 0));
    w.digit(1);
    w.digit(2);
    EXPECT_EQ(w.record().value, 0x12u);
}

// The R command's screen side, scripted.
class ScriptedRegisterUi final : public RegisterWindowUi {
public:
    // Answers are taken from the front, one per question. An empty optional means the user left
    // the list, and so does a queue that has run out, which keeps a flow from asking forever.
    std::deque<std::optional<std::size_t>> file_picks, register_picks;
    std::function<void(RegisterWindowModel&)> in_window;
    bool answer = true;
    int questions = 0;
    std::vector<std::string> errors;

    cpu::PickAnswer pick_file(const std::vector<cpu::RegisterFileEntry>&) override {
        if (file_picks.empty()) return {true, std::nullopt};
        auto p = file_picks.front();
        file_picks.pop_front();
        return {!p, p};
    }
    std::optional<std::size_t> pick_register(const std::string&, const std::vector<std::string>&) override {
        if (register_picks.empty()) return std::nullopt;
        auto p = register_picks.front();
        register_picks.pop_front();
        return p;
    }
    void run_window(RegisterWindowModel& model) override {
        // The answer to the write-back question is read after this call, so the script can set it
        // from inside the window for the question that follows.
        if (in_window) in_window(model);
    }
    bool ask_write_back() override {
        ++questions;
        return answer;
    }
    void error_box(const std::string& text) override { errors.push_back(text); }
};

// The command keeps using the memory and the screen side given to it, so both are declared before
// it; the folder likewise comes before the path taken from it.
struct RegisterFlow {
    int run() {
        RegisterBlockRequest r;
        r.folders = {dir};
        return command.run(r);
    }
    varnok::test::TempDir folder;
    std::filesystem::path dir = folder.path();
    FakeMemory memory;
    ScriptedRegisterUi ui;
    RegisterBlockCommand command{memory, ui};
};

TEST(RegisterBlockCommand, WriteBackOnlyForChangedValuesAndNeverForShownOnlyRegisters) {
    RegisterFlow f;
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before the command looks for it.
    std::ofstream(f.dir / "test.REG") << kBlock;
    f.memory.load(0x0000, {0x35});
    f.memory.load(0x0010, {0x12, 0x34});
    // PORTA changed and written; PORTA unchanged (nothing asked); TIMER changed, answered
    // No; SHADOW changed (never written, never asked); then Escape from the register list,
    // and from the file list.
    f.ui.file_picks = {0};
    f.ui.register_picks = {0, 0, 1, 1, 2};
    int window = 0;
    f.ui.in_window = [&](RegisterWindowModel& m) {
        ++window;
        if (window == 1) {
            EXPECT_EQ(m.value_text(), "00110101  $35   053T");
            // No field is selected first: the window opens on field 0, the high nibble. 0x35
            // becomes 0x95, and the other bits are kept.
            m.digit(9);  // the high nibble becomes 9
        } else if (window == 3) {
            // TIMER has no fields, so a digit shifts the whole 16-bit value: 0x1234 becomes
            // 0x2347. This is answered with No, so window 4 starts from 0x1234 again and its digit
            // 3 gives 0x2343.
            m.digit(7);
            f.ui.answer = false;
        } else if (window == 4) {
            m.digit(3);
            f.ui.answer = true;
        } else if (window == 5) {
            m.digit(5);
        }
    };
    EXPECT_EQ(f.run(), 99);
    EXPECT_EQ(window, 5);
    // Windows 1, 3 and 4 ask. Window 2 changed nothing, and window 5 shows a register that is
    // never written.
    EXPECT_EQ(f.ui.questions, 3);
    EXPECT_EQ(f.memory.writes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x0000, 0x95}, {0x0010, 0x2343}}));
    EXPECT_FALSE(f.command.active());
}

TEST(RegisterBlockCommand, NoFilesAndADamagedFileShowTheirBoxAndChangeNothing) {
    RegisterFlow f;
    EXPECT_EQ(f.run(), 2);
    EXPECT_EQ(f.ui.errors, (std::vector<std::string>{"No register (.REG) files were found."}));
    // A file that is not a register block: its lines are all blank-led or binary noise.
    std::ofstream(f.dir / "broken.reg", std::ios::binary) << std::string("\x00\x01\x02\n  \x7F\xFF\n", 9);
    f.ui.errors.clear();
    f.ui.file_picks = {0};
    // The file can be picked but holds no register, so its box is shown and the flow goes on to
    // the exhausted file list, which ends it with 99 and not the 2 of an empty folder.
    EXPECT_EQ(f.run(), 99);
    ASSERT_EQ(f.ui.errors.size(), 1u);
    EXPECT_EQ(f.ui.errors[0], "No registers found in register file broken.reg.");
    EXPECT_TRUE(f.memory.writes.empty());
}

// The variables window's "Add Register": one field or all readable ones of a picked register.
TEST(RegisterBlockCommand, FieldPicksForTheVariablesWindow) {
    RegisterFlow f;
    std::ofstream(f.dir / "test.REG") << "Test Block\n"
                                         "B 00000000PORTA    - Port A Data\n"
                                         " B74HIGH     High nibble\n"
                                         " W3 STROBE   Write only\n"
                                         " B20LOW3     Low three bits\n"
                                         " R2 SPARE    Not Implemented\n";
    RegisterBlockRequest r;
    r.folders = {f.dir};
    struct Case {
        const char* what;
        // The field list is asked through the same call as the register list, so the second number
        // is a field pick. Positions 0 to 3 are the four fields and 4 stands for all of them.
        std::deque<std::optional<std::size_t>> register_picks;
        // Field numbers count from 1: the pick at position 2 is LOW3, number 3. The choice of all
        // fields yields 1 and 3, because STROBE is write-only and SPARE not implemented.
        std::optional<std::vector<int>> fields;
    };
    const Case cases[] = {
        {"all fields but the write-only and unimplemented ones", {0, 4}, std::vector<int>{1, 3}},
        {"one field", {0, 2}, std::vector<int>{3}},
        {"the register list left", {std::nullopt}, std::nullopt},
        {"the field list left", {0, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The queues are used up by each case, so both are filled again; a leftover pick would
        // otherwise answer a question of the next case.
        f.ui.file_picks = {0};
        f.ui.register_picks = c.register_picks;
        const auto pick = f.command.pick_fields(r);
        ASSERT_EQ(pick.has_value(), c.fields.has_value()) << c.what;
        if (!pick) continue;
        EXPECT_EQ(pick->fields, *c.fields) << c.what;
        EXPECT_EQ(pick->record->short_name, "PORTA") << c.what;
    }
    EXPECT_TRUE(f.ui.errors.empty());
    EXPECT_TRUE(f.memory.writes.empty());
}

}  // namespace
}  // namespace varnok::ui
