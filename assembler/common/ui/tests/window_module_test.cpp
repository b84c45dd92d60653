// The window module the programs load at run time: found where the programs look, and its
// entry runs a program's run in the progress window.
#include <gtest/gtest.h>

#include <filesystem>

#include "assembler/common/program.h"
#include "platform/dynamic_library.h"

namespace varnok::assembler {
namespace {

TEST(WindowModule, LoadsAndRunsTheProgram) {
    DynamicLibrary module;
    for (const std::string& file : window_module_candidates()) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec) && module.open(file)) break;
    }
    ASSERT_TRUE(module.is_open()) << "no window module where the programs look";
    const auto entry = module.function<WindowEntry>(kWindowEntry);
    ASSERT_NE(entry, nullptr) << module.last_error();

    ProgramSpec spec;
    spec.application_name = "test";
    bool ran_in_window = false;
    spec.run = [&](std::span<const std::string> args, ProgressView& view) {
        view.show_status("Successful assembly", false);
        ran_in_window = dynamic_cast<ConsoleView*>(&view) == nullptr && args.size() == 2;
        RunResult r;
        r.outcome = RunResult::Outcome::failed;
        r.exit_code = 7;
        r.end_at_once = true;
        return r;
    };
    char name[] = "test";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const std::vector<std::string> args = {"T.ASM", "^"};
    EXPECT_EQ(entry(&argc, argv, &spec, &args), 7);
    EXPECT_TRUE(ran_in_window);
}

}  // namespace
}  // namespace varnok::assembler
