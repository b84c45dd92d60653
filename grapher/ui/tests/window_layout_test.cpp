// Zindel's and Tilmora's window checked whole at the size it opens with: as it starts, and with
// the DEMO board's lines in its terminal, scope and bars.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "grapher_rig.h"
#include "testing/ui/window_check.h"

namespace varnok::grapher {
namespace {

using namespace std::chrono_literals;
using test::Rig;

// One run of the suite. `name` becomes the test's suffix and the start of both check labels, so it
// must be unique and use only letters, digits and underscores, as gtest demands of parameter
// names.
struct Build {
    const char* name;
    GrapherVariant variant;
    sim::demoboard::DemoProgram program;
};

class GrapherWindows : public ::testing::TestWithParam<Build> {};

TEST_P(GrapherWindows, TheWindowShowsWholeClosedAndPlotting) {
    const Build& b = GetParam();
    Rig rig(sim::demoboard::DemoBoardConfig{.program = b.program}, b.variant);
    // Findings of the closed window are kept rather than asserted here, so that one failure
    // message lists them together with those of the plotting window.
    std::vector<std::string> problems = varnok::test::layout::check_window(*rig.window, std::string(b.name) + "_closed");
    rig.window->start_button().click();
    // Stops the test at once: with the port closed no line could match, and the wait below would
    // run its full minute.
    ASSERT_TRUE(rig.session().port_open()) << rig.session().status();
    // The second check needs a filled window, so it waits until at least 20 lines have matched.
    ASSERT_TRUE(test::run_until([&] { return rig.lines().lines_matched() >= 20; }, 60000ms));
    const std::vector<std::string> plotting =
        varnok::test::layout::check_window(*rig.window, std::string(b.name) + "_plotting");
    problems.insert(problems.end(), plotting.begin(), plotting.end());
    EXPECT_TRUE(problems.empty()) << varnok::test::layout::describe(problems);
    // The window class this test has covered; an empty answer from unchecked_windows is what
    // passes.
    std::set<std::string> checked = {"varnok::grapher::ui::GrapherWindow"};
    const std::vector<std::string> missing = varnok::test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << varnok::test::layout::describe(missing);
    rig.window->close_button().click();
}

INSTANTIATE_TEST_SUITE_P(Builds, GrapherWindows,
                         ::testing::Values(Build{"zindel", GrapherVariant::zindel, sim::demoboard::DemoProgram::counter},
                                           Build{"tilmora", GrapherVariant::tilmora,
                                                 sim::demoboard::DemoProgram::accelerometer}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnok::grapher
