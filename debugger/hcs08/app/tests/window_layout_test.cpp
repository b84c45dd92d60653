// Every window and dialog of BrevikHCS08, opened the way a person opens it in a windowed
// session (in this process, against the simulated board), is checked at the size the program
// gives it: no text cut, nothing past an edge, no sideways scrolling, no window larger than
// 1024x768. A window the program made that no row of the table opened fails the test too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "connection_dialog_rows.h"
#include "debugger_window_rows.h"
#include "in_process_debugger.h"
#include "platform/ini_file.h"
#include "platform/udp_socket.h"
#include "probe/interface/firmware_image.h"
#include "session/remote/ui/udp_form.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/variables_window.h"

namespace varnok::app {
namespace {

namespace fs = std::filesystem;
using test::layout::WindowRow;

fs::path fixtures() { return source_dir() / "debugger" / "hcs08" / "app" / "tests" / "fixtures"; }

// A windowed session stopped in a C program (variables, stack frames and source to show).
struct Session {
    Session() {
        fs::copy_file(fixtures() / "vars_prog.elf", d.dir() / "vars.elf");
        fs::copy_file(fixtures() / "vars_prog.c", d.dir() / "vars_prog.c");
        for (const std::string& line : {"HLOAD " + (d.dir() / "vars.elf").string(), std::string("BR compute"),
                                        std::string("PC main"), std::string("GO"), std::string("VAR v_input"),
                                        std::string("STEP")})
            d.type(line);
    }
    // The variables window shown with its first row chosen, as a click on it does.
    ui::VariablesWindow& variables() {
        ui::VariablesWindow* w = d.windows().variables_window();
        w->show();
        QTest::mouseClick(w->list()->viewport(), Qt::LeftButton, {}, QPoint(20, w->list()->row_height() / 2));
        return *w;
    }
    Debugger d{true};
};

// SYNCH on a free port shows the form; a request from a client fills its log.
void remote_control_with_a_request(Session& s) {
    auto client = posix_udp_provider().bind(0, "127.0.0.1");
    auto probe = posix_udp_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(client && probe);
    const std::uint16_t port = probe.device->local_port();
    probe.device.reset();
    s.d.type("SYNCH " + std::to_string(port) + " SHOW");
    const std::uint16_t me = client.device->local_port();
    const std::vector<std::uint8_t> request = {0,    1,   static_cast<std::uint8_t>(me), static_cast<std::uint8_t>(me >> 8),
                                               0x10, 0x02, 'M', 'R', 'E', 'G', 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(client.device->send_to({"127.0.0.1", port}, request));
    auto* form = qobject_cast<ui::UdpRemoteForm*>(test::layout::shown_window("varnok::ui::UdpRemoteForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->remote().log().size() >= 2; }, 60000));
}

std::vector<WindowRow<Session>> session_rows() {
    std::vector<WindowRow<Session>> r =
        debugger::shell_window_rows<Session>("brevikhcs08", [](Session& s) -> ui::DebuggerShell& { return s.d.shell(); });
    const std::vector<WindowRow<Session>> own = {
        {"brevikhcs08_code1", "varnok::ui::CodeWindow", false, [](Session& s) { s.d.windows().code_window(1)->show(); }},
        {"brevikhcs08_code2", "varnok::ui::CodeWindow", false, [](Session& s) { s.d.windows().code_window(2)->show(); }},
        {"brevikhcs08_cpu", "varnok::hcs08::CpuWindow", false, [](Session& s) { s.d.windows().cpu_window()->show(); }},
        {"brevikhcs08_ccr_editor", "varnok::hcs08::CcrEditorDialog", true,
         [](Session& s) {
             hcs08::CpuWindow* cpu = s.d.windows().cpu_window();
             cpu->show();
             QTest::mouseClick(cpu->value_label(hcs08::CpuField::ccr), Qt::LeftButton);
             cpu->hide();
         }},
        {"brevikhcs08_memory1", "varnok::ui::MemoryWindow", false, [](Session& s) { s.d.windows().memory_window(1)->show(); }},
        {"brevikhcs08_memory2", "varnok::ui::MemoryWindow", false, [](Session& s) { s.d.windows().memory_window(2)->show(); }},
        {"brevikhcs08_memory_hint", "varnok::ui::HintPopup", false,
         [](Session& s) {
             ui::MemoryWindow* view = s.d.windows().memory_window(1);
             const std::string text = view->model().hint_text(8 * view->model().metrics().char_width, 2, view->label_of);
             ui::HintPopup& popup = s.d.windows().hint_popup();
             popup.show_popup(popup.hint().place({200, 200}, text), text);
         }},
        {"brevikhcs08_modify_memory", "varnok::ui::ModifyMemoryDialog", true, [](Session& s) { s.d.type("MM 80"); }},
        {"brevikhcs08_register_pick", "varnok::ui::PickListDialog", true, [](Session& s) { s.d.type("R"); }},
        {.name = "brevikhcs08_register_window",
         .window_class = "varnok::ui::RegisterWindowDialog",
         .modal = true,
         .open = [](Session& s) { s.d.type("R"); },
         .answer = debugger::choose_first_pick},
        {"brevikhcs08_stack", "varnok::ui::StackListWindow", false, [](Session& s) { s.d.windows().stack_window()->show(); }},
        {"brevikhcs08_stack_view", "varnok::hcs08::StackViewDialog", true, [](Session& s) { s.d.type("STACK"); }},
        {"brevikhcs08_variables", "varnok::ui::VariablesWindow", false, [](Session& s) { s.variables(); }},
        {"brevikhcs08_add_variable", "varnok::ui::AddVariableDialog", true,
         [](Session& s) {
             s.variables();
             s.d.type("VAR");
         }},
        {"brevikhcs08_modify_variable", "varnok::ui::ModifyVariableDialog", true,
         [](Session& s) { s.variables().choose_menu("&Modify Variable"); }},
        {"brevikhcs08_examine_variable", "varnok::ui::ExamineDialog", true,
         [](Session& s) { s.variables().choose_menu("&Examine Variable"); }},
        {"brevikhcs08_symbols", "varnok::ui::SymbolListForm", false, [](Session& s) { s.d.type("GUIMAP"); }},
        {"brevikhcs08_trace", "varnok::ui::TraceWindow", true, [](Session& s) { s.d.type("SHOWTRACE"); }},
        {"brevikhcs08_trigger_setup", "varnok::hcs08::BsaSetupDialog", true, [](Session& s) { s.d.type("TRIGGER"); }},
        {"brevikhcs08_asm", "varnok::ui::AsmWindow", true, [](Session& s) { s.d.type("ASM 80"); }},
        {"brevikhcs08_terminal", "varnok::ui::TerminalWindow", true,
         [](Session& s) {
             s.d.type("SERIAL 2 9600 N 8 1");
             s.d.type("SERIALON");
             s.d.type("GO");
             s.d.type("SERIALOFF");
         },
         {},
         [](QWidget* w) {
             for (QPushButton* b : w->findChildren<QPushButton*>())
                 if (b->text().contains("Stop")) b->click();
         }},
        {"brevikhcs08_udp_remote", "varnok::ui::UdpRemoteForm", false, remote_control_with_a_request},
        {"brevikhcs08_load_dialog", "varnok::hcs08::ui::LoadDialogForm", true, [](Session& s) { s.d.type("HLOADDIALOG"); }},
    };
    r.insert(r.end(), own.begin(), own.end());
    return r;
}

TEST(BrevikHcs08Windows, EveryWindowOfASessionShowsWhole) {
    Session s;
    std::set<std::string> checked = {"varnok::ui::FirmwareUpdateWindow"};  // the start's, below
    const std::vector<std::string> problems = test::layout::check_rows(s, session_rows(), checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
}

// The dialogs of the start: the connection dialog when the desktop asks for it (with the
// address dialogs and adapter notes it opens), the cable firmware update when a newer image
// lies beside the program, and the power-cycle prompt of a part that only a power cycle brings
// back.
TEST(BrevikHcs08Windows, TheDialogsOfTheStartShowWhole) {
    e2e::ProgramFolder folder;
    { Debugger seed(false, false, {}, {}, true, folder.path()); }
    const fs::path desktop = folder.path() / "cfg" / "BREVIKHCS08.dsk";
    IniFile ini = IniFile::load(desktop);
    ini.write_string("STARTUP", "SHOWDIALOG", "1");
    ASSERT_TRUE(ini.save());

    std::vector<std::string> problems = test::layout::check_modal(
        {.open = [&] { Debugger d(true, false, {}, {}, true, folder.path()); },
         .accept = [](QWidget* w) { return w->inherits("varnok::ConnectionDialog"); },
         .close = connect_button_click,
         .after = [](QWidget* w) { return connection_dialog_subwindows(w, "brevikhcs08"); }},
        "brevikhcs08_connection");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);

    // An image newer than the cable's firmware lies in the program's folder: the update asks.
    const fs::path image = folder.path() / "cfg" / "USBORVANEENS.999";
    std::ofstream(image) << write_firmware_image("USBORVANEENS", "9.99", 0x0F8000, std::vector<std::uint8_t>(64, 0x12));
    ini = IniFile::load(desktop);
    ini.write_string("STARTUP", "SHOWDIALOG", "0");
    ASSERT_TRUE(ini.save());
    problems = test::layout::check_modal({.open = [&] { Debugger d(true, false, {}, {}, true, folder.path()); },
                                          .accept = [](QWidget* w) { return w->inherits("varnok::ui::FirmwareUpdateWindow"); }},
                                         "brevikhcs08_firmware_update");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    fs::remove(image);

    // A wedged part: the person switches the board off and on, then presses Enter.
    sim::cable::Simulator* board = nullptr;
    ::setenv("VARNOK_SIM_FAULT", "needs_power_cycle", 1);
    problems = test::layout::check_modal(
        {.open = [&] { Debugger d(true, false, [&](sim::cable::Simulator& b) { board = &b; }, {}, true, folder.path()); },
         .accept = [](QWidget* w) { return w->inherits("varnok::PowerCycleDialog"); },
         .close =
             [&](QWidget* w) {
                 {
                     const auto held = board->lock();
                     board->target().power_off();
                     board->target().power_on();
                 }
                 QTest::keyClick(w, Qt::Key_Return);
             }},
        "brevikhcs08_power_cycle");
    ::unsetenv("VARNOK_SIM_FAULT");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
}

}  // namespace
}  // namespace varnok::app
