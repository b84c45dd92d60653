// The program's windows end to end, offscreen, in this process: the shell, the HCS08 target
// layer and the simulated cable and target, as BrevikHCS08 builds them. The code window
// shows the example program's source (assembled, with its MAP file) and an sdcc program's C
// source with the PC marker on the right line, switches to disassembly and back through its
// menu, takes breakpoints from its menu and from a double-click in the gutter, and the run
// stops there; the log holds the command lines the window issued. A picture of the main,
// code, CPU and status windows after a few steps is saved in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debug_info.h"
#include "in_process_debugger.h"
#include "program_support.h"
#include "target_setup.h"
#include "debugger/hcs08/ui/hcs08_windows.h"
#include "platform/clock.h"
#include "session/hcs08/command_table.h"
#include "windows/ui/debugger_shell.h"
#include "windows/source_text.h"
#include "windows/ui/status_window.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/windows.h"
#include "sim/cable/simulator.h"

namespace varnok::app {
namespace {

namespace fs = std::filesystem;
using e2e::first_missing;
using e2e::read_file;
using e2e::source_dir;

std::string marker(ui::CodeWindowModel& w, std::int64_t row) { return w.get_discode_Listbox_string(row).substr(0, 5); }

TEST(BrevikCodeWindow, AssembledProgramWithItsMapFile) {
    Debugger d;
    ASSERT_NE(&d.windows(), nullptr);
    const fs::path examples = source_dir() / "examples" / "hcs08";
    for (const char* name : {"demo.asm", "demo.map", "demo.s19"}) fs::copy_file(examples / name, d.dir() / name);
    const fs::path log = d.dir() / "session.log";
    d.type("logfile " + log.string() + " R");
    d.type("HLOAD " + (d.dir() / "demo").string());
    d.type("PC START");
    d.type("STEP");
    ui::CodeWindowModel& w = d.code();
    ASSERT_TRUE(d.code_view().isVisible());

    // Source view: the PC stands on line 11 (STA $1802).
    d.choose_menu_item("Show &Source/Disassembly");
    ASSERT_TRUE(w.source_shown());
    EXPECT_EQ(d.code_view().windowTitle().toStdString(), "Code Window 1 : Source (demo.asm)");
    EXPECT_EQ(w.pc_line(), 11);
    EXPECT_EQ(marker(w, 10), "---> ");
    EXPECT_EQ(w.get_discode_Listbox_string(10).substr(5, 20), "        STA     $180");

    // To disassembly and back.
    d.choose_menu_item("Show &Disassembly");
    EXPECT_EQ(d.code_view().windowTitle().toStdString(), "Code Window 1 : Disassembly");
    EXPECT_EQ(w.get_discode_Listbox_string(0).substr(0, 9), "--->S0102");
    d.choose_menu_item("Show &Source/Disassembly");
    EXPECT_TRUE(w.source_shown());

    // A breakpoint on LOOP (line 17) by the menu, one on DONE (line 22) by a double-click in
    // the gutter's right half.
    QWidget* rows = d.code_view().list()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(200, d.row_y(16)));
    d.choose_menu_item("Toggle &Breakpoint at Cursor");
    EXPECT_EQ(marker(w, 16), "<B-> ");
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(30, d.row_y(21)));
    QTest::mouseDClick(rows, Qt::LeftButton, {}, QPoint(30, d.row_y(21)));
    EXPECT_EQ(marker(w, 21), "<B-> ");

    // The run stops at LOOP; a double-click in the gutter's left half runs on to the row of
    // LDA COUNT (line 19); with LOOP's breakpoint toggled off again the run stops at DONE.
    d.type("GO");
    EXPECT_EQ(marker(w, 16), "-B-> ");
    EXPECT_EQ(d.windows().cpu_window()->value_label(hcs08::CpuField::pc)->text().toStdString(), "010F");
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(10, d.row_y(18)));
    QTest::mouseDClick(rows, Qt::LeftButton, {}, QPoint(10, d.row_y(18)));
    EXPECT_EQ(marker(w, 18), "---> ");
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(200, d.row_y(16)));
    d.choose_menu_item("Toggle &Breakpoint at Cursor");
    d.type("GO");
    EXPECT_EQ(marker(w, 21), "-B-> ");
    EXPECT_EQ(marker(w, 16), "     ");
    d.type("SNAPSHOT");
    d.type("logfile");

    const std::string text = read_file(log);
    const std::string missing = first_missing(
        text, {">Br 0000010F", "LOOP : 0001", ">Br 0000011A", ">GO", ">Gotil 00000114", ">Br 0000010F", ">GO",
               ">SNAPSHOT", "*CPU08 - SNAPSHOT", "* PC:011", "*Breakpoint Window - SNAPSHOT",
               "* MCU Status - SNAPSHOT", "*Code Window 1 : Source (demo.asm) - SNAPSHOT",
               "*-B-> DONE    BGND", "*Code Window 2 :", std::string(79, '*')});
    EXPECT_TRUE(missing.empty()) << "missing in log: " << missing << "\n" << text;
}

TEST(BrevikCodeWindow, CompiledCProgramAndAMissingSourceFile) {
    const fs::path fixtures = source_dir() / "debuginfo" / "readers" / "tests" / "fixtures";
    for (const bool with_source : {true, false}) {
        SCOPED_TRACE(with_source ? "with its source" : "without its source");
        Debugger d;
        fs::copy_file(fixtures / "s08_static.elf", d.dir() / "prog.elf");
        if (with_source) fs::copy_file(fixtures / "s08_prog.c", d.dir() / "s08_prog.c");
        d.code().menu(ui::CodeMenuItem::show_source);
        d.type("HLOAD " + (d.dir() / "prog.elf").string());
        d.type("PC main");
        ui::CodeWindowModel& w = d.code();
        if (!with_source) {
            // Nothing to show: disassembly, captioned by the mode.
            EXPECT_FALSE(w.source_shown());
            EXPECT_EQ(d.code_view().windowTitle().toStdString(), "Code Window 1 : Source");
            EXPECT_EQ(w.get_discode_Listbox_string(0).substr(0, 4), "--->");
            continue;
        }
        ASSERT_TRUE(w.source_shown());
        EXPECT_EQ(d.code_view().windowTitle().toStdString(), "Code Window 1 : Source (s08_prog.c)");
        const auto lines = ui::split_source_lines(read_file(d.dir() / "s08_prog.c"));
        ASSERT_GT(w.pc_line(), 0);
        const std::int64_t row = w.pc_line() - 1;
        EXPECT_EQ(marker(w, row), "---> ");
        // The PC's line is main's: its text is in the row, from the file.
        const std::string shown = w.get_discode_Listbox_string(row).substr(5);
        EXPECT_EQ(shown.substr(0, std::min<std::size_t>(lines[static_cast<std::size_t>(row)].size(), shown.size())),
                  lines[static_cast<std::size_t>(row)].substr(0, shown.size()));
        bool near_main = false;
        for (int back = 0; back < 3 && row - back >= 0; ++back)
            near_main = near_main || lines[static_cast<std::size_t>(row - back)].find("main") != std::string::npos;
        EXPECT_TRUE(near_main) << lines[static_cast<std::size_t>(row)];
        // A step moves the marker down the function.
        d.type("HSTEP");
        EXPECT_GT(w.pc_line(), row + 1);
        EXPECT_EQ(marker(w, w.pc_line() - 1).substr(0, 4), "--->");
    }
}

TEST(BrevikCodeWindow, ScreenshotOfTheWindowsAfterAFewSteps) {
    Debugger d;
    const fs::path examples = source_dir() / "examples" / "hcs08";
    for (const char* name : {"demo.asm", "demo.map", "demo.s19"}) fs::copy_file(examples / name, d.dir() / name);
    d.type("HLOAD " + (d.dir() / "demo").string());
    d.type("PC START");
    d.code().menu(ui::CodeMenuItem::show_source);
    for (int i = 0; i < 4; ++i) d.type("STEP");
    d.type("REG");
    QApplication::processEvents();

    QWidget* main = d.shell().main_window();
    QWidget* code = &d.code_view();
    QWidget* cpu = d.windows().cpu_window();
    QWidget* status = d.shell().status_window();
    const QPixmap top = main->grab(), left = code->grab(), right = cpu->grab(), bottom = status->grab();
    const int width = std::max({top.width(), left.width() + right.width(), bottom.width()});
    const int middle = std::max(left.height(), right.height());
    QImage image(width, top.height() + middle + bottom.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, top);
    painter.drawPixmap(0, top.height(), left);
    painter.drawPixmap(left.width(), top.height(), right);
    painter.drawPixmap(0, top.height() + middle, bottom);
    painter.end();
    const fs::path shot = SCREENSHOT_FILE;
    ASSERT_TRUE(test::save_screenshot(image, shot)) << shot;

    // The code window's rows were drawn: the PC row's navy background is in the picture.
    const QImage rows = code->grab().toImage();
    int navy = 0;
    for (int y = 0; y < rows.height(); ++y)
        for (int x = 60; x < rows.width(); x += 7)
            if (rows.pixelColor(x, y) == QColor(0, 0, 128)) ++navy;
    EXPECT_GT(navy, 10);
    EXPECT_EQ(d.windows().cpu_window()->value_label(hcs08::CpuField::pc)->text().toStdString(), "0109");
}

// On a display the windows refresh a few times a second while steps keep coming (the clock
// here never moves: every refresh after the start's first is held as within one round).
// Once the steps end, with nothing typed, every window shows the target as it is then: the
// code window's PC row, the CPU window's registers and the memory window's bytes, including
// a byte that changed in the target after the last step; a hidden code window or a minimized
// CPU window follows when it is shown or restored.
TEST(BrevikCodeWindow, WindowsShowTheTargetOnceStepsEnd) {
    Debugger d(true, false, {}, [](const fs::path&, ui::ShellOptions& o) {
        o.refresh_clock = [] { return std::int64_t{0}; };
    });
    ui::MemoryWindow* memory = d.windows().memory_window(1);
    ASSERT_TRUE(memory->isVisible());
    ASSERT_TRUE(d.windows().cpu_window()->isVisible());
    ASSERT_FALSE(d.windows().code_window(2)->isVisible());
    d.type("MD 80");
    d.type("PC 0100");
    constexpr int kSteps = 25;
    for (int i = 0; i < kSteps; ++i) d.type("STEP");
    const auto& regs = d.simulator().target().cpu().regs();
    d.simulator().target().bus().poke(0x80, 0x5A);
    auto pc_label = [&] { return d.windows().cpu_window()->value_label(hcs08::CpuField::pc)->text().toStdString(); };
    char pc[8];
    std::snprintf(pc, sizeof pc, "%04X", static_cast<unsigned>(regs.pc));
    ASSERT_TRUE(d.shell().refreshes_held());
    ASSERT_NE(pc_label(), pc) << "the steps' refreshes were not held: this test shows nothing";

    // Only events, no command: the held refreshes run when the round is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.shell().refreshes_held(); }, 20000));
    EXPECT_EQ(pc_label(), pc);
    char a[4];
    std::snprintf(a, sizeof a, "%02X", static_cast<unsigned>(regs.a));
    EXPECT_EQ(d.windows().cpu_window()->value_label(hcs08::CpuField::acca)->text().toStdString(), a);
    EXPECT_EQ(memory->model().row_text(0).substr(0, 9), " 0080  5A");
    // The PC's row, marked, among the rows a code window shows.
    auto marks_pc = [&](ui::CodeWindowModel& w) {
        for (std::int64_t r = w.top_row(); r < w.top_row() + w.visible_rows(); ++r)
            if (w.code_window_line_address(r) == regs.pc) return marker(w, r) == "---> ";
        return false;
    };
    EXPECT_TRUE(marks_pc(d.code())) << "code window 1 does not show the PC " << pc;

    // The hidden second code window did nothing meanwhile; shown, it shows the PC too.
    ui::CodeWindowModel& second = d.windows().code_windows().window(2);
    EXPECT_FALSE(marks_pc(second));
    d.windows().code_window(2)->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return marks_pc(second); }, 20000)) << "code window 2, PC " << pc;

    // A minimized CPU window does nothing either; restored, it shows the registers.
    QWidget* cpu = d.windows().cpu_window();
    cpu->setWindowState(Qt::WindowMinimized);
    d.type("STEP");
    std::snprintf(pc, sizeof pc, "%04X", static_cast<unsigned>(regs.pc));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.shell().refreshes_held(); }, 20000));
    EXPECT_NE(pc_label(), pc);
    cpu->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pc_label() == pc; }, 20000)) << pc_label() << " for " << pc;
}

}  // namespace
}  // namespace varnok::app
