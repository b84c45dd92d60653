// Parameter evaluation and the numbered debugger messages.
#include <map>

#include "loop_fixture.h"
#include "session/command/debugger_messages.h"
#include "shell/parameters.h"

namespace varnok::testing {
namespace {

// Looks names up exactly as given and logs every request, so a test can see which spellings the
// evaluator tried and in what order.
class MapResolver final : public SymbolResolver {
public:
    std::map<std::string, std::uint32_t> labels;
    std::vector<std::string> asked;
    std::optional<std::uint32_t> label_address(std::string_view name) override {
        asked.emplace_back(name);
        auto it = labels.find(std::string(name));
        if (it == labels.end()) return std::nullopt;
        return it->second;
    }
};

// The tables are static: built on the first call, then shared by later ones and still alive when
// the returned command is used.
ParsedCommand parsed(const std::string& line) {
    static const CommandTables tables = CommandTables(kTestTable);
    ParsedCommand c;
    set_command_line(c, line, tables);
    return c;
}

// Marks in front are $ or 0x for hex, ! for decimal, % for binary and @ for octal; behind the
// number they are H, T, Q and O. The radix counts only for unmarked words: "10" is 16 under radix
// 16 and 10 under radix 10. In "!1FH" the H wins over the !, giving 31. FFFFFFFF fits 32 bits and
// reads as -1, while 1FFFFFFFF is refused.
TEST(Parameters, NumberNotations) {
    struct Case { std::string word; int radix; std::optional<std::int32_t> value; };
    const std::vector<Case> cases = {
        {"$10", 16, 16}, {"10H", 16, 16}, {"10h", 16, 16}, {"0x10", 16, 16}, {"0X10", 16, 16},
        {"16T", 16, 16}, {"!16", 16, 16}, {"10", 16, 16}, {"10", 10, 10}, {"-$10", 16, -16},
        {"+%101", 16, 5}, {"%102", 16, std::nullopt}, {"@8", 16, std::nullopt}, {"@17", 16, 15},
        {"17O", 16, 15}, {"101Q", 16, 5}, {"ff", 16, 255}, {"FFFFFFFF", 16, -1},
        {"-1", 10, -1}, {"-80000000", 16, static_cast<std::int32_t>(0x80000000u)},
        {"1FFFFFFFF", 16, std::nullopt}, {"99999999999", 10, std::nullopt},
        {"G", 16, std::nullopt}, {"", 16, std::nullopt}, {"-", 16, std::nullopt},
        {"$", 16, std::nullopt}, {"0x", 16, std::nullopt}, {"H", 16, std::nullopt},
        {"%", 16, std::nullopt}, {"1F", 10, std::nullopt}, {"!1FH", 16, 31},
        {"%" + std::string(40, '1'), 16, -1},  // binary digits beyond 32 bits shift out
        {"--5", 16, std::nullopt}, {"(1+2)", 16, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_parameter_number(c.word, c.radix), c.value) << c.word << " radix " << c.radix;
}

// ADD would be a valid hex number, yet the label's 0x1234 is returned. ADE has no label and is
// read as 0xADE.
TEST(Parameters, LabelsComeBeforeNumbers) {
    MapResolver map;
    map.labels = {{"ADD", 0x1234}, {"main", 0x8000}, {"LOOP", 0x9000}};
    ParameterEvaluator eval(&map);
    struct Case { std::string word; std::optional<std::int32_t> value; };
    const std::vector<Case> cases = {
        {"ADD", 0x1234},   // looks like hex, but the map knows it
        {"add", 0x1234},   // upper-cased retry
        {"main", 0x8000},
        {"loop", 0x9000},
        {"ADE", 0xADE},
    };
    for (const auto& c : cases) EXPECT_EQ(eval.evaluate_word(c.word, 16), c.value) << c.word;
    // Clears the earlier requests to show that an exact match is found with a single lookup,
    // without the upper-case retry.
    map.asked.clear();
    eval.evaluate_word("main", 16);
    EXPECT_EQ(map.asked, (std::vector<std::string>{"main"}));
}

TEST(Parameters, CommandParameterFlags) {
    ParameterEvaluator eval;
    const auto cmd = parsed("go 100 zz");
    // Words are counted from 1 with the command itself first, so 2 means "100" and 3 means "zz".
    eval.eval_command_parameter(cmd, 2);
    EXPECT_EQ(eval.result.value, 0x100);
    EXPECT_FALSE(eval.result.not_evaluated);
    EXPECT_FALSE(eval.result.error);

    eval.eval_command_parameter(cmd, 3);  // unreadable: value kept, flags set
    EXPECT_EQ(eval.result.value, 0x100);
    EXPECT_TRUE(eval.result.not_evaluated);
    EXPECT_TRUE(eval.result.error);

    eval.eval_command_parameter(cmd, 2);  // the error flag stays until its reader clears it
    EXPECT_FALSE(eval.result.not_evaluated);
    EXPECT_TRUE(eval.result.error);
    // Cleared by hand so that the error seen after the next call must come from that call.
    eval.result.error = false;

    eval.eval_command_parameter(cmd, 4);  // past the count
    EXPECT_EQ(eval.result.value, 0x100);
    EXPECT_TRUE(eval.result.not_evaluated);
    EXPECT_TRUE(eval.result.error);

    eval.result.error = false;
    // The radix given here holds for this call only: "10" is read as ten, and the default stays at
    // 16.
    eval.eval_command_parameter(parsed("synch 10"), 2, 10);
    EXPECT_EQ(eval.result.value, 10);
    EXPECT_EQ(eval.default_radix, 16);
}

// The return value is true on failure. An error left over from an earlier command parameter does
// not leak into it: "$20" still returns false.
TEST(Parameters, TextEvaluation) {
    ParameterEvaluator eval;
    eval.eval_command_parameter(parsed("go zz"), 2);  // leaves an error behind
    EXPECT_FALSE(eval.eval_parameter_text("$20"));
    EXPECT_EQ(eval.text_result.value, 0x20);
    EXPECT_FALSE(eval.text_result.not_evaluated);
    EXPECT_TRUE(eval.eval_parameter_text("nonsense!"));

    eval.eval_command_parameter(parsed("go 7"), 2);
    eval.result.error = false;
    // The keeping variant leaves the command's own result alone. It still holds 7 with both flags
    // clear, even after the unreadable "q".
    EXPECT_FALSE(eval.eval_parameter_text_keep("40"));
    EXPECT_EQ(eval.text_result.value, 0x40);
    EXPECT_EQ(eval.result.value, 7);
    EXPECT_TRUE(eval.eval_parameter_text_keep("q"));
    EXPECT_FALSE(eval.result.error);
    EXPECT_FALSE(eval.result.not_evaluated);
}

class MessagesTest : public LoopFixture {};

// Valid numbers run from 1 to 72; one below and one above give an empty text instead of failing.
TEST_F(MessagesTest, TableEnds) {
    EXPECT_EQ(debugger_message(1), "Unrecognizable or improper parameter value.");
    EXPECT_EQ(debugger_message(60), "Can not enter background mode\a\a.");
    EXPECT_EQ(debugger_message(72), "WARNING - Device RESET detected.");
    EXPECT_EQ(debugger_message(0), "");
    EXPECT_EQ(debugger_message(73), "");
}

// The same message is shown twice in a row and then held back. A pause (600 ms here) starts the
// count anew, and so does a different message: after message 7, number 6 is shown again at once.
TEST_F(MessagesTest, RepeatsAreSuppressedUntilAPause) {
    DebuggerMessages& m = loop.messages();
    const std::string text6 = std::string(debugger_message(6));
    struct Step { int advance_ms; int n; bool shown; };
    const std::vector<Step> steps = {
        {0, 6, true}, {100, 6, true}, {100, 6, false}, {100, 6, false},
        {600, 6, true}, {10, 6, true}, {10, 6, false}, {10, 7, true}, {10, 6, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Time moves only through this virtual clock, so the pauses are exact and the test does
        // not wait.
        clock.advance(std::chrono::milliseconds(steps[i].advance_ms));
        lines.clear();
        m.show_debugger_message(static_cast<DebuggerMessage>(steps[i].n));
        EXPECT_EQ(lines.size(), steps[i].shown ? 1u : 0u) << "step " << i;
    }
}

// The clock stands still here, so without an open log only the first two of the four would be
// shown.
TEST_F(MessagesTest, LoggingGetsEveryRepeat) {
    const auto log = (dir.path() / "work" / "x.log").string();
    ASSERT_TRUE(status.open_log_file(log, false));
    lines.clear();
    for (int i = 0; i < 4; ++i) loop.messages().show_debugger_message(DebuggerMessage::install_port);
    EXPECT_EQ(lines.size(), 4u);
    status.close_log_file(true);
}

TEST_F(MessagesTest, OutputEnabledAndOpenLines) {
    // A message sent while output is off is dropped, not saved: it does not turn up after output
    // is switched on again.
    loop.messages().output_enabled = false;
    loop.messages().show_debugger_message(DebuggerMessage::improper_parameter);
    EXPECT_TRUE(lines.empty());
    loop.messages().output_enabled = true;
    loop.messages().show_debugger_message(DebuggerMessage::invalid_map_file);  // left open for the file name
    EXPECT_TRUE(lines.empty());
    // The message has no line end yet, so the sink has received nothing; the next
    // write_status_line completes it.
    EXPECT_TRUE(status.partial_line_open());
    status.write_status_line("app.map");
    EXPECT_EQ(lines, (std::vector<std::string>{"Invalid map file : app.map"}));
    lines.clear();
    loop.messages().show_debugger_message(DebuggerMessage::cannot_enter_background);  // bells beep, the line ends with "."
    EXPECT_EQ(lines, (std::vector<std::string>{"Can not enter background mode."}));
}

} // namespace
} // namespace varnok::testing
