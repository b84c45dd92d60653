#pragma once
// BrevikHCS08 as main() builds it, in the test's own process: the shell, the HCS08 target
// layer and the simulated cable and target, offscreen, with private folders; the windows are
// reached directly and commands are typed as on the command line.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "debug_info.h"
#include "program_support.h"
#include "target_setup.h"
#include "debugger/hcs08/ui/hcs08_windows.h"
#include "platform/clock.h"
#include "session/hcs08/command_table.h"
#include "windows/ui/debugger_shell.h"
#include "sim/cable/simulator.h"
#include "testing/ui/test_application.h"

namespace varnok::app {

using e2e::source_dir;

inline QApplication& application() { return test::test_application("brevikhcs08_in_process_test"); }

// BrevikHCS08 as main() builds it, on the simulated cable and target, with its own folders.
class Debugger {
public:
    // `windowed`: as started on a display (the real dialogs run modally, the keyboard of a
    // person at the windows), on the offscreen platform.
    // `own_program_dir`: the program's folder is a private one that can be written (the load
    // dialog writes its programming script there).
    // `on_board` sees the simulated board before the program starts on it.
    // `prepare` sees the config folder and the options before the program starts (a desktop
    // file put in place, command-line arguments).
    // `folder`: the folders of an earlier run (its config folder and desktop); empty: new ones.
    explicit Debugger(bool windowed = false, bool own_program_dir = false,
                      const std::function<void(sim::cable::Simulator&)>& on_board = {},
                      const std::function<void(const std::filesystem::path& cfg, ui::ShellOptions&)>& prepare = {},
                      bool start_now = true, const std::filesystem::path& folder = {})
        : dir_(folder.empty() ? temp_.path() : folder) {
        application();
        ::setenv("VARNOK_SIMULATOR", "hcs08", 1);
        ::setenv("VARNOK_CONFIG_DIR", (dir_ / "cfg").c_str(), 1);
        std::string error;
        simulator_ = sim::cable::Simulator::install_from_environment(system_clock(), &error);
        EXPECT_TRUE(error.empty()) << error;
        if (simulator_ && on_board) on_board(*simulator_);

        ui::ShellOptions o;
        o.identity = program_identity();
        o.target_commands = &hcs08::target_command_table();
        o.headless = !windowed;
        o.single_instance = false;
        o.program_path = "/test/BrevikHCS08";
        if (own_program_dir) {
            std::filesystem::create_directories(dir_ / "bin");
            o.program_path = (dir_ / "bin" / "BrevikHCS08").string();
        }
        o.messages_folder = dir_ / "run";
        o.config_dir = dir_ / "cfg";
        o.data_dir = source_dir() / "data";
        o.out = &out_;
        o.err = &err_;
        if (prepare) {
            std::filesystem::create_directories(o.config_dir);
            prepare(o.config_dir, o);
        }
        shell_ = std::make_unique<ui::DebuggerShell>(o, system_clock(), [this, o](ui::ShellServices& services) {
            debug_info_ =
                std::make_unique<DebugInfo>(services.loop, services.breakpoints, o.headless, o.config_dir, o.data_dir);
            TargetSetupOptions t;
            t.headless = o.headless;
            t.err = &err_;
            t.board = simulator_.get();
            return make_hcs08_target(services, *debug_info_, t);
        });
        windows_ = hcs08_windows(shell_->target());
        // Otherwise the test runs the program's run(): start and message loop.
        if (start_now) EXPECT_EQ(shell_->start(), ui::DebuggerShell::StartResult::running) << out_.str() << err_.str();
    }
    ~Debugger() {
        shell_.reset();
        debug_info_.reset();
        if (simulator_) {
            std::string error;
            simulator_->finish(error);
        }
    }

    void type(const std::string& line) { shell_->loop().type_line(line); }
    const std::filesystem::path& dir() const { return dir_; }
    hcs08::Hcs08Windows& windows() { return *windows_; }
    std::string err() const { return err_.str(); }
    ui::CodeWindow& code_view() { return *windows_->code_window(1); }
    ui::CodeWindowModel& code() { return windows_->code_windows().window(1); }
    ui::DebuggerShell& shell() { return *shell_; }
    DebugInfo& debug_info() { return *debug_info_; }
    sim::cable::Simulator& simulator() { return *simulator_; }

    // Chooses an item of the code window's pop-up menu, as a right click and a click do.
    void choose_menu_item(const QString& caption) {
        bool found = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
                for (QAction* a : m->actions()) {
                    if (a->menu())
                        if (QAction* inner = find(a->menu())) return inner;
                    if (a->text() == caption) return a;
                }
                return nullptr;
            };
            QAction* action = find(menu);
            menu->close();
            if (action && action->isEnabled()) {
                found = true;
                action->trigger();
            }
        });
        QWidget* rows = code_view().list()->viewport();
        const QPoint at(100, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, rows->mapToGlobal(at));
        QApplication::sendEvent(rows, &event);
        EXPECT_TRUE(found) << caption.toStdString();
    }
    // The y of a row in the code window's list.
    int row_y(std::int64_t row) {
        const int h = code_view().list()->row_height();
        return static_cast<int>(row - code().top_row()) * h + h / 2;
    }

private:
    e2e::ProgramFolder temp_;
    const std::filesystem::path dir_;
    std::ostringstream out_, err_;
    std::unique_ptr<sim::cable::Simulator> simulator_;
    std::unique_ptr<DebugInfo> debug_info_;
    std::unique_ptr<ui::DebuggerShell> shell_;
    hcs08::Hcs08Windows* windows_ = nullptr;
};

}  // namespace varnok::app
