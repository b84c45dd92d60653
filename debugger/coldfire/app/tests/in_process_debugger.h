#pragma once
// BrevikCFW as main() builds it, in the test's own process: the shell, either build's target
// layer (V1, or V2/V3/V4 as "V234" chooses) and the simulated part, offscreen, with the
// folders under `dir`.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "program_support.h"
#include "session/coldfire/command_table.h"
#include "session/coldfire/v234_command_table.h"
#include "windows/ui/debugger_shell.h"
#include "sim/coldfire/simulator.h"
#include "target_setup.h"
#include "testing/ui/test_application.h"
#include "v234_target_setup.h"

namespace varnok::cfapp {

namespace fs = std::filesystem;

inline QApplication& application() { return test::test_application("brevikcfw_in_process_test"); }

// One build of BrevikCFW on its simulated part. The connection dialog is always the Qt one;
// `windowed`: the shell too is as started on a display (its windows and dialogs are real).
// `simulator`: the part's settings (empty: the build's bare part). `editor`: the editor program
// the Editor button starts (empty: the one beside the program). `arguments`: the command line.
class Debugger {
public:
    Debugger(bool v234, const std::filesystem::path& dir, bool windowed = false, const std::string& simulator = {},
             const std::filesystem::path& editor = {}, std::vector<std::string> arguments = {}) {
        application();
        ::setenv("VARNOK_SIMULATOR", !simulator.empty() ? simulator.c_str() : v234 ? "cfv234" : "cfv1", 1);
        std::string error;
        simulator_ = sim::coldfire::ColdFireSimulator::from_environment(system_clock(), &error);
        EXPECT_TRUE(error.empty()) << error;
        if (simulator_) simulator_->install();
        ui::ShellOptions o;
        o.identity = v234 ? app::cfv234_program_identity() : program_identity();
        o.target_commands = v234 ? &coldfire::cfv234_command_table() : &coldfire::cfv1_command_table();
        o.headless = !windowed;
        o.single_instance = false;
        o.arguments = std::move(arguments);
        o.program_path = "/test/BrevikCFW";
        o.messages_folder = dir / "run";
        o.config_dir = dir / "cfg";
        o.data_dir = e2e::source_dir() / "data";
        o.out = &out_;
        o.err = &err_;
        o.editor_program = editor;
        shell_ = std::make_unique<ui::DebuggerShell>(o, system_clock(), [this, o, v234](ui::ShellServices& services)
                                                                             -> std::unique_ptr<ui::TargetLayer> {
            debug_info_ = make_debug_info(services, o.headless, o.config_dir, o.data_dir);
            if (v234) return app::make_cfv234_target(services, *debug_info_, {.headless = false});
            TargetSetupOptions t;
            t.headless = false;  // the Qt dialog, offscreen
            return make_cfv1_target(services, *debug_info_, t);
        });
        started_ = shell_->start() == ui::DebuggerShell::StartResult::running;
    }
    ~Debugger() {
        shell_.reset();
        debug_info_.reset();
        if (simulator_) {
            std::string error;
            simulator_->finish(error);
        }
    }
    bool started() const { return started_; }
    std::string output() const { return out_.str() + err_.str(); }
    ui::TargetLayer& target() { return shell_->target(); }
    ui::DebuggerShell& shell() { return *shell_; }
    ui::ProgramDebugInfo& debug_info() { return *debug_info_; }
    sim::coldfire::ColdFireSimulator& simulator() { return *simulator_; }

private:
    std::ostringstream out_, err_;
    std::unique_ptr<sim::coldfire::ColdFireSimulator> simulator_;
    std::unique_ptr<ui::ProgramDebugInfo> debug_info_;
    std::unique_ptr<ui::DebuggerShell> shell_;
    bool started_ = false;
};

}  // namespace varnok::cfapp
