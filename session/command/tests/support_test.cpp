// Refresh fan-out, file choice and the question dialog helper.
#include "loop_fixture.h"
#include "session/command/file_choice.h"
#include "session/command/refresh.h"

namespace varnok::testing {
namespace {

using Lines = std::vector<std::string>;

// Stands in for the debugger's windows and logs each refresh as a string, so a test can compare
// the whole sequence at once. With the starting flags, code window 0 does not exist, window 1
// exists unlocked and window 2 exists locked. The variables window exists but is not visible.
class FakeWindows final : public WindowHub {
public:
    Lines calls;
    bool code[3] = {false, true, true};
    bool locked[3] = {false, false, true};
    bool memory = true, variables = true, visible = false, cpu = true;
    // Points at the fake cache's flag once RefreshTest has bound it. While it is null, note() adds
    // no mark.
    const bool* cache_on = nullptr;

    // The "+" records that the cache was on at the moment of the call, so one string checks both
    // order and cache state: "mcu+" ran through the cache, "cpu" did not.
    void note(const std::string& what) { calls.push_back(what + (cache_on && *cache_on ? "+" : "")); }
    void refresh_mcu_status() override { note("mcu"); }
    bool code_window_exists(int n) const override { return code[n]; }
    bool code_window_locked(int n) const override { return locked[n]; }
    void set_current_code_window(int) override {}
    void rebuild_code_window(int n) override { note("code" + std::to_string(n)); }
    bool memory_windows_exist() const override { return memory; }
    void redraw_memory_windows() override { note("memory"); }
    void redraw_stack_window() override { note("stack"); }
    bool variables_window_exists() const override { return variables; }
    bool variables_window_visible() const override { return visible; }
    void reread_variables() override { note("vars"); }
    bool cpu_window_exists() const override { return cpu; }
    void redraw_cpu_window() override { note("cpu"); }
};

// Counts emptyings apart from switching: set_cache_enabled leaves the counter alone, so a test
// sees just the explicit invalidate_cache calls.
class FakeCache final : public ReadCacheControl {
public:
    bool enabled = false;
    int invalidations = 0;
    bool cache_enabled() const override { return enabled; }
    void set_cache_enabled(bool on) override { enabled = on; }
    void invalidate_cache() override { ++invalidations; }
};

class RefreshTest : public LoopFixture {
protected:
    // The constructor body runs after the members are built, so the address of cache.enabled is
    // valid here although cache is declared after windows. The fanout must stay declared last,
    // because it is initialized from the other two.
    RefreshTest() { windows.cache_on = &cache.enabled; }
    FakeWindows windows;
    FakeCache cache;
    RefreshFanout fanout{state, windows, cache};
};

TEST_F(RefreshTest, OrderAndCache) {
    fanout.refresh_all_windows();
    // The CPU window is redrawn with the cache already off.
    EXPECT_EQ(windows.calls, (Lines{"mcu+", "code1+", "code2+", "memory+", "stack+", "vars+", "cpu"}));
    EXPECT_FALSE(cache.enabled);
    // Empty at the start and again at the end of the outermost refresh, once each:
    // the nested code-window refresh shares the filling.
    EXPECT_EQ(cache.invalidations, 2);

    windows.calls.clear();
    // Window 0 is missing and window 2 is locked, which leaves window 1. The entry has no "+", so
    // this refresh runs without the cache.
    fanout.refresh_unlocked_code_windows();
    EXPECT_EQ(windows.calls, (Lines{"code1"}));

    windows.calls.clear();
    // The variables window exists here but is hidden, and existence alone must not cause a reread
    // of target memory.
    fanout.refresh_variables_if_visible();
    EXPECT_TRUE(windows.calls.empty());
    windows.visible = true;
    fanout.refresh_variables_if_visible();
    // Through the cache: variables sharing a line of target memory read it once.
    EXPECT_EQ(windows.calls, (Lines{"vars+"}));
    EXPECT_FALSE(cache.enabled);
}

// A cache that was already on belongs to the caller: the refresh must neither switch it off at its
// end nor empty it, hence a count of 0.
TEST_F(RefreshTest, AnEnabledCacheIsLeftAsItWas) {
    cache.enabled = true;
    fanout.refresh_memory_windows_cached();
    EXPECT_TRUE(cache.enabled);
    EXPECT_EQ(cache.invalidations, 0);
}

TEST_F(RefreshTest, NothingDuringAnAbort) {
    state.abort_requested = true;
    fanout.refresh_all_windows();
    fanout.refresh_code_windows();
    fanout.refresh_unlocked_code_windows();
    EXPECT_TRUE(windows.calls.empty());
}

// The index counts description and pattern pairs from zero, and the extension comes from the first
// pattern of the pair, not from its description: index 1 of the A/B filter gives "bb" although the
// description says "*.b". An index past the last pair, a filter without a bar or a pattern without
// a dot gives an empty string.
TEST(FileChoice, FilterExtension) {
    struct Case { std::string filter; int n; std::string ext; };
    const std::vector<Case> cases = {
        {"Macro/Script File (*.mac) | *.mac", 0, "mac"},
        {"Macro/Script File (*.mac) | *.brevik;*.mac;*.scr", 0, "brevik"},
        {"A (*.a) | *.a | B (*.b) | *.bb", 1, "bb"},
        {"A (*.a) | *.a", 1, ""},
        {"no separator", 0, ""},
        {"A | *", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(filter_extension(c.filter, c.n), c.ext) << c.filter;
    const std::string f = "Macro/Script File (*.mac) | *.mac";
    // Just the placeholder extension "$_~" is replaced by the filter's; a real one such as "txt"
    // stays, and so does a leading folder. A name with two dots in a row comes back cut before
    // them, with no extension added.
    EXPECT_EQ(apply_filter_extension("RUN.$_~", f, 0), "RUN.mac");
    EXPECT_EQ(apply_filter_extension("/x/RUN.$_~", f, 0), "/x/RUN.mac");
    EXPECT_EQ(apply_filter_extension("RUN.txt", f, 0), "RUN.txt");
    EXPECT_EQ(apply_filter_extension("a..b.$_~", f, 0), "a");
}

class FileChoiceTest : public LoopFixture {
protected:
    std::string work(const std::string& name) const { return (dir.path() / "work" / name).string(); }
    FileChooser chooser{state, &dialogs};
    const std::string filter = "Macro/Script File (*.mac) | *.mac";
};

// A name without an extension gets the filter's, so "run" finds run.mac. Letter case does not
// matter, and a file that lies only under prog is found as well. Results are 0 for found and 2 for
// not found.
TEST_F(FileChoiceTest, PlainNames) {
    dir.write("work/run.mac", "");
    dir.write("prog/ONLYPROG.MAC", "");
    struct Case { std::string name; bool found; int result; };
    const std::vector<Case> cases = {
        {"run", true, 0}, {"RUN.MAC", true, 0}, {"onlyprog", true, 0}, {"missing", false, 2},
        {"/no/such/dir/run", false, 2},
    };
    for (const auto& c : cases) {
        // The chooser rewrites both arguments, so each case works on fresh copies.
        std::string name = c.name;
        std::string directory = state.working_directory;
        EXPECT_EQ(chooser.resolve_default_file(name, "T", filter, 0, directory, true), c.found) << c.name;
        EXPECT_EQ(chooser.file_choice_result, c.result) << c.name;
        // A failed search must hand the name back as it was typed, without the extension that was
        // tried.
        if (!c.found) {
            EXPECT_EQ(name, c.name);
        }
    }
    // Even a missing file opens no dialog when the name is plain.
    EXPECT_TRUE(dialogs.file_requests.empty());
}

// An empty name, a wildcard or a path ending in a slash opens the dialog. A folder before the last
// slash becomes the starting folder, and what follows is the proposed name, with "*.mac" filled in
// from the filter when nothing follows. A cancelled dialog (nullopt) gives result 1.
TEST_F(FileChoiceTest, DialogCases) {
    dir.write("work/sub/pick.mac", "");
    struct Case {
        std::string name;
        std::vector<std::optional<std::string>> answers;
        bool found;
        int result;
        std::string initial_dir;
        std::string dialog_name;
    };
    const std::string sub = work("sub");
    const std::vector<Case> cases = {
        {"", {std::nullopt}, false, 1, work(""), ""},
        {"*.mac", {sub + "/pick.$_~"}, true, 0, work(""), "*.mac"},
        {sub + "/", {sub + "/pick.mac"}, true, 0, sub, "*.mac"},
        {sub + "/*", {std::nullopt}, false, 1, sub, "*"},
    };
    for (const auto& c : cases) {
        // Requests pile up in the fixture, so they are cleared to make the check for exactly one
        // request hold per case.
        dialogs.file_requests.clear();
        dialogs.file_answers.assign(c.answers.begin(), c.answers.end());
        std::string name = c.name;
        std::string directory = state.working_directory;
        EXPECT_EQ(chooser.resolve_default_file(name, "Title", filter, 0, directory, true), c.found) << c.name;
        EXPECT_EQ(chooser.file_choice_result, c.result) << c.name;
        ASSERT_EQ(dialogs.file_requests.size(), 1u) << c.name;
        // Trailing slashes are dropped because work("") ends in one, while the folder passed to
        // the dialog may not. The size test keeps a lone "/" intact.
        auto norm = [](std::string s) { while (s.size() > 1 && s.back() == '/') s.pop_back(); return s; };
        EXPECT_EQ(norm(dialogs.file_requests[0].initial_directory), norm(c.initial_dir)) << c.name;
        EXPECT_EQ(dialogs.file_requests[0].file_name, c.dialog_name) << c.name;
        EXPECT_EQ(dialogs.file_requests[0].default_extension, "$_~");
        // The second case answers with pick.$_~ and still yields pick.mac, so the placeholder is
        // replaced after the dialog returns.
        if (c.found) {
            EXPECT_EQ(name, sub + "/pick.mac");
            EXPECT_EQ(directory, sub);  // follows the chosen file
        } else {
            EXPECT_EQ(name, c.name);
        }
    }
}

// An invalid default folder is reported in two status lines and does not stop the search. The
// directory argument ends up as the program folder, where run.mac was written.
TEST_F(FileChoiceTest, BadDefaultDirectoryFallsBack) {
    dir.write("prog/run.mac", "");
    std::string name = "run";
    std::string directory = "/no/such/folder";
    EXPECT_TRUE(chooser.resolve_default_file(name, "T", filter, 0, directory, false));
    EXPECT_EQ(lines, (Lines{"Default directory path is invalid.(/no/such/folder)",
                            "Switching to working directory."}));
    EXPECT_EQ(directory, state.program_directory);
}

// An output file need not exist, but its folder must: "rec" becomes a full path with the filter's
// extension, while the missing folder gives 2. A name that needs the dialog fails with 1 while a
// macro plays.
TEST_F(FileChoiceTest, OutputFiles) {
    struct Case { std::string name; bool playing; std::vector<std::optional<std::string>> answers; bool ok; int result; std::string out; };
    const std::vector<Case> cases = {
        {"rec", false, {}, true, 0, work("rec.mac")},
        {"rec.txt", false, {}, true, 0, work("rec.txt")},
        {"", false, {work("new.$_~")}, true, 0, work("new.mac")},
        {"", false, {std::nullopt}, false, 1, ""},
        {"", true, {work("never.mac")}, false, 1, ""},   // no dialog while a macro plays
        {"*", true, {}, false, 1, "*"},
        {"/no/such/dir/x", false, {}, false, 2, "/no/such/dir/x"},
    };
    for (const auto& c : cases) {
        state.gui_status.SetMacroPlaying(c.playing);
        dialogs.file_requests.clear();
        // Assigning replaces leftovers too: the never.mac answer is not consumed, and must not
        // reach a later case.
        dialogs.file_answers.assign(c.answers.begin(), c.answers.end());
        std::string name = c.name;
        std::string directory = state.working_directory;
        EXPECT_EQ(chooser.resolve_default_output_file(name, "T", filter, 0, directory, false), c.ok) << c.name;
        EXPECT_EQ(chooser.file_choice_result, c.result) << c.name;
        EXPECT_EQ(name, c.ok ? c.out : c.name) << c.name;
        if (c.playing) {
            EXPECT_TRUE(dialogs.file_requests.empty());
        }
    }
}

// Between one and three buttons can be asked for. Counts 0 and 4 return -1 before anything is
// shown, whereas an answer outside the shown buttons returns -1 after the question, which is why
// three questions are recorded.
TEST(Dialogs, ButtonCounts) {
    ScriptedDialogs d;
    EXPECT_EQ(ask_buttons(d, "C", "M", "a", "b", "c", 0), -1);
    EXPECT_EQ(ask_buttons(d, "C", "M", "a", "b", "c", 4), -1);
    EXPECT_TRUE(d.questions.empty());  // never shown
    d.button_answers = {3, 2, 5};
    EXPECT_EQ(ask_buttons(d, "C", "M", "a", "b", "c", 2), -1);  // no third button shown
    EXPECT_EQ(ask_buttons(d, "C", "M", "a", "b", "c", 2), 2);
    EXPECT_EQ(ask_buttons(d, "C", "M", "a", "b", "c", 3), -1);
    EXPECT_EQ(d.questions.size(), 3u);
}

} // namespace
} // namespace varnok::testing

namespace varnok::testing {
namespace {

class TablesLoadTest : public LoopFixture {};

TEST_F(TablesLoadTest, DamagedTableEndsTheSession) {
    EXPECT_EQ(load_command_tables(state, dialogs, kTestTable).main.row_count(), static_cast<int>(kTestKeywordRows));
    // The header promises one row of 20 columns, but only "GO" follows, so the text ends before
    // its row does and loading fails with error 2.
    const TargetCommandTable damaged{{}, ConstantArray{"^   1^  20^GO"}};
    // Three effects belong together: an error box, the abort flag and the exception that leaves
    // the loader.
    EXPECT_THROW(load_command_tables(state, dialogs, damaged), CommandException);
    EXPECT_EQ(dialogs.boxes, (Lines{"Error|Error 0002 in loading a Constant Array! Call VNK"}));
    EXPECT_TRUE(state.abort_requested);
}

TEST_F(TablesLoadTest, FocusCommandBoxTypesTheKey) {
    struct View : CommandView {
        int shown = 0;
        void show_status_window() override { ++shown; }
    } view;
    loop.focus_command_box('x');  // no window yet: a beep only
    EXPECT_EQ(loop.command_box_text(), "");
    loop.set_view(&view);
    // Each key brings up the status window, so three calls give a count of 3, but Escape adds no
    // character and the text stays "go".
    loop.focus_command_box('g');
    loop.focus_command_box('o');
    loop.focus_command_box(kKeyEscape);
    EXPECT_EQ(loop.command_box_text(), "go");
    EXPECT_EQ(view.shown, 3);
}

} // namespace
} // namespace varnok::testing
