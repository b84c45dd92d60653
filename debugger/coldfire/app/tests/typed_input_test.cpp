// A person at BrevikCFW's windows, offscreen, in this process against the simulated part, in
// both builds (V1, and V2 as "V234" chooses): the variables window hidden from the Windows
// menu while the program runs to its next stop, while a register changes, while MM writes
// memory or while NOMAP clears the symbols, shows the values of now when it is shown again,
// not those of the time it was hidden. MM with an address only opens the modify-memory form,
// and what is typed into it is written to the part.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/coldfire/ui/coldfire_windows.h"
#include "in_process_debugger.h"
#include "windows/code_window_model.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/status_window.h"
#include "windows/ui/variables_window.h"
#include "windows/ui/windows.h"

namespace varnok::cfapp {
namespace {

namespace fs = std::filesystem;

// One build on its part with a gcc example: where to stop in its loop, the global the loop
// counts, and a local whose place a register command moves.
struct Build {
    const char* name;
    bool v234;
    fs::path simulator;  // the part's settings
    fs::path elf;
    std::vector<std::string> start;  // commands that load the example and reach its start
    const char* stop_at;             // reached once per pass of the loop
    const char* local;               // a local of `stop_at`
    const char* register_command;    // moves `local`
    const char* local_after;         // its row after the command
    const char* counter_address;     // hex
};

// The row of a watched expression in the variables window's model.
std::string row(coldfire::ColdFireWindows& windows, const std::string& expression) {
    const auto& model = windows.variables();
    for (int i = 0; i < model.variable_count(); ++i) {
        const auto& e = model.entries()[static_cast<std::size_t>(i)];
        if (e.variable.expression == expression) return e.text;
    }
    return "(not watched)";
}

TEST(BrevikCfwTypedInput, AHiddenVariablesWindowShowsTheValuesOfNowWhenShownAgain) {
    const fs::path v1 = e2e::source_dir() / "examples" / "coldfire";
    const fs::path v234 = e2e::source_dir() / "examples" / "coldfire_v234";
    e2e::ProgramFolder ini_dir;
    const fs::path v2_ini = ini_dir.path() / "v2.ini";
    std::ofstream(v2_ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=cfv2\n";
    const Build builds[] = {
        // V1: the example in flash; n of spin() lives in D0.
        {"V1", false, v1 / "demo_sim.ini", v1 / "demo.elf", {"RESET", "HLOAD " + (v1 / "demo.elf").string()},
         "spin", "n", "D0 1234", "n : Register D0 : $00001234", "80002A"},
        // V2: the example downloaded into RAM; value of scale() lies above A7, which the
        // command moves onto g_table's first two words.
        {"V234", true, v2_ini, v234 / "demo_5208.elf", {"HLOAD " + (v234 / "demo_5208.elf").string()},
         "scale", "value", "A7 401000A8", "value : $11112222", "401000DC"},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        e2e::ProgramFolder dir;
        Debugger d(b.v234, dir.path(), true, b.simulator.string());
        ASSERT_TRUE(d.started()) << d.output();
        coldfire::ColdFireWindows* windows = coldfire_windows(d.target());
        ASSERT_NE(windows, nullptr);
        QLineEdit* box = d.shell().status_window()->command_box();
        auto type = [box](const std::string& line) {
            QTest::keyClicks(box, QString::fromStdString(line));
            QTest::keyClick(box, Qt::Key_Return);
        };
        ui::VariablesWindow* view = windows->data_views().variables_window();
        QAction* toggle = d.shell().main_window()->menu_action(44);
        ASSERT_NE(toggle, nullptr);
        ASSERT_TRUE(toggle->text().contains("Variables")) << toggle->text().toStdString();

        for (const std::string& line : b.start) type(line);
        type(std::string("BR ") + b.stop_at);
        type("GO");  // the loop's first pass
        type("VAR counter");
        type(std::string("VAR ") + b.local);
        ASSERT_TRUE(view->isVisible());
        ASSERT_EQ(row(*windows, "counter"), "counter : $00000000") << d.output();

        // Hidden while the program runs one more pass.
        toggle->trigger();
        ASSERT_FALSE(view->isVisible());
        type("GO");
        toggle->trigger();
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(row(*windows, "counter"), "counter : $00000001");

        // Hidden while a register the local depends on changes.
        toggle->trigger();
        ASSERT_FALSE(view->isVisible());
        type(b.register_command);
        toggle->trigger();
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(row(*windows, b.local), b.local_after) << d.output();

        // Hidden while MM writes the global.
        toggle->trigger();
        ASSERT_FALSE(view->isVisible());
        type(std::string("MM.L ") + b.counter_address + " 1234ABCD");
        toggle->trigger();
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(row(*windows, "counter"), "counter : $1234ABCD") << d.output();

        // Hidden while NOMAP clears the symbols the rows name.
        toggle->trigger();
        ASSERT_FALSE(view->isVisible());
        type("NOMAP");
        toggle->trigger();
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(row(*windows, "counter"), "counter : [Unknown]") << d.output();
    }
}

// MM with an address only opens the modify form at that address in both builds: a value
// typed and Enter (the ">>" default) writes it and moves on, the next one likewise, Escape
// closes the form, and DUMP then shows both bytes in the part's RAM.
TEST(BrevikCfwTypedInput, MmWithAnAddressOnlyOpensTheModifyFormThatWritesTheTypedValues) {
    struct Case {
        const char* name;
        bool v234;
        const char* address;  // in the bare part's RAM
        const char* next;     // the byte after it
    };
    const Case cases[] = {{"V1", false, "800100", "800101"}, {"V234", true, "40100100", "40100101"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::ProgramFolder dir;
        Debugger d(c.v234, dir.path(), true);
        ASSERT_TRUE(d.started()) << d.output();
        QLineEdit* box = d.shell().status_window()->command_box();
        auto type = [box](const std::string& line) {
            QTest::keyClicks(box, QString::fromStdString(line));
            QTest::keyClick(box, Qt::Key_Return);
        };
        const std::string address = c.address;
        type("MM " + address + " 11 22");
        const std::size_t from = d.shell().status().lines().size();

        bool typed = false;
        std::string shown_address;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* form = qobject_cast<ui::ModifyMemoryDialog*>(QApplication::activeModalWidget());
            if (!form || typed) return;
            typed = true;
            answer.stop();
            shown_address = form->address_edit()->text().toStdString();
            for (const char* value : {"5A", "C3"}) {
                form->value_edit()->selectAll();
                QTest::keyClicks(form->value_edit(), value);
                QTest::keyClick(form->value_edit(), Qt::Key_Return);
            }
            QTest::keyClick(form, Qt::Key_Escape);
        });
        answer.start();
        type("MM " + address);
        ASSERT_TRUE(typed) << "no modify form opened\n" << d.output();
        EXPECT_NE(shown_address.find(address), std::string::npos) << shown_address;

        type("DUMP " + address + " " + c.next);
        std::string text;
        const auto& lines = d.shell().status().lines();
        for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
        EXPECT_EQ(text.find("Window not available"), std::string::npos) << text;
        EXPECT_NE(text.find("5A C3"), std::string::npos) << text;
    }
}

// A PC at an odd address (FFFFFFFF, as a part that was lost and found again reads it): the
// code window lists from the even address below it, where ColdFire instructions sit, in both
// builds, not every odd address after it as an illegal instruction.
TEST(BrevikCfwTypedInput, TheCodeWindowListsEvenAddressesFromAnOddPc) {
    for (const bool v234 : {false, true}) {
        SCOPED_TRACE(v234 ? "V234" : "V1");
        test::TempDir dir;
        Debugger d(v234, dir.path(), true);
        ASSERT_TRUE(d.started()) << d.output();
        d.shell().loop().type_line("PC FFFFFFFF");
        coldfire::ColdFireWindows* windows = coldfire_windows(d.target());
        ASSERT_NE(windows, nullptr);
        ui::CodeWindowModel& code = windows->code_windows().window(1);
        code.RefreshForced();
        std::vector<std::uint32_t> listed;
        for (std::int64_t row = 0; row < 4; ++row)
            if (const auto a = code.code_window_line_address(row)) listed.push_back(*a);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.front(), 0xFFFFFFFEu);
        for (std::uint32_t a : listed) EXPECT_EQ(a % 2, 0u) << std::hex << a;
    }
}

}  // namespace
}  // namespace varnok::cfapp
