// Window colours (registration, desktop keys, the editor's logic) and the pick list.
#include "platform/ini_file.h"
#include "shell/colors.h"
#include "shell/pick_list.h"
#include "settings_fixture.h"

namespace varnok::testing {
namespace {

// One call of a colour callback. The defaulted comparison lets a test check a whole vector of
// calls at once.
struct Applied {
    std::uint16_t index;
    ColorValue fg, bg;
    bool operator==(const Applied&) const = default;
};

// Creates the colour list up front, because registering a window without one only beeps and adds
// no entry.
class ColorsTest : public SettingsFixture {
protected:
    ColorsTest() {
        state.desktop_file_name = "t.dsk";
        colors.create_list();
    }
    // The returned function captures this, so it must not be called after the fixture is gone.
    ColorApply recorder() {
        return [this](std::uint16_t i, ColorValue f, ColorValue b) { applied.push_back({i, f, b}); };
    }
    int beeps = 0;
    WindowColors colors{state, [this] { ++beeps; }};
    std::vector<Applied> applied;
};

TEST_F(ColorsTest, KeysAndPalette) {
    // Blanks become underscores, and the index follows as four hex digits before the F or B: 0x1AB
    // gives 01AB.
    EXPECT_EQ(color_key("Popup Selection Windows - Normal", 0, 'F'), "Popup_Selection_Windows_-_Normal0000F");
    EXPECT_EQ(color_key("X", 0x1AB, 'B'), "X01ABB");
    // Red is in the low byte, so 0x0000FF is pure red. The second argument is the default colour,
    // which has no position even where the palette contains it.
    EXPECT_EQ(palette_position(0x0000FF, 0), 9);
    EXPECT_EQ(palette_position(0x000000, 0), std::nullopt);   // the default
    EXPECT_EQ(palette_position(0x123456, 0), std::nullopt);   // not in the palette
    EXPECT_EQ(palette_position(0xFFFFFF, 0), 15);
}

// Follows one colour through its whole life: registration, editing, saving, registration in a
// second list, and a reload after the file was changed.
TEST_F(ColorsTest, RegisterEditSaveLoad) {
    colors.register_window_color(recorder(), "Status Window - Dialog Commands", 0x000000, 0xFFFFFF, 0,
                                 ColorKind::both);
    EXPECT_TRUE(applied.empty());  // defaults are not applied

    ColorEditor editor(colors, clock);
    editor.show();
    EXPECT_TRUE(editor.foreground_default_checked());
    editor.grid_left_click(9);  // red
    EXPECT_FALSE(editor.foreground_default_checked());
    EXPECT_EQ(editor.preview().text, 0x0000FFu);
    editor.ok();
    // Only the foreground was edited, yet the callback receives the complete pair.
    EXPECT_EQ(applied, (std::vector<Applied>{{0, 0x0000FF, 0xFFFFFF}}));
    EXPECT_TRUE(colors.changed);

    colors.write_window_colors("t.dsk");
    const IniFile f = IniFile::load(root / "prog" / "t.dsk");
    // Colours are stored in decimal: 0x0000FF is 255 and 0xFFFFFF is 16777215. The key is asked
    // for in upper case, although color_key keeps the case of the caption.
    EXPECT_EQ(f.read_int("COLORS", "STATUS_WINDOW_-_DIALOG_COMMANDS0000F", -1), 255);
    EXPECT_EQ(f.read_int("COLORS", "STATUS_WINDOW_-_DIALOG_COMMANDS0000B", -1), 16777215);

    // A second registration reads the stored colours and applies them at once.
    WindowColors again(state);
    // The second object has a list of its own, so its colours can only come from the file.
    again.create_list();
    applied.clear();
    again.register_window_color(recorder(), "Status Window - Dialog Commands", 0x000000, 0xFFFFFF, 0,
                                ColorKind::both);
    EXPECT_EQ(applied, (std::vector<Applied>{{0, 0x0000FF, 0xFFFFFF}}));

    // LOADDESK applies what changed in the file.
    IniFile edit = IniFile::load(root / "prog" / "t.dsk");
    edit.write_int("COLORS", "STATUS_WINDOW_-_DIALOG_COMMANDS0000B", 0x00FF00);
    ASSERT_TRUE(edit.save());
    applied.clear();
    colors.read_window_colors("t.dsk");
    EXPECT_EQ(applied, (std::vector<Applied>{{0, 0x0000FF, 0x00FF00}}));
}

// Entry 0 takes both colours, entry 1 only a background and entry 2 only a foreground, so that
// each kind of entry meets both mouse buttons.
TEST_F(ColorsTest, DefaultsBoxCancelAndKinds) {
    colors.register_window_color(recorder(), "A", 0x000000, 0xFFFFFF, 0, ColorKind::both);
    colors.register_window_color(recorder(), "B", 0x000000, 0xC0C0C0, 1, ColorKind::background);
    colors.register_window_color(recorder(), "B", 0x000000, 0xC0C0C0, 2, ColorKind::foreground);
    ColorEditor editor(colors, clock);
    int editor_beeps = 0;
    editor.beep = [&] { ++editor_beeps; };
    editor.show();
    editor.grid_left_click(12);
    editor.grid_right_click(3);
    EXPECT_EQ(editor.foreground_cell(), 12);
    editor.set_foreground_default(true);  // back to the default, cell unmarked
    EXPECT_EQ(editor.foreground_cell(), std::nullopt);
    EXPECT_EQ(colors.entries()[0].foreground, 0x000000u);

    editor.select(1);  // background only
    EXPECT_FALSE(editor.foreground_enabled());
    editor.grid_right_click(4);
    EXPECT_EQ(editor.preview().panel, 0x800000u);
    // With no foreground to show, the text takes the panel colour and disappears into it.
    EXPECT_EQ(editor.preview().text, 0x800000u);
    editor.grid_left_click(5);
    EXPECT_EQ(editor.error_text(), "Use the RIGHT mouse button to set the BACKGROUND Color");
    EXPECT_EQ(editor_beeps, 1);
    // The message expires by the test clock, so nothing really waits.
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(editor.error_text(), "");

    editor.select(2);  // foreground only
    editor.grid_right_click(1);
    EXPECT_EQ(editor.error_text(), "Use the LEFT mouse button to set the FOREGROUND Color");
    editor.grid_left_click(2);
    EXPECT_EQ(editor.preview().panel, kButtonFaceColor);

    // The edits above changed the entries but were never applied. Cancelling has to restore the
    // entries without calling a callback.
    editor.cancel();
    EXPECT_TRUE(applied.empty());
    for (const auto& e : colors.entries()) {
        EXPECT_EQ(e.foreground, e.applied_foreground);
        EXPECT_EQ(e.background, e.applied_background);
    }
    // Equal captions, different indices: different keys.
    colors.write_window_colors("t.dsk");
    // Three entries with two keys each make 6, even where only one colour can be edited. If the
    // two B entries shared keys, there would be 4.
    EXPECT_EQ(IniFile::load(root / "prog" / "t.dsk").keys("COLORS").size(), 6u);
}

TEST_F(ColorsTest, RegisteringBeforeTheEditorBeeps) {
    // Undoes the fixture's create_list to reach the state before any list exists.
    colors.destroy_list();
    colors.register_window_color(recorder(), "A", 0, 0, 0, ColorKind::both);
    EXPECT_EQ(beeps, 50);
    EXPECT_TRUE(colors.entries().empty());
}

// Builds a callback that owns a copy of the texts, so temporaries may be passed in. Positions
// start at 1, so the default of -1 matches no row. The flag is only ever lowered, which relies on
// the caller setting it to true first.
PickItemText items(std::vector<std::string> texts, int unavailable = -1) {
    return [texts, unavailable](std::uint16_t pos, std::string& text, bool& available) {
        text = texts[pos - 1];
        if (pos == unavailable) available = false;
    };
}

TEST(PickList, SizeTextsAndPreselection) {
    PickList one(items({"A"}), 1, "Pick", 0);
    EXPECT_EQ(one.items(), std::vector<std::string>{"A.."});
    EXPECT_EQ(one.window_height(), 13 + 95);
    EXPECT_EQ(one.window_width(), 277 + 25);
    EXPECT_EQ(one.selected_row(), 0);
    EXPECT_TRUE(one.accept());
    EXPECT_EQ(one.pick_result(), kPickChosen);
    EXPECT_EQ(one.selected_position(), 1);

    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i) many.push_back(std::string(50, 'x'));
    // Position 31 lies past the 30 rows, so the selection falls back to row 0.
    PickList big(items(many), 30, "Pick", 31);
    EXPECT_EQ(big.window_height(), 11 * 13 + 95);
    // 50 characters of 7 pixels plus 12 for the text, 35 for having more than 11 rows and 25 for
    // the window: 422.
    EXPECT_EQ(big.window_width(), 50 * 7 + 12 + 35 + 25);
    EXPECT_EQ(big.selected_row(), 0);

    PickListMetrics narrow;
    narrow.screen_width = 300;
    PickList clamp(items({"A"}), 1, "Pick", 1, narrow);
    EXPECT_EQ(clamp.window_width(), 265);

    // With a count of 0 the callback is never called, so the empty vector is not indexed.
    PickList empty(items({}), 0, "Pick", 1);
    EXPECT_EQ(empty.selected_row(), std::nullopt);
    EXPECT_FALSE(empty.accept());
}

// After 's' finds "sigma", 't' makes "ST" and finds "  start", because leading blanks are ignored
// and the first match wins. Then 'q' matches nothing: the row stays and the label goes blank. The
// later 's' starts anew, since "OS" matches no row.
TEST(PickList, TypeAhead) {
    PickList p(items({"alpha", "sigma", "  start", "stop", "omega"}), 5, "Pick", 5);
    struct Step { char key; int row; std::string label; };
    const std::vector<Step> steps = {
        {'s', 1, "S_"}, {'t', 2, "ST"}, {'q', 2, "  "}, {'o', 4, "O_"}, {'s', 1, "S_"},
        {'a', 0, "A_"},
    };
    for (const auto& s : steps) {
        p.type_char(s.key);
        EXPECT_EQ(p.selected_row(), s.row) << s.key;
        EXPECT_EQ(p.hot_key_text(), s.label) << s.key;
    }
}

TEST(PickList, UnavailableRowsAndCancel) {
    PickList p(items({"one", "two"}), 2, "Pick", 2, {});
    PickList q(items({"one", "two"}, 2), 2, "Pick", 2);
    EXPECT_FALSE(q.accept());  // row 2 refused by the caller
    // The result reads as cancelled until a row is accepted, so a refusal looks the same as no
    // choice.
    EXPECT_EQ(q.pick_result(), kPickCancelled);
    q.select_row(0);
    EXPECT_TRUE(q.accept());
    EXPECT_EQ(q.selected_position(), 1);
    p.cancel();
    EXPECT_EQ(p.pick_result(), kPickCancelled);
    EXPECT_EQ(p.selected_position(), 2);  // unchanged
}

} // namespace
} // namespace varnok::testing
