// Hover hints as a model over a recorded display: the delay before a hint, the caption that
// shows the hint and comes back, the 20-pixel caption strip, the refresh while the mouse stays,
// the ampersand and pointer-marker rules, the popup kept on the screen, and the switches in
// the desktop file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/clock.h"
#include "windows/hover_hint.h"
#include "ui_fakes.h"
#include "testing/temp_dir.h"

namespace varnok::ui {
namespace {

// Keeps the present state of the display instead of a list of calls. The timers do not fire here:
// a test calls delay_elapsed or refresh_elapsed itself, so no real time passes.
class RecordingDisplay final : public HintDisplay {
public:
    int delay_ms = 0;  // 0: stopped
    int refresh_ms = 0;
    bool popup = false;
    HintRect popup_at;
    std::string popup_text, status;
    std::map<int, std::string> captions{{1, "Memory Window 1"}, {2, "Code Window 1"}};

    void start_delay_timer(int ms) override { delay_ms = ms; }
    void stop_delay_timer() override { delay_ms = 0; }
    void start_refresh_timer(int ms) override { refresh_ms = ms; }
    void stop_refresh_timer() override { refresh_ms = 0; }
    void show_popup(const HintRect& where, const std::string& text) override {
        popup = true;
        popup_at = where;
        popup_text = text;
    }
    void hide_popup() override { popup = false; }
    // A fixed 8 pixels per character makes the popup sizes in the tests computable by hand.
    HintPoint text_size(const std::string& text) override { return {static_cast<int>(text.size()) * 8, 14}; }
    HintPoint screen_size() override { return {800, 600}; }
    void set_status_panel(const std::string& text) override { status = text; }
    std::string caption(int window) override { return captions[window]; }
    void set_caption(int window, const std::string& text) override { captions[window] = text; }
};

// The order of the members is needed: state takes the clock and the pump, and hint takes state and
// display, so those must be built first.
struct Fixture {
    VirtualClock clock;
    test::NoPump pump;
    SessionState state{clock, pump};
    RecordingDisplay display;
    HoverHint hint{state, display};
    std::string text = "count : $1F";
    int calls = 0;
    HintPoint asked;
    // The function reads text when it is called, not when it is made, so a test can change the
    // text between two calls. It holds a pointer to the fixture and must not outlive it.
    HoverHint::TextFunction function() {
        return [this](HintPoint p, int) {
            ++calls;
            asked = p;
            return text;
        };
    }
    const HintRect window{100, 100, 300, 200};
};

TEST(HoverHint, CaptionShowsTheHintAndComesBack) {
    Fixture f;
    f.hint.request(f.function(), 1, 1, 1, 1000, {200, 200});
    EXPECT_EQ(f.display.delay_ms, 1000);
    EXPECT_EQ(f.calls, 0) << "nothing before the delay";
    f.hint.delay_elapsed({200, 200}, f.window);
    EXPECT_EQ(f.calls, 1);
    // The text is asked for four pixels left of the mouse: 200 - 4 = 196, with the height
    // unchanged.
    EXPECT_EQ(f.asked, (HintPoint{196, 200}));
    EXPECT_TRUE(f.hint.active());
    EXPECT_EQ(f.display.captions[1], "count : $1F");
    EXPECT_FALSE(f.display.popup) << "the popup switch is off by default";
    EXPECT_EQ(f.display.status, "");
    EXPECT_EQ(f.display.refresh_ms, 1000);

    // Still there a second later: the text is asked again and follows the target.
    f.text = "count : $20";
    f.hint.refresh_elapsed({200, 200});
    EXPECT_EQ(f.display.captions[1], "count : $20");
    // The same request again changes nothing; a move puts the caption back.
    f.hint.request(f.function(), 1, 1, 1, 1000, {200, 200});
    EXPECT_TRUE(f.hint.active());
    // A move by a single pixel is enough to end the hint, put the old caption back and stop the
    // refresh timer.
    f.hint.request(f.function(), 1, 1, 1, 1000, {201, 200});
    EXPECT_FALSE(f.hint.active());
    EXPECT_EQ(f.display.captions[1], "Memory Window 1");
    EXPECT_EQ(f.display.refresh_ms, 0);
}

TEST(HoverHint, WhereAndWhenNoHintShows) {
    struct Case {
        const char* what;
        HintPoint cursor;
        std::string text;
        bool running = false;
        bool disabled = false;
    };
    // The window's top is at 100, so a mouse at 115 is within the 20-pixel caption strip, and 90
    // lies left of its edge. The last three cases use a good position and fail for other reasons.
    const Case cases[] = {
        {"in the caption strip", {200, 115}, "x : $01"},
        {"left of the window", {90, 200}, "x : $01"},
        {"a blank text", {200, 200}, "   "},
        {"the target runs", {200, 200}, "x : $01", true},
        {"hints disabled", {200, 200}, "x : $01", false, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.text = c.text;
        f.hint.request(f.function(), 2, 1, 2, 1200, c.cursor);
        // Both switches are set after the request, so they have to be checked when the delay ends
        // and not just when it starts.
        f.state.target_running = c.running;
        f.hint.settings.disabled = c.disabled;
        f.hint.delay_elapsed(c.cursor, f.window);
        EXPECT_FALSE(f.hint.active()) << c.what;
        EXPECT_EQ(f.display.captions[2], "Code Window 1") << c.what;
    }
}

TEST(HoverHint, TextRulesPopupPlacementAndStatusPanel) {
    Fixture f;
    f.hint.settings.as_popup = true;
    f.hint.settings.in_status = true;
    f.text = "&label : $0100";
    f.hint.request(f.function(), 1, 1, 1, 1000, {200, 200});
    f.hint.delay_elapsed({200, 200}, f.window);
    EXPECT_EQ(f.display.captions[1], "&&label : $0100");
    EXPECT_EQ(f.display.status, "&&label : $0100");
    ASSERT_TRUE(f.display.popup);
    EXPECT_EQ(f.display.popup_at.left, 208);
    // The width is measured on the text with the doubled ampersand: 15 characters of 8 pixels and
    // 12 more make 132.
    EXPECT_EQ(f.display.popup_at.width, 15 * 8 + 12);
    // Cancelling has to undo all three outputs at once: popup, status panel and caption.
    f.hint.cancel();
    EXPECT_FALSE(f.display.popup);
    EXPECT_EQ(f.display.status, "");
    EXPECT_EQ(f.display.captions[1], "Memory Window 1");

    // The pointer marker is not shown.
    f.text = "\x05p : $0119";
    f.hint.request(f.function(), 1, 1, 1, 1000, {200, 200});
    f.hint.delay_elapsed({200, 200}, f.window);
    EXPECT_EQ(f.display.popup_text, "p : $0119");

    // Near the lower right corner the popup moves inside the screen.
    const HintRect r = f.hint.place({790, 595}, "0123456789");
    // The popup is pushed left until its right edge meets the screen's. Its lower edge ends at 600
    // + 10 - 43 = 567, whatever its height.
    EXPECT_EQ(r.left, 800 - r.width);
    EXPECT_LE(r.top + r.height, 600);
    EXPECT_EQ(r.top, 600 - r.height + 10 - 43);
}

TEST(HoverHint, SwitchesInTheDesktopFile) {
    Fixture f;
    const varnok::test::TempDir dir;
    const std::string desk = (dir / "desk.dsk").string();
    IniAccess ini(f.state);
    HintSettings defaults;
    // The directory is new and the file does not exist yet, so loading must leave the defaults as
    // they are.
    defaults.load(ini, desk);
    EXPECT_FALSE(defaults.disabled);
    EXPECT_FALSE(defaults.as_popup);
    EXPECT_TRUE(defaults.in_caption) << "missing keys keep the defaults";
    HintSettings changed;
    // Both values are the opposite of their defaults, so reading them back can't succeed by
    // falling back to a default.
    changed.as_popup = true;
    changed.in_caption = false;
    changed.save(ini, desk);
    HintSettings read;
    read.load(ini, desk);
    EXPECT_TRUE(read.as_popup);
    EXPECT_FALSE(read.in_caption);
}

}  // namespace
}  // namespace varnok::ui
