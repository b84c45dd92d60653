// The windowed programmers' window logic without a toolkit: the memory window's rows, range,
// scrolling and hit test; the modify-memory dialog's rules; the main window's tags and its
// click rule while a command runs.
#include <gtest/gtest.h>

#include <map>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "programmer/common/command_slots.h"
#include "programmer/common/main_window_model.h"
#include "programmer/common/modify_memory_model.h"

namespace varnok::programmer {
namespace {

// Chip memory: bytes are their address's low byte; 0x8000 and up is outside the module;
// 0x0100 is unreadable. Writes and cache switching are recorded.
class FakeMemory final : public WindowMemory {
public:
    std::map<std::uint32_t, std::uint8_t> written;
    bool enabled = false;
    int invalidations = 0;
    std::vector<bool> enabled_during_reads;

    std::uint16_t read_byte(std::uint32_t a) override {
        enabled_during_reads.push_back(enabled);
        if (a >= 0x8000) return 257;
        if (a == 0x0100) return 256;
        if (auto it = written.find(a); it != written.end()) return it->second;
        return static_cast<std::uint16_t>(a & 0xFF);
    }
    void write_byte(std::uint32_t a, std::uint8_t v) override { written[a] = v; }
    void write_word(std::uint32_t a, std::uint16_t v) override {
        written[a] = static_cast<std::uint8_t>(v >> 8);
        written[a + 1] = static_cast<std::uint8_t>(v);
    }
    bool cache_enabled() const override { return enabled; }
    void set_cache_enabled(bool on) override { enabled = on; }
    void invalidate() override { ++invalidations; }
};

// A window of 4 rows of 8 columns (ASCII shown) with a character width of 10.
MemoryWindowModel window_of(FakeMemory& memory) {
    MemoryWindowModel m(memory, 0xFFFFF);
    const int w = 10;
    m.resize((5 + 5) * w + 4 * w * 8, 2 + 4 * 15, w, 15);
    return m;
}

TEST(MemoryWindowModel, RowsShowCellsThroughTheReadOffset) {
    FakeMemory memory;
    MemoryWindowModel m = window_of(memory);
    ASSERT_EQ(m.visible_rows(), 4);
    ASSERT_EQ(m.columns(), 8);
    EXPECT_EQ(m.digits(), 5);
    // The module's object addresses 0x2000..0x201F over chip bytes 0x1000..: offset 0x1000.
    ASSERT_TRUE(m.set_range(0x2000, 0x2000, 0x201F, 0x1000));
    const auto rows = m.build_rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], " 02000  00 01 02 03 04 05 06 07  ........ ");
    EXPECT_EQ(rows[3], " 02018  18 19 1A 1B 1C 1D 1E 1F  ........ ");
    // The rows are read through the cache, and the cache's state is put back.
    EXPECT_TRUE(memory.enabled_during_reads.front());
    EXPECT_FALSE(memory.enabled);
    EXPECT_GE(memory.invalidations, 2);

    // Cells past the range end are blank; outside the module "UU"; unreadable "XX".
    ASSERT_TRUE(m.set_range(0x7FFC, 0x00F8, 0x8002, 0));
    // Pulled back so that the last row ends at the range end.
    EXPECT_EQ(m.base(), 0x7FE3u);
    EXPECT_EQ(m.build_rows().back(), " 07FFB  FB FC FD FE FF UU UU UU  ........ ");
    ASSERT_TRUE(m.set_range(0x0100, 0x0100, 0x8002, 0));
    EXPECT_EQ(m.build_rows()[0], " 00100  XX 01 02 03 04 05 06 07  ........ ");
    // A range smaller than a page starts at the range start; cells past its end are blank.
    ASSERT_TRUE(m.set_range(0x7FFE, 0x7FF0, 0x8002, 0));
    EXPECT_EQ(m.base(), 0x7FF0u);
    EXPECT_EQ(m.build_rows()[2], " 08000  UU UU UU " + std::string(15, ' ') + " ...      ");
    EXPECT_EQ(m.build_rows()[3], " 08008  " + std::string(24, ' ') + " " + std::string(8, ' ') + " ");
    // An end below the start changes nothing.
    EXPECT_FALSE(m.set_range(0x10, 0x20, 0x10, 0));
    EXPECT_EQ(m.range_start(), 0x7FF0u);
}

TEST(MemoryWindowModel, AsciiColumnAndHexOnly) {
    FakeMemory memory;
    MemoryWindowModel m = window_of(memory);
    ASSERT_TRUE(m.set_range(0x1E, 0, 0xFFFF, 0));
    m.set_base_address(0x1E);
    // 0x1F and 0x80 show ".", 0x20 to 0x7F themselves.
    EXPECT_EQ(m.build_rows()[0], " 0001E  1E 1F 20 21 22 23 24 25  .. !\"#$% ");
    m.set_base_address(0x7C);
    EXPECT_EQ(m.row_text(0), " 0007C  7C 7D 7E 7F 80 81 82 83  |}~\x7f.... ");
    m.set_show_ascii(false);
    m.resize((5 + 3) * 10 + 3 * 10 * 8, 2 + 4 * 15, 10, 15);
    EXPECT_EQ(m.columns(), 8);
    m.build_rows();
    EXPECT_EQ(m.row_text(0), " 0007C  7C 7D 7E 7F 80 81 82 83 ");
}

TEST(MemoryWindowModel, ScrollingAndTheHitTest) {
    FakeMemory memory;
    MemoryWindowModel m = window_of(memory);
    ASSERT_TRUE(m.set_range(0x1003, 0x1000, 0x10FF, 0));
    EXPECT_EQ(m.item_count(), 32);
    EXPECT_EQ(m.base(), 0x1003u);  // a base off the columns stays as set
    m.scroll_to(2);
    EXPECT_EQ(m.base(), 0x1013u);  // moved by whole rows
    m.scroll_to(0);
    EXPECT_EQ(m.base(), 0x1000u);  // the top row is the range start exactly
    m.scroll_to(31);
    EXPECT_EQ(m.base(), 0x10E0u);  // the last page ends at the range end
    EXPECT_EQ(m.set_address_text("10G0"), std::optional<std::string>("Memory Window : Invalid parameter"));
    EXPECT_EQ(m.set_address_text("2000"), std::optional<std::string>("Memory Window : Parameter out of range"));
    EXPECT_EQ(m.set_address_text("1040"), std::nullopt);
    EXPECT_EQ(m.base(), 0x1040u);

    const int w = 10, h = 15;
    const auto hit = [&m](int x, int y) -> std::optional<std::uint32_t> {
        const auto click = m.address_of_click(x, y);
        return click.hit ? std::optional(click.address) : std::nullopt;
    };
    EXPECT_EQ(hit(8 * w, 5), std::nullopt);               // the address column
    EXPECT_EQ(hit(9 * w, 5), std::optional<std::uint32_t>(0x1040));   // first hex cell
    EXPECT_EQ(hit(9 * w + 3 * w * 2, 20), std::optional<std::uint32_t>(0x104A));  // row 1, cell 2
    EXPECT_EQ(hit((5 + 3 * 8 + 4) * w + 3 * w, 5), std::optional<std::uint32_t>(0x1043));  // ASCII
    EXPECT_EQ(hit(60 * w, 5), std::optional<std::uint32_t>(0x1040));  // right of the last column
    EXPECT_EQ(hit(9 * w, 4 * h), std::nullopt);  // below the rows
}

struct DialogRig {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink};
    FakeMemory memory;
    MemoryWindowModel window{window_of(memory)};
    ModifyMemoryModel dialog{window, state};
    std::vector<std::uint32_t> refreshed;
    DialogRig() {
        dialog.refresh_address = [this](std::uint32_t a) { refreshed.push_back(a); };
        memory.enabled = true;
    }
};

TEST(ModifyMemoryModel, WritesGoWhereTheCellReads) {
    DialogRig r;
    ASSERT_TRUE(r.window.set_range(0x2000, 0x2000, 0x20FF, 0x1000));
    r.dialog.show(0x2004);
    EXPECT_FALSE(r.memory.enabled);  // every value is read from the target while the dialog is open
    EXPECT_EQ(r.dialog.present(), "04");
    EXPECT_EQ(r.dialog.apply("5A"), ModifyMemoryModel::Apply::written);
    // The cell at 0x2004 shows chip byte 0x1004, so that is what changes.
    EXPECT_EQ(r.memory.written, (std::map<std::uint32_t, std::uint8_t>{{0x1004, 0x5A}}));
    EXPECT_EQ(r.refreshed, (std::vector<std::uint32_t>{0x2004, 0x2007}));
    EXPECT_FALSE(r.memory.enabled);
    r.dialog.hide();
    EXPECT_TRUE(r.memory.enabled);  // the cache as it was
}

TEST(ModifyMemoryModel, ButtonsAndTheirEdges) {
    struct Case {
        const char* name;
        std::uint32_t address;
        ModifyMemoryModel::Size size;
        std::vector<std::pair<char, std::string>> presses;  // '<', '>', '=', 'k' (OK)
        std::uint32_t address_after;
        ModifyMemoryModel::Apply last;
        std::map<std::uint32_t, std::uint8_t> written;
    };
    using A = ModifyMemoryModel::Apply;
    using S = ModifyMemoryModel::Size;
    const std::vector<Case> cases = {
        {"'.' closes without writing", 0x10, S::byte, {{'k', "."}}, 0x10, A::close, {}},
        {"'>>' writes and moves up", 0x10, S::byte, {{'>', "AA"}, {'>', "BB"}}, 0x12, A::written,
         {{0x10, 0xAA}, {0x11, 0xBB}}},
        {"'<<' writes and moves down by a word", 0x20, S::word, {{'<', "1234"}}, 0x1E, A::written,
         {{0x20, 0x12}, {0x21, 0x34}}},
        {"'<<' at the range start acts as '='", 0x00, S::byte, {{'<', "11"}}, 0x00, A::written, {{0x00, 0x11}}},
        {"'>>' at the range end acts as '='", 0xFF, S::byte, {{'>', "22"}}, 0xFF, A::written, {{0xFF, 0x22}}},
        {"a word at the end may still be written with '='", 0xFF, S::word, {{'=', "3344"}}, 0xFF, A::written,
         {{0xFF, 0x33}, {0x100, 0x44}}},
        {"a value too large for a byte is refused and nothing moves", 0x10, S::byte, {{'>', "100"}}, 0x10,
         A::refused, {}},
        {"a value that is no number is refused", 0x10, S::word, {{'=', "12G4"}}, 0x10, A::refused, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRig r;
        ASSERT_TRUE(r.window.set_range(0, 0, 0xFF, 0));
        r.dialog.show(c.address);
        r.dialog.set_size(c.size);
        ModifyMemoryModel::Apply last = A::refused;
        for (const auto& [button, text] : c.presses) {
            switch (button) {
            case '<': last = r.dialog.back(text); break;
            case '>': last = r.dialog.forward(text); break;
            case '=': last = r.dialog.equals(text); break;
            default: last = r.dialog.apply(text); break;
            }
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(r.dialog.address(), c.address_after);
        EXPECT_EQ(r.memory.written, c.written);
        const bool reported = !r.status.lines().empty() &&
                              r.status.lines().back().find("UNKNOWN INPUT") != std::string::npos;
        EXPECT_EQ(reported, c.last == A::refused);
    }
}

TEST(ModifyMemoryModel, UnimplementedMemoryIsReadOnlyAndTypedAddressesStayInTheRange) {
    DialogRig r;
    ASSERT_TRUE(r.window.set_range(0x7FF0, 0x7F00, 0x80FF, 0));
    r.dialog.show(0x8000);
    EXPECT_EQ(r.dialog.present(), "UU");
    EXPECT_FALSE(r.dialog.editable());
    EXPECT_EQ(r.dialog.apply("12"), ModifyMemoryModel::Apply::refused);
    EXPECT_TRUE(r.memory.written.empty());
    r.dialog.set_size(ModifyMemoryModel::Size::word);
    r.dialog.address_typed("7FFF");  // its second byte is outside the module
    EXPECT_EQ(r.dialog.present(), "UUUU");
    r.dialog.address_typed("80FF");  // the word would pass the range end: refused
    EXPECT_EQ(r.dialog.address(), 0x7FFFu);
    r.dialog.address_typed("7F10");
    EXPECT_EQ(r.dialog.present(), "1011");
    EXPECT_TRUE(r.dialog.editable());
    EXPECT_EQ(r.dialog.address_text(), "07F10");
}

// ---- main window ---------------------------------------------------------------------------

TEST(ProgrammerMainWindowModel, TagsRunTheirCommandsAndAClickWhileBusyOnlyStops) {
    std::vector<std::string> done;
    bool busy = false;
    bool exit_answer = true;
    MainWindowHooks hooks;
    hooks.command_running = [&] { return busy; };
    hooks.break_request = [&] { done.push_back("break"); };
    hooks.run_command = [&](int n) { done.push_back("cmd " + std::to_string(n)); };
    hooks.back_to_editor = [&] { done.push_back("editor"); };
    hooks.change_colors = [&] { done.push_back("colors"); };
    hooks.reload_desktop = [&] { done.push_back("reload"); };
    hooks.save_desktop = [&] { done.push_back("save"); };
    hooks.show_about = [&] { done.push_back("about"); };
    hooks.ask_exit = [&] {
        done.push_back("ask");
        return exit_answer;
    };
    ProgrammerMainWindowModel model(hooks);

    const std::map<int, std::string> buttons = {
        {1, "editor"}, {2, "cmd 9"}, {3, "cmd 14"}, {4, "cmd 18"}, {5, "cmd 5"}, {6, "cmd 1"}, {7, "cmd 8"},
        {8, "cmd 10"}, {9, "cmd 12"}, {12, "cmd 16"}, {20, "cmd 15"}, {28, "cmd 28"}, {29, "cmd 29"},
        {30, "cmd 30"}, {31, "cmd 27"}};
    for (const auto& [tag, expected] : buttons) {
        done.clear();
        model.button_clicked(tag);
        EXPECT_EQ(done, std::vector<std::string>{expected}) << tag;
    }
    const std::map<int, std::string> items = {
        {11, "cmd 14"}, {12, "cmd 28"}, {18, "cmd 17"}, {21, "cmd 9"},  {22, "cmd 15"}, {23, "cmd 18"},
        {31, "cmd 6"},  {32, "cmd 7"},  {33, "cmd 8"},  {37, "cmd 27"}, {34, "cmd 3"},  {35, "cmd 4"},
        {36, "cmd 5"},  {41, "cmd 11"}, {42, "cmd 10"}, {43, "cmd 2"},  {44, "cmd 1"},  {51, "cmd 13"},
        {52, "cmd 12"}, {61, "colors"}, {62, "reload"}, {63, "save"},   {71, "cmd 16"}, {72, "about"}};
    for (const auto& [tag, expected] : items) {
        done.clear();
        model.menu_clicked(tag);
        EXPECT_EQ(done, std::vector<std::string>{expected}) << tag;
    }
    // The hidden log buttons and tags of no control do nothing.
    done.clear();
    for (int tag : {10, 11, 0, 99}) model.button_clicked(tag);
    for (int tag : {16, 17, 0, 99}) model.menu_clicked(tag);
    EXPECT_TRUE(done.empty());
    // Every control of the tables is reached by its tag, and each command control names a
    // command of the programmers' set.
    for (const auto& b : programmer_tool_buttons()) EXPECT_EQ(programmer_button(b.tag)->tag, b.tag);
    for (const auto& m : programmer_menus())
        for (const auto& i : m.items) {
            if (i.action == MainAction::command) {
                EXPECT_GE(i.command, 1);
                EXPECT_LE(i.command, command::PR);
            }
        }

    // While a command runs every button and item only asks it to stop (Back to Editor too).
    busy = true;
    done.clear();
    model.button_clicked(1);
    model.button_clicked(7);
    model.menu_clicked(36);
    EXPECT_EQ(done, (std::vector<std::string>{"break", "break", "break"}));

    // Closing asks; No keeps the window; Yes stops a running command first.
    busy = false;
    done.clear();
    exit_answer = false;
    EXPECT_FALSE(model.close_requested());
    exit_answer = true;
    EXPECT_TRUE(model.close_requested());
    EXPECT_EQ(done, (std::vector<std::string>{"ask", "ask", "break"}));
}

} // namespace
} // namespace varnok::programmer
