// The real programs, started offscreen against the simulated DEMO board: each opens the
// board at once, draws what arrives, and ends once a counted number of lines came in
// (VARNOK_GRAPHER_AUTORUN_LINES), however fast the machine is.
#include <gtest/gtest.h>

#include <QImage>

#include "testing/offscreen_program.h"

namespace varnok::grapher {
namespace {

using Outcome = test::ProgramOutcome;

Outcome run(const char* program, std::vector<std::pair<std::string, std::string>> env) {
    test::TempDir dir;
    return test::run_offscreen(dir, {program}, std::move(env));
}

// The number after `word` in the program's summary line.
long summary(const std::string& out, const std::string& word) {
    const auto at = out.find(word + " ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + word.size() + 1));
}

TEST(GrapherPrograms, ZindelDrawsTheDemoBoardAndLeavesAScreenshot) {
    // Made in a folder of the test's own and read there; the build folder gets a whole copy.
    test::TempDir dir;
    const std::string shot = (dir / "screenshot.png").string();
    const Outcome r = run(ZINDEL_PROGRAM, {{"VARNOK_SIMULATOR", "demoboard"}, {"VARNOK_GRAPHER_AUTORUN_LINES", "150"},
                                       {"VARNOK_SCREENSHOT", shot}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Zindel: status \"Open.\""), std::string::npos) << r.out;
    EXPECT_GE(summary(r.out, "lines"), 150) << r.out;
    EXPECT_GT(summary(r.out, "data lines"), 100) << r.out;
    // The scope was drawn while the lines came in (a frame at the most every 16 ms of them).
    EXPECT_GT(summary(r.out, "frames"), 0) << r.out;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot), "PNG"));
    EXPECT_GT(image.width(), 600);
    EXPECT_TRUE(test::publish_file(shot, ZINDEL_SCREENSHOT));
}

TEST(GrapherPrograms, TilmoraDrawsTheAccelerometerDemonstration) {
    const Outcome r = run(TILMORA_PROGRAM, {{"VARNOK_SIMULATOR", "demoboard-accel"}, {"VARNOK_GRAPHER_AUTORUN_LINES", "80"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_GT(summary(r.out, "data lines"), 50) << r.out;
    // The same board's bar lines mean nothing to the accelerometer build.
    const Outcome bars = run(TILMORA_PROGRAM, {{"VARNOK_SIMULATOR", BARS_BOARD}, {"VARNOK_GRAPHER_AUTORUN_LINES", "30"}});
    ASSERT_EQ(bars.code, 0) << bars.out << bars.err;
    EXPECT_EQ(summary(bars.out, "data lines"), 0) << bars.out;
    EXPECT_GT(summary(bars.out, "lines"), 20) << bars.out;
}

TEST(GrapherPrograms, OtherSimulatorsShowNoBoardAndUnknownOnesAreRefused) {
    // Waiting for lines from a port that did not open would never end: the program ends at once.
    const Outcome none = run(ZINDEL_PROGRAM, {{"VARNOK_SIMULATOR", "hcs08"}, {"VARNOK_GRAPHER_AUTORUN_LINES", "1"}});
    EXPECT_EQ(none.code, 1) << none.out << none.err;
    EXPECT_NE(none.out.find("Failed to Open. Plug DEMO board into PC via USB cable."), std::string::npos) << none.out;

    const Outcome bad = run(ZINDEL_PROGRAM, {{"VARNOK_SIMULATOR", "fireworks"}});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("demoboard, demoboard-accel, demoboard-old"), std::string::npos) << bad.err;
}

// A board that asks for a firmware update puts up a message; with nobody at the window the
// run must not wait for its OK but say it on standard error and end.
TEST(GrapherPrograms, AnUnattendedRunSaysTheBoardsMessagesInsteadOfWaiting) {
    const Outcome r = run(ZINDEL_PROGRAM, {{"VARNOK_SIMULATOR", "demoboard-old"}, {"VARNOK_GRAPHER_AUTORUN_MS", "200"}});
    EXPECT_NE(r.out.find("Zindel: status \""), std::string::npos) << "did not end\n" << r.out << r.err;
    EXPECT_NE(r.err.find("Zindel: The firmware of the DEMO board needs to be updated."), std::string::npos) << r.err;
}

TEST(GrapherPrograms, AnArgumentIsRefused) {
    for (const char* program : {ZINDEL_PROGRAM, TILMORA_PROGRAM}) {
        test::TempDir dir;
        const Outcome r = test::run_offscreen(dir, {program, "extra"}, {{"VARNOK_SIMULATOR", "demoboard"},
                                                                        {"VARNOK_GRAPHER_AUTORUN_MS", "100"}});
        EXPECT_EQ(r.code, 1) << program << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find("takes no arguments (\"extra\""), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("status"), std::string::npos) << "started anyway: " << r.out;
    }
}

TEST(GrapherPrograms, WithoutADisplayTheProgramSaysSo) {
    const Outcome r = run(ZINDEL_PROGRAM, {{"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace varnok::grapher
