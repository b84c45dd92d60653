#include "editor/register_viewer.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// Columns: register line = type, mark, 8 address digits, text from column 11; field line =
// blank, access, high bit, low bit, name from column 5; value line = two blanks, value in
// columns 3-6 and its text from column 8.
constexpr const char* kPorts =
    "Port registers\n"
    "B 00000000 PTAD - Port A Data\n"
    " B70 PTAD - data bits\n"
    "  0000 All low\n"
    "  00FF All high\n"
    "B 00000001 PTADD - Data direction\n"
    " B74 HIGH - upper nibble\n"
    "  000A Ten\n"
    "  N023 Scaled\n"
    " R30 LOW - lower nibble\n"
    " W20 SEL - three bits\n"
    "B 00000002 EMPTY - no fields\n"
    "X 00001000 SHOWN - shown only\n";

RegisterViewerModel model_for(std::size_t n) {
    const auto file = cpu::parse_register_block_text(kPorts);
    return RegisterViewerModel(*cpu::read_register_block(file, n), cpu::read_register_list(file, 8)[n]);
}

TEST(RegisterViewer, RowsOfARegister) {
    RegisterViewerModel m = model_for(1);
    EXPECT_EQ(m.caption(), "00000001 PTADD - Data direction");
    ASSERT_EQ(m.field_count(), 3u);
    EXPECT_EQ(m.row(0), "07-04\tHIGH - upper nibble\t%0000   \tScaled $000");
    EXPECT_EQ(m.row(1), "03-00\tLOW - lower nibble\t%0000   \tUnspecified Field");
    EXPECT_EQ(m.row(5), "       ");
    EXPECT_EQ(m.value_label(), "00000000  $00   000T");
    EXPECT_EQ(m.access_label(), "Read/Write");
    EXPECT_EQ(m.access_colours(), AccessColours::read_write);
    m.select_field(1);
    EXPECT_EQ(m.access_label(), "Read Only ");
    EXPECT_EQ(m.access_colours(), AccessColours::read_only);
    m.select_field(2);
    EXPECT_EQ(m.access_colours(), AccessColours::write_only);

    // A register without fields: one field over its bits, "Unspecified".
    const RegisterViewerModel empty = model_for(2);
    ASSERT_EQ(empty.field_count(), 1u);
    EXPECT_EQ(empty.row(0), "07-00\tUnspecified\t$00     \tUnspecified Field");
}

TEST(RegisterViewer, KeysChangeTheCurrentField) {
    RegisterViewerModel m = model_for(1);
    // Typing 1 and 2 into a 4-bit field leaves 2.
    m.type_digit(1);
    m.type_digit(2);
    EXPECT_EQ(m.record().value, 0x20u);
    EXPECT_EQ(m.description().substr(0, 11), "Scaled $008");
    m.step(8);
    EXPECT_EQ(m.record().value, 0xA0u);
    EXPECT_EQ(m.row(0), "07-04\tHIGH - upper nibble\t%1010   \tTen");
    // A read-only field keeps its value under every key.
    m.select_field(1);
    m.step(1);
    m.type_digit(7);
    EXPECT_FALSE(m.choose_value_line(0));
    EXPECT_EQ(m.record().value, 0xA0u);
    // Stepping a 3-bit field up from 7 gives 0; down from 0 gives 7.
    m.select_field(2);
    m.step(-1);
    EXPECT_EQ(m.record().value, 0xA7u);
    m.step(1);
    EXPECT_EQ(m.record().value, 0xA0u);
    EXPECT_EQ(m.code_line(), "$A0 ;00000001 PTADD - Data direction");
    EXPECT_EQ(m.value_label(), "10100000  $A0  -096T");
}

TEST(RegisterViewer, ValueList) {
    RegisterViewerModel m = model_for(1);
    ASSERT_TRUE(m.has_value_list());
    EXPECT_EQ(m.value_list_title(), "  HIGH - upper nibble ");
    const auto rows = m.value_list_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "%1010    Ten");
    EXPECT_EQ(rows[1], "NNNN     Scaled");
    m.type_digit(5);
    EXPECT_EQ(m.value_list_start(), 1u);  // the scaled line gave the description
    EXPECT_TRUE(m.choose_value_line(0));
    EXPECT_EQ(m.record().value, 0xA0u);
    EXPECT_EQ(m.value_list_start(), 0u);
    EXPECT_FALSE(m.choose_value_line(1));  // "N": not selectable
    m.select_field(2);
    EXPECT_FALSE(m.has_value_list());
}

TEST(RegisterViewer, WideRegistersAndInsertText) {
    const RegisterViewerModel x = model_for(3);
    EXPECT_EQ(x.code_line(), "$00000000 ;00001000 SHOWN - shown only");
    EXPECT_EQ(register_insert_text("$12 ;x", "\n"), "        $12 ;x\n");
    EXPECT_EQ(register_insert_text("  ", "\r\n"), "");
}

// The pick lists and the register window, answered from a script.
struct ScriptedViewer : RegisterViewerUi {
    std::vector<std::optional<std::size_t>> picks;
    std::size_t next = 0;
    std::vector<std::string> titles;
    std::vector<std::string> errors;
    std::function<bool(RegisterViewerModel&)> edit = [](RegisterViewerModel&) { return false; };

    std::optional<std::size_t> pick(std::string_view title, const std::vector<std::string>& rows,
                                    std::size_t) override {
        titles.push_back(std::string(title) + " (" + std::to_string(rows.size()) + ")");
        return next < picks.size() ? picks[next++] : std::nullopt;
    }
    bool edit_register(RegisterViewerModel& model) override { return edit(model); }
    void error(std::string_view text) override { errors.emplace_back(text); }
};

TEST(RegisterViewer, RunGoesBackOneLevelOnEscape) {
    test::TempDir dir;
    const std::vector<fs::path> none = {dir / "empty"};
    ScriptedViewer s0;
    const RegisterViewerResult r0 = run_register_viewer(none, s0);
    EXPECT_EQ(r0.status, 2);
    EXPECT_EQ(s0.errors, std::vector<std::string>{"No register (.REG) files were found."});

    dir.write("regs/ports.reg", kPorts);
    dir.write("regs/timer.REG", "Timer registers\nW 00000040 TPMCNT - counter\n");
    const std::vector<fs::path> folders = {dir / "regs"};
    // File 0, Escape in its register list, file 1, register 0, Escape in the window, then
    // Escape in the file list: an empty result.
    ScriptedViewer s1;
    s1.picks = {0, std::nullopt, 1, 0, std::nullopt};
    const RegisterViewerResult r1 = run_register_viewer(folders, s1);
    EXPECT_NE(r1.status, 0);
    EXPECT_EQ(r1.text, "");
    EXPECT_EQ(s1.titles, (std::vector<std::string>{" Choose a Register Block or press ESC  (2)", " Port registers  (4)",
                                                    " Choose a Register Block or press ESC  (2)", " Timer registers  (1)",
                                                    " Choose a Register Block or press ESC  (2)"}));

    // Enter in the window gives the code line.
    ScriptedViewer s2;
    s2.picks = {0, 1};
    s2.edit = [](RegisterViewerModel& m) {
        m.type_digit(0xC);
        return true;
    };
    const RegisterViewerResult r2 = run_register_viewer(folders, s2);
    EXPECT_EQ(r2.status, 0);
    EXPECT_EQ(r2.text, "$C0 ;00000001 PTADD - Data direction");
}

}  // namespace
}  // namespace varnok::editor
