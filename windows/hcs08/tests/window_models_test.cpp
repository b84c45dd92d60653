// The HCS08 windows as models over the HCS08 target command set, the small fake target and
// real debug information: the CPU window's texts and edits, the condition-code editor, the
// line assembler window and the ASM command, the debug module setup, the trace window and
// dump, and the code windows over a program loaded with its MAP file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_target.h"
#include "window_fixture.h"
#include "platform/clock.h"
#include "platform/event_pump.h"

namespace varnok::hcs08 {
namespace {

using testing::FakeHcs08;
using testing::WindowUi;

class NoPump final : public EventPump {
public:
    void process_events() override {}
};

// The view side of the set, recorded.
class TestWindows final : public Hcs08WindowSet {
public:
    using Hcs08WindowSet::Hcs08WindowSet;
    std::vector<std::vector<CpuField>> cpu_changes;
    int asm_shown = 0;
    int trace_shown = 0;
    std::function<bool(BsaSetupModel&)> bsa;

protected:
    void cpu_window_changed(const std::vector<CpuField>& fields) override { cpu_changes.push_back(fields); }
    void show_asm_window() override { ++asm_shown; }
    void show_trace_window() override { ++trace_shown; }
    bool run_bsa_setup(BsaSetupModel& model) override { return bsa && bsa(model); }
};

struct Fixture {
    Fixture() {
        hub.set_next(&windows);
        ui.windows = &windows;
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        state.set_program_directory(dir.path().string());
        state.working_directory = dir.path().string();
        loop.messages().output_enabled = true;
        loop.set_gui_commands(windows.gui_commands(nullptr));
        target.load(0xFFFE, {0x01, 0x00});
        target.connect();
        commands.reset_and_connect();
        for (int n = 1; n <= 2; ++n) windows.code_windows().window(n).set_client_size(40 + 1 + 60 * 8, 12 * 15);
        lines.clear();
    }
    std::vector<std::string> run(const std::string& line) {
        lines.clear();
        loop.type_line(line);
        return lines;
    }
    test::TempDir dir;
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    std::vector<std::string> lines;
    CallbackStatusSink sink{[this](std::string_view line) {
        if (line.empty() || line[0] != '>' || line.find('>', 1) != std::string_view::npos) lines.emplace_back(line);
    }};
    StatusOutput status{state, &sink};
    CommandTables tables{target_command_table()};
    CommandLoop loop{state, status, tables};
    FakeHcs08 target{&clock};
    debuginfo::SessionDebugContext context{state};
    debuginfo::DebugInformation info{context, testing::hcs08_debug_setup()};
    MapFacadeDebugInfo debug_info{info.map(), info.loader(), info.store()};
    ForwardingWindowHub hub;
    WindowUi ui;
    Hcs08CommandSet commands{loop, target, target, &ui, &debug_info, &hub};
    TestWindows windows{commands, info.map(), info.loader()};
};

// ---- CPU window ----

TEST(CpuWindow, TextsWhileStoppedAndRunningAndOnlyChangedLabels) {
    TMCURegisters regs;
    regs.a = 0x52;
    regs.h = 0x04;
    regs.x = 0x00;
    regs.pc = 0x0105;
    regs.sp = 0x03FF;
    regs.SetCCR(0x68);
    CpuWindowModel m(regs);
    EXPECT_EQ(m.caption(), "CPU08");
    EXPECT_EQ(m.refresh(false).size(), 6u);
    EXPECT_EQ(m.value_text(CpuField::acca), "52");
    EXPECT_EQ(m.value_text(CpuField::hreg), "04");
    EXPECT_EQ(m.value_text(CpuField::pc), "0105");
    EXPECT_EQ(m.value_text(CpuField::sp), "03FF");
    EXPECT_EQ(m.value_text(CpuField::ccr), ".11.I...");
    // A refresh that finds every value unchanged rewrites nothing.
    EXPECT_TRUE(m.refresh(false).empty());
    regs.x = 0x7F;
    regs.SetCCR(0x69);
    EXPECT_EQ(m.refresh(false), (std::vector<CpuField>{CpuField::xreg, CpuField::ccr}));
    EXPECT_EQ(m.snapshot_lines()[2], " PC:0105 ACCA:52 HREG:04 XREG:7F SP:03FF CCR:.11.I..C");
    EXPECT_EQ(m.refresh(true).size(), 6u);
    const std::pair<CpuField, const char*> running[] = {{CpuField::acca, "--"}, {CpuField::hreg, "--"},
                                                        {CpuField::xreg, "--"}, {CpuField::sp, "--"},
                                                        {CpuField::pc, "----"}, {CpuField::ccr, "-11-----"}};
    for (const auto& [f, text] : running) EXPECT_EQ(m.value_text(f), text);
    EXPECT_EQ(m.snapshot_lines()[0], std::string(65, '*'));
    EXPECT_EQ(m.snapshot_lines()[1], "CPU08 - SNAPSHOT");
}

TEST(CpuWindow, EditsBecomeRegisterCommands) {
    TMCURegisters regs;
    CpuWindowModel m(regs);
    const std::tuple<CpuField, const char*, const char*> edits[] = {
        {CpuField::acca, "Change ACCA Value", "A "}, {CpuField::hreg, "Change HREG Value", "HREG "},
        {CpuField::xreg, "Change XREG Value", "X "}, {CpuField::sp, "Change SP Value", "SP "},
        {CpuField::pc, "Change PC Value", "PC "},
    };
    for (const auto& [field, caption, command] : edits) {
        int error = -1;
        const auto e = m.begin_edit(field, false, error);
        ASSERT_TRUE(e);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(e->caption, caption);
        EXPECT_EQ(e->prompt, "New Value");
        EXPECT_EQ(e->command, command);
    }
    int error = 0;
    EXPECT_FALSE(m.begin_edit(CpuField::acca, true, error));
    EXPECT_EQ(error, 35);
    EXPECT_EQ(cpu_menu_items()[1].caption, "Ser &HREG Index Register");
    EXPECT_EQ(cpu_menu_items().size(), 6u);
}

TEST(CcrEditor, NandZStayExclusiveAndCancelLeavesTheModel) {
    // N and Z both set: the editor starts with N clear (the register model is not touched).
    CcrEditorModel e(0x66);
    EXPECT_EQ(e.working(), 0x62);
    EXPECT_EQ(e.label_text(), "CCR : .11...Z.");
    e.toggle(0x04);  // N with Z set: N=1, Z=0
    EXPECT_EQ(e.working(), 0x64);
    EXPECT_EQ(e.button_caption(0x04), "1");
    EXPECT_EQ(e.button_caption(0x02), "0");
    e.toggle(0x80);
    e.toggle(0x80);  // V twice: back where it was
    EXPECT_EQ(e.working(), 0x64);
    e.toggle(0x02);
    EXPECT_EQ(e.working(), 0x62);
    EXPECT_EQ(e.ok_command(), "CCR 62");
    EXPECT_EQ(CcrEditorModel::bit_label(0x10), "H bit");
}

TEST(CpuWindow, FollowsTheRegistersAfterAStep) {
    Fixture f;
    f.target.load(0x0100, {0xA6, 0x12, 0x9D, 0x9D});  // LDA #12
    f.windows.cpu_changes.clear();
    f.run("STEP");
    ASSERT_FALSE(f.windows.cpu_changes.empty());
    EXPECT_EQ(f.windows.cpu().value_text(CpuField::acca), "12");
    EXPECT_EQ(f.windows.cpu().value_text(CpuField::pc), "0102");
    // A register command through the window's edit line.
    f.run("A 34");
    EXPECT_EQ(f.windows.cpu().value_text(CpuField::acca), "34");
}

// ---- line assembler ----

TEST(AsmWindow, EnterWritesEchoesAndAdvances) {
    Fixture f;
    AsmWindowModel& w = f.windows.asm_window();
    w.assembler().set_address(0x0100);
    f.target.load(0x0100, {0x9D, 0x9D, 0x9D, 0x9D});
    w.show();
    EXPECT_EQ(w.caption(), "Assembly Window");
    EXPECT_EQ(w.address_text(), "$0100");
    EXPECT_EQ(w.current_instruction(), "NOP");
    EXPECT_EQ(w.edit_text(), "NOP");
    EXPECT_FALSE(w.edit_read_only());
    f.lines.clear();
    EXPECT_FALSE(w.enter("lda #$20"));
    EXPECT_EQ(f.target.peek(0x0100), 0xA6);
    EXPECT_EQ(f.target.peek(0x0101), 0x20);
    EXPECT_EQ(w.address_text(), "$0102");
    EXPECT_FALSE(w.error_visible());
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0], ">0100        9D       NOP                >lda #$20");
    EXPECT_EQ(f.lines[1], " 0100        A620     LDA #20            ");
    // A line that does not assemble: error 53, the error label, nothing written.
    f.lines.clear();
    EXPECT_FALSE(w.enter("bogus 1,2"));
    EXPECT_TRUE(w.error_visible());
    EXPECT_EQ(f.lines.back(), "UNKNOWN INPUT -- \".\" to exit");
    EXPECT_EQ(f.target.peek(0x0102), 0x9D);
    // "." closes; Exit echoes "." at the address.
    EXPECT_TRUE(w.enter("."));
    f.lines.clear();
    w.exit();
    EXPECT_EQ(f.lines, (std::vector<std::string>{">0102>."}));
    // Unimplemented memory: the edit box is read-only.
    FlatMemory blank;
    ParameterOperands operands(f.loop.parameters());
    Hcs08LineAssembler assembler(blank, operands);
    AsmWindowModel on_blank(assembler, f.loop, {});
    on_blank.show();
    EXPECT_EQ(on_blank.current_instruction(), "unimplemented");
    EXPECT_TRUE(on_blank.edit_read_only());
}

TEST(AsmCommand, AddressRulesWindowAndMacroPlayback) {
    Fixture f;
    f.target.load(0x0100, std::vector<std::uint8_t>(16, 0x9D));
    EXPECT_EQ(f.run("ASM").back(), "Unrecognizable or improper parameter value.");
    EXPECT_EQ(f.windows.asm_shown, 0);
    f.run("ASM 100");
    EXPECT_EQ(f.windows.asm_shown, 1);
    f.run("ASM");  // continues at its own address
    EXPECT_EQ(f.windows.asm_shown, 2);
    EXPECT_EQ(f.run("ASM 10100").front(), "Warning: input value is being masked to proper size.");
    EXPECT_EQ(f.windows.asm_window().assembler().address(), 0x0100);

    // In a macro file the following lines are the input, up to ".".
    const auto mac = f.dir.path() / "asm.mac";
    std::ofstream(mac) << "ASM 104\nlda #1\nnop\n.\nA 55\n";
    f.run("MACRO " + mac.string());
    EXPECT_EQ(f.windows.asm_shown, 3);
    EXPECT_EQ(f.target.peek(0x0104), 0xA6);
    EXPECT_EQ(f.target.peek(0x0105), 0x01);
    EXPECT_EQ(f.target.peek(0x0106), 0x9D);
    EXPECT_EQ(f.commands.registers().a, 0x55);  // the line after "." is a command again
}

// ---- debug module setup ----

TEST(BsaSetup, EnableRulesPerModeAndExecute) {
    AnalyzerSetup old;
    old.address_a = 0x1234;
    BsaSetupModel m(old);
    EXPECT_EQ(m.address_a(), "1234");
    EXPECT_EQ(m.trigger(), 2);
    // Mode 1: no trigger can be chosen, the terms are off.
    SetupDialogRules r = m.rules();
    for (int t = 1; t <= 9; ++t) EXPECT_FALSE(r.trigger_enabled[static_cast<std::size_t>(t)]);
    EXPECT_FALSE(r.tag_or_force);
    m.set_trigger(4);
    EXPECT_EQ(m.trigger(), 2);
    m.set_mode(AnalyzerMode::kBreak);
    r = m.rules();
    EXPECT_TRUE(r.trigger_enabled[7]);
    EXPECT_FALSE(r.trigger_enabled[8]);
    EXPECT_TRUE(r.tag_or_force);
    EXPECT_FALSE(r.stop_execution);
    m.set_trigger(4);
    EXPECT_TRUE(m.rules().data);
    EXPECT_FALSE(m.rules().address_b);
    // Events only: trigger 8 replaces one of 1-5.
    m.set_mode(AnalyzerMode::kEventsOnly);
    EXPECT_EQ(m.trigger(), 8);
    EXPECT_TRUE(m.rules().stop_execution);
    EXPECT_FALSE(m.rules().tag_or_force);
    m.set_address_a("zz");
    m.set_address_b("ABC");
    m.set_data("1FF");
    m.set_read_write_b(2);
    const AnalyzerSetup s = m.execute(old);
    EXPECT_EQ(s.mode, AnalyzerMode::kEventsOnly);
    EXPECT_EQ(s.trigger, 8);
    EXPECT_EQ(s.address_a, 0x1234);  // not hex: the old value stays
    EXPECT_EQ(s.address_b, 0x0ABC);
    EXPECT_EQ(s.data, 0);  // too big for a byte: the old value stays
    EXPECT_EQ(s.read_write_b, 2);
}

TEST(BsaSetup, TriggerCommandStoresTheDialogOnExecuteOnly) {
    Fixture f;
    f.windows.bsa = [](BsaSetupModel& m) {
        m.set_mode(AnalyzerMode::kEndTrace);
        return false;  // Cancel
    };
    f.run("TRIGGER");
    EXPECT_EQ(f.commands.debug_module().setup().mode, AnalyzerMode::kBreakpoints);
    EXPECT_EQ(f.commands.debug_module().bsa_capture_mode(), 3);
    f.windows.bsa = [](BsaSetupModel& m) {
        m.set_mode(AnalyzerMode::kEndTrace);
        m.set_address_a("0120");
        return true;
    };
    f.run("TRIGGER");
    EXPECT_EQ(f.commands.debug_module().setup().mode, AnalyzerMode::kEndTrace);
    EXPECT_EQ(f.commands.debug_module().setup().address_a, 0x0120);
    EXPECT_EQ(f.commands.debug_module().bsa_capture_mode(), 1);
}

// ---- trace ----

TEST(TraceWindow, LinesAndDumpAfterTracing) {
    Fixture f;
    f.target.load(0x0100, {0x9D, 0x9D, 0x9D, 0x20, 0xFB});
    EXPECT_EQ(f.run("DUMP_TRACE"), (std::vector<std::string>{"Dump of trace buffer."}));
    f.run("TRACE 100 103");  // from 0100 until the PC reaches 0103
    f.run("SHOWTRACE");
    EXPECT_EQ(f.windows.trace_shown, 1);
    const auto lines = f.windows.trace_lines(40);
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0], "      ********* No Trace Record *********     ");
    EXPECT_EQ(lines[251], "      ********* No Trace Record *********     ");
    // The listing line (blank-padded to at least the width asked for) and the age.
    EXPECT_EQ(lines[252].substr(0, 24), "0100        9D       NOP");
    EXPECT_EQ(lines[252].substr(lines[252].size() - 6), ";-0003");
    EXPECT_EQ(lines[255].substr(0, 29), "0103        20FB     BRA 0100");
    EXPECT_EQ(lines[255].substr(lines[255].size() - 6), "; PC  ");
    EXPECT_GE(f.windows.trace_lines(80)[255].size(), 80u + 6u);
    const auto dump = f.run("DUMP_TRACE");
    ASSERT_EQ(dump.size(), 5u);
    EXPECT_EQ(dump[0], "Dump of trace buffer.");
    EXPECT_EQ(dump[1].substr(0, 29), "0103        20FB     BRA 0100");
    EXPECT_EQ(dump[1].substr(dump[1].size() - 6), "; PC  ");
    EXPECT_EQ(dump[4].substr(dump[4].size() - 6), ";-0003");
}

// ---- code windows over the HCS08 target and a MAP file ----

TEST(Hcs08CodeWindows, DemoProgramWithItsMapFile) {
    Fixture f;
    const std::filesystem::path examples = std::filesystem::path(std::getenv("VARNOK_SOURCE_DIR")) / "examples" / "hcs08";
    for (const char* name : {"demo.asm", "demo.map", "demo.s19"})
        std::filesystem::copy_file(examples / name, f.dir.path() / name);
    f.run("HLOAD " + (f.dir.path() / "demo").string());
    f.run("PC START");
    ui::CodeWindowModel& w = f.windows.code_windows().window(1);
    w.set_display_mode(1);
    f.run("STEP");  // LDA #$52 at START: the PC moves to line 11
    ASSERT_TRUE(w.source_shown());
    EXPECT_EQ(w.caption(), "Code Window 1 : Source (demo.asm)");
    EXPECT_EQ(w.pc_line(), 11);
    EXPECT_EQ(w.get_discode_Listbox_string(10).substr(0, 26), "--->         STA     $1802");
    EXPECT_EQ(w.get_discode_Listbox_string(9).substr(0, 14), "     START   L");
    // Disassembly names the addresses by the MAP file's labels; the source lines are marked.
    w.set_display_mode(0);
    EXPECT_FALSE(w.source_shown());
    EXPECT_EQ(w.caption(), "Code Window 1 : Disassembly");
    EXPECT_EQ(w.get_discode_Listbox_string(0).substr(0, 34), "--->S0102        C71802   STA 1802");
    w.set_display_mode(1);
    EXPECT_TRUE(w.source_shown());
    // Toggling a breakpoint on the cursor row through the command loop marks the row.
    w.select_row(16);  // LOOP: INC COUNT
    w.menu(ui::CodeMenuItem::toggle_breakpoint);
    EXPECT_EQ(w.get_discode_Listbox_string(16).substr(0, 5), "<B-> ");
    EXPECT_EQ(f.commands.breakpoints().breakpoints().size(), 1u);
    EXPECT_EQ(f.commands.breakpoints().breakpoints()[0].address, 0x010F);
}

}  // namespace
}  // namespace varnok::hcs08
