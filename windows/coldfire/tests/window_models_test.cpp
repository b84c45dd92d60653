// The ColdFire debugger's windows as models, over the V1 layer against the simulated part
// and the debug information of a gcc-built program: code windows in disassembly and source,
// the CPU window and its register edits, the line assembler window and the ASM command, the
// symbol lists filled by the loader and run as commands, and the memory, stack and variables
// windows over 32-bit addresses and the ColdFire registers.
#include <gtest/gtest.h>

#include "cf_window_fixture.h"

namespace varnok::coldfire {
namespace {

using testing::SessionBench;

class TestWindows final : public ColdFireWindowSet {
public:
    using ColdFireWindowSet::ColdFireWindowSet;
    int cpu_changes = 0;
    int asm_shown = 0;
    std::vector<CfSymbolListKind> lists_shown;
    std::vector<CfSymbolListKind> lists_changed;

protected:
    void cpu_window_changed() override { ++cpu_changes; }
    void show_asm_window() override { ++asm_shown; }
    void show_symbol_list_window(CfSymbolListKind kind) override { lists_shown.push_back(kind); }
    void symbol_list_changed(CfSymbolListKind kind) override { lists_changed.push_back(kind); }
};

struct Fixture : SessionBench {
    Fixture() {
        hub.set_next(&windows);
        loop.set_gui_commands(windows.gui_commands(nullptr));
        for (int n = 1; n <= 2; ++n) windows.code_windows().window(n).set_client_size(40 + 1 + 70 * 8, 12 * 15);
        lines.clear();
    }
    std::vector<std::string> run(const std::string& line) {
        lines.clear();
        loop.type_line(line);
        return lines;
    }
    std::uint16_t ram_word(std::uint32_t a) { return static_cast<std::uint16_t>(*rig.part().peek(a) << 8 | *rig.part().peek(a + 1)); }

    TestWindows windows{parts()};
};

// ---- code windows ----

TEST(CfCodeWindows, ListTheProgramWithItsLabelsThroughTheCacheInProgramSpace) {
    Fixture f;
    f.load_debug_info(f.windows);
    ui::CodeWindowModel& w = f.windows.code_windows().window(1);
    Cfv1ReadCache& cache = f.session.read_cache();
    const unsigned frames = f.rig.firmware().frames();
    f.session.fanout().refresh_code_windows();
    ASSERT_TRUE(w.listed());
    EXPECT_EQ(w.caption(), "Code Window 1 : Disassembly");
    // The PC row (a source line starts there): the label field names main, the instruction
    // follows at column 18.
    const std::string pc_row = w.get_discode_Listbox_string(0);
    EXPECT_EQ(pc_row.substr(0, 5), "--->S");
    EXPECT_EQ(pc_row.substr(5, 17), "main             ");
    EXPECT_EQ(w.code_window_line_address(0), 0xB6u);
    EXPECT_EQ(w.code_window_line_address(1), 0xBAu);
    // Rows without a label show the 32-bit address; operands name the data by its labels.
    const std::string row1 = w.get_discode_Listbox_string(1);
    EXPECT_EQ(row1.substr(5, 17), "000000BA         ") << row1;
    EXPECT_NE(row1.find("MOVEQ #01,D0"), std::string::npos) << row1;
    bool named = false;
    for (int row = 0; row < w.visible_rows(); ++row)
        named = named || w.get_discode_Listbox_string(row).find("g_point") != std::string::npos;
    EXPECT_TRUE(named);
    // The listing came out of a few cache lines of program space, and the cache is back in
    // data space, switched off, as it was.
    EXPECT_LT(f.rig.firmware().frames() - frames, 12u);
    EXPECT_EQ(cache.mode(), AccessMode::data);
    EXPECT_FALSE(cache.enabled());
    // In source mode the window shows the program's C file at main's line.
    w.set_display_mode(1);
    ASSERT_TRUE(w.source_shown());
    EXPECT_EQ(w.caption(), "Code Window 1 : Source (cf_prog.c)");
    EXPECT_EQ(w.pc_line(), 65);
}

TEST(CfCodeWindows, ShowcodeLocksTheBaseAndShowpcFollowsThePc) {
    Fixture f;
    f.run("SHOWCODE 9A");
    ui::CodeWindowModel& w = f.windows.code_windows().window(1);
    EXPECT_TRUE(w.base_locked());
    EXPECT_EQ(w.code_window_line_address(0), 0x9Au);
    EXPECT_NE(w.get_discode_Listbox_string(0).find("LINK"), std::string::npos) << w.get_discode_Listbox_string(0);
    f.run("SHOWPC");
    EXPECT_EQ(w.code_window_line_address(0), 0xB6u);
}

// ---- CPU window ----

TEST(CfCpuWindow, RefreshReadsTheRegistersOrShowsPlaceholders) {
    Fixture f;
    CfCpuWindowModel& cpu = f.windows.cpu();
    EXPECT_EQ(cpu.value_text(cpu_tag::kPc), "FFFFFFFF");  // the design-time text until a refresh
    f.windows.redraw_cpu_window();
    EXPECT_EQ(cpu.value_text(cpu_tag::kPc), "000000B6");
    EXPECT_EQ(cpu.value_text(cpu_tag::kSr).size(), 16u);
    EXPECT_EQ(f.windows.cpu_changes, 1);
    f.state.target_running = true;
    f.windows.redraw_cpu_window();
    EXPECT_EQ(cpu.value_text(cpu_tag::kD0 + 3), "--------");
    EXPECT_EQ(cpu.value_text(cpu_tag::kSr), "----------------");
    f.windows.cf_cpu_window_show_pc();
    EXPECT_EQ(cpu.value_text(cpu_tag::kPc), "--------");
    f.state.target_running = false;
    f.windows.cf_cpu_window_show_pc();
    EXPECT_EQ(cpu.value_text(cpu_tag::kPc), "000000B6");
    // The layer's own register reads write the fields through the display.
    f.rig.parts().core().set_display(&f.windows.register_display());
    f.rig.parts().codec().cfv1_put_data_reg(5, 0x12345678);
    const int before = f.windows.cpu_changes;
    f.rig.parts().codec().cfv1_get_data_reg(5);
    EXPECT_EQ(cpu.value_text(cpu_tag::kD0 + 5), "12345678");
    EXPECT_GT(f.windows.cpu_changes, before);
    f.rig.parts().run().cfv1_put_ccr(0x2704);
    EXPECT_EQ(cpu.value_text(cpu_tag::kSr), "ttSm-III---xnZvc");
    // REG's text lines and SNAPSHOT's banners come from the same fields.
    f.lines.clear();
    f.windows.cf_cpu_window_registers_text();
    ASSERT_EQ(f.lines.size(), 10u);
    EXPECT_EQ(f.lines[5].substr(0, 11), "D5 12345678");
    EXPECT_EQ(f.lines[9], "PC 000000B6   VB" + cpu.value_text(cpu_tag::kVb));
}

TEST(CfCpuWindow, RegisterEditAsksAndRunsTheCommandOrRefusesWhileRunning) {
    Fixture f;
    std::vector<std::string> asked;
    f.windows.actions().ask_text = [&](std::string_view caption, std::string_view prompt) {
        asked.push_back(std::string(caption) + "|" + std::string(prompt));
        return std::optional<std::string>(" 1000 ");
    };
    f.rig.parts().codec().cfv1_put_add_reg(7, 0x803FF0);
    f.windows.edit_register(cpu_tag::kA0 + 7);
    EXPECT_EQ(asked, (std::vector<std::string>{"Change A7 Value|New Value"}));
    EXPECT_TRUE(f.logged(">A7 1000"));
    // The read refreshed the field; the value was not offered as the answer.
    EXPECT_EQ(f.windows.cpu().value_text(cpu_tag::kA0 + 7), "00803FF0");
    // SR has no edit; while running the edit is refused with error 35.
    asked.clear();
    f.windows.edit_register(cpu_tag::kSr);
    EXPECT_TRUE(asked.empty());
    f.state.target_running = true;
    f.lines.clear();
    f.windows.edit_register(cpu_tag::kPc);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(f.logged("Command invalid while in \"running\" mode.")) << ::testing::PrintToString(f.lines);
    // Cancel runs nothing.
    f.state.target_running = false;
    f.windows.actions().ask_text = [](std::string_view, std::string_view) { return std::optional<std::string>(); };
    f.lines.clear();
    f.windows.edit_register(cpu_tag::kD0);
    EXPECT_TRUE(f.lines.empty()) << ::testing::PrintToString(f.lines);
}

TEST(CfCpuWindow, CheckBoxIsRunControlsStepOption) {
    Fixture f;
    EXPECT_TRUE(f.windows.cpu().no_ints_during_step());
    f.windows.cpu().set_no_ints_during_step(false);
    EXPECT_FALSE(f.rig.parts().run().no_ints_during_step());
}

// ---- line assembler ----

TEST(CfAsmWindow, EnterWritesEchoesAndAdvancesAndBadInputWritesNothing) {
    Fixture f;
    f.run("ASM 800100");
    EXPECT_EQ(f.windows.asm_shown, 1);
    CfAsmWindowModel& w = f.windows.asm_window();
    w.show();
    EXPECT_EQ(w.caption(), "Assembly Window");
    EXPECT_EQ(w.address_text(), "$00800100");
    EXPECT_EQ(w.edit_text(), w.current_instruction());
    EXPECT_EQ(w.edit_max_length(), 80u);
    f.lines.clear();
    EXPECT_FALSE(w.enter("moveq #1,d0"));
    EXPECT_EQ(f.ram_word(0x800100), 0x7001);
    EXPECT_EQ(w.address_text(), "$00800102");
    EXPECT_FALSE(w.error_visible());
    ASSERT_GE(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0].substr(0, 1), ">");
    EXPECT_EQ(f.lines[0].substr(f.lines[0].size() - 12), ">moveq #1,d0");
    EXPECT_EQ(f.lines[1].substr(0, 18), " 00800100         ");
    EXPECT_NE(f.lines[1].find("MOVEQ #01,D0"), std::string::npos) << f.lines[1];
    // A value out of range: the assembler's message, error 53, the error label, no write.
    const std::uint16_t before = f.ram_word(0x800102);
    f.lines.clear();
    EXPECT_FALSE(w.enter("MOVEQ #-1,D0"));
    EXPECT_TRUE(w.error_visible());
    EXPECT_TRUE(f.logged("ERROR - data does not fit in a byte.")) << ::testing::PrintToString(f.lines);
    EXPECT_EQ(f.lines.back(), "UNKNOWN INPUT -- \".\" to exit");
    EXPECT_EQ(f.ram_word(0x800102), before);
    EXPECT_EQ(w.address_text(), "$00800102");
    // "." closes without error; Exit echoes "." at the address.
    EXPECT_TRUE(w.enter("."));
    f.lines.clear();
    w.exit();
    EXPECT_EQ(f.lines, (std::vector<std::string>{">00800102>."}));
}

TEST(CfAsmWindow, WordsTheTargetRefusesAreReported) {
    Fixture f;
    f.run("ASM 400000");  // nothing answers between flash and RAM
    CfAsmWindowModel& w = f.windows.asm_window();
    f.lines.clear();
    EXPECT_FALSE(w.enter("NOP"));
    EXPECT_TRUE(w.error_visible());
    EXPECT_TRUE(f.logged(std::string(debugger_message(DebuggerMessage::berr_terminated)))) << ::testing::PrintToString(f.lines);
    EXPECT_EQ(f.lines.back(), "UNKNOWN INPUT -- \".\" to exit");
    EXPECT_EQ(w.address_text(), "$00400000");
}

TEST(CfAsmCommand, MacroPlaybackAssemblesUntilTheDot) {
    Fixture f;
    const auto macro = f.dir.path() / "patch.mac";
    std::ofstream(macro) << "ASM 800200\nNOP\nlink a6,#-8000\n.\n";
    f.run("MACRO " + macro.string());
    f.loop.pending_command_tick();
    EXPECT_EQ(f.windows.asm_shown, 0);
    EXPECT_EQ(f.ram_word(0x800200), 0x4E71);
    EXPECT_EQ(f.ram_word(0x800202), 0x4E56);
    EXPECT_EQ(f.ram_word(0x800204), 0x8000);
    EXPECT_EQ(f.windows.asm_window().assembler().address(), 0x800206u);
}

// ---- symbol lists ----

int row_of(const CfSymbolListModel& list, std::string_view name) {
    for (std::size_t r = 1; r < list.rows().size(); ++r)
        if (list.rows()[r][0] == name) return static_cast<int>(r);
    return -1;
}

TEST(CfSymbolLists, LoaderFillsTheListsAndRowsRunTheirCommands) {
    Fixture f;
    // No debug information: the lists do not open.
    f.windows.show_symbol_list(CfSymbolListKind::kAll);
    EXPECT_TRUE(f.windows.lists_shown.empty());
    f.load_debug_info(f.windows);
    EXPECT_EQ(f.windows.lists_changed.size(), 4u);
    const CfSymbolListModel& all = f.windows.symbol_list(CfSymbolListKind::kAll);
    const int counter = row_of(all, "g_counter");
    ASSERT_GT(counter, 0);
    EXPECT_EQ(all.rows()[static_cast<std::size_t>(counter)][1], "$20000008");
    EXPECT_FALSE(all.rows()[static_cast<std::size_t>(counter)][3].empty());
    // The global list holds the globals, the function list the functions with their address.
    EXPECT_GT(row_of(f.windows.symbol_list(CfSymbolListKind::kGlobal), "g_counter"), 0);
    const CfSymbolListModel& functions = f.windows.symbol_list(CfSymbolListKind::kFunctions);
    const int main_row = row_of(functions, "main");
    ASSERT_GT(main_row, 0);
    EXPECT_EQ(functions.rows()[static_cast<std::size_t>(main_row)][1], "$000000B6");
    EXPECT_LT(row_of(functions, "g_counter"), 0);
    // A double-click on main shows it in the code window; the button on a variable adds it.
    f.windows.double_click_symbol(CfSymbolListKind::kFunctions, 2, main_row);
    EXPECT_TRUE(f.logged(">showcode $000000B6"));
    EXPECT_EQ(f.windows.code_windows().window(1).code_window_line_address(0), 0xB6u);
    f.windows.run_symbol_row(CfSymbolListKind::kAll, counter);
    EXPECT_TRUE(f.logged(">var g_counter"));
    // The header row and rows outside the grid run nothing.
    f.lines.clear();
    f.windows.double_click_symbol(CfSymbolListKind::kAll, 0, 0);
    f.windows.run_symbol_row(CfSymbolListKind::kAll, 10000);
    EXPECT_TRUE(f.lines.empty());
}

TEST(CfSymbolLists, LocalListFollowsThePcWhenShown) {
    Fixture f;
    f.load_debug_info(f.windows);
    f.windows.show_symbol_list(CfSymbolListKind::kLocal);
    EXPECT_EQ(f.windows.lists_shown, (std::vector<CfSymbolListKind>{CfSymbolListKind::kLocal}));
    const CfSymbolListModel& local = f.windows.symbol_list(CfSymbolListKind::kLocal);
    EXPECT_GT(row_of(local, "local"), 0);  // main's
    EXPECT_LT(row_of(local, "code"), 0);   // on_event's
    f.session.write_pc(0x9A);
    f.windows.show_symbol_list(CfSymbolListKind::kLocal);
    EXPECT_LT(row_of(local, "local"), 0);
    EXPECT_GT(row_of(local, "code"), 0);
}

TEST(CfSymbolLists, AnSrecordLoadLeavesTheHeaderForm) {
    Fixture f;
    f.windows.symbol_lists_after_load(false);
    for (CfSymbolListKind kind : kSymbolListKinds) {
        const auto& rows = f.windows.symbol_list(kind).rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][0], "Name");
        EXPECT_EQ(rows[1][0], "");
    }
}

// ---- memory, stack and variables windows ----

TEST(CfDataWindows, MemoryAndStackShowLongAddressesAndVariablesTheirValues) {
    Fixture f;
    f.load_debug_info(f.windows);
    f.session.memory().write_memory_long(0x800100, 0x12345678);
    ui::MemoryWindowModel& memory = f.windows.memory_windows().window(1);
    memory.set_client_size(600, 200);
    memory.set_visible(true);  // as the screen side shows it
    f.run("MD 800100");
    ASSERT_GT(memory.visible_rows(), 0);
    const std::string row = memory.row_text(0);
    EXPECT_EQ(row.find(" 00800100  12 34 56 78 "), 0u) << row;
    // The stack list reads longwords from A7 on; an odd A7 shows nothing readable.
    f.session.memory().write_memory_long(0x803FF0, 0xCAFEF00D);
    ui::StackListModel& stack = f.windows.memory_windows().stack();
    stack.set_client_size(300, 200);
    stack.set_visible(true);
    const std::pair<std::uint32_t, const char*> stacks[] = {{0x803FF0, "CAFEF00D"}, {0x803FF1, "XXXXXXXX"}};
    for (const auto& [a7, shown] : stacks) {
        f.rig.parts().codec().cfv1_put_add_reg(7, a7);
        f.windows.redraw_stack_window();
        ASSERT_FALSE(stack.shown_rows().empty());
        const std::string top = stack.row_text(0);
        EXPECT_EQ(top.find("SP-> "), 0u) << top;
        EXPECT_NE(top.find(shown), std::string::npos) << top;
    }
    // A watched global of the ELF file shows as its debug type says, read where the session
    // reads it.
    f.run("VAR g_counter");
    const auto lines = f.windows.variables().snapshot_lines();
    char expected[32];
    std::snprintf(expected, sizeof expected, "g_counter : $%08X",
                  static_cast<unsigned>(f.session.memory().read_memory_long(0x20000008)));
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(expected)), lines.end())
        << expected << "\n" << ::testing::PrintToString(lines);
}

TEST(CfDataWindows, RegisterVariablesAreSetByTheirRegisterCommands) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"D0", "D0"}, {"D7", "D7"}, {"A0", "A0"}, {"A7", "A7"},
        {"D8", std::nullopt}, {"PC", std::nullopt}, {"SR", std::nullopt}, {"A", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, command] : cases) EXPECT_EQ(ColdFireWindowSet::register_command(name), command) << name;
}

}  // namespace
}  // namespace varnok::coldfire
