// The progress window's wiring: labels follow the run, Cancel aborts, OK and Esc close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "assembler/hcs08/assembler.h"
#include "assembler/hcs08/ui/quorvel_window.h"

namespace varnok::asm08 {
namespace {

// Checks the window in two ways: as the view of complete assembler runs, where labels must agree
// with the returned outcome, and by hand without a run, where show, clicks and enable_ok_button
// stand in for the run's progress. The path shortening is checked as a plain function on strings.
void app() { ASSERT_NE(QApplication::instance(), nullptr); }

TEST(QuorvelWindow, SuccessfulRunShowsResultAndOkCloses) {
    app();
    const auto dir = std::filesystem::temp_directory_path() / "asm08-ui-test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "OK.ASM") << " NOP\n NOP\n";
    QuorvelWindow w;
    const std::vector<std::string> args = {(dir / "OK.ASM").string()};
    const RunResult r = run_assembly(args, w);
    EXPECT_EQ(r.outcome, RunResult::Outcome::success);
    EXPECT_EQ(w.text_of("Label2"), "Successful assembly");
    EXPECT_EQ(w.text_of("Label4"), "2       ");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.x(), 216);
    EXPECT_EQ(w.button()->text(), "OK");
    EXPECT_EQ(w.windowTitle(), "QuorvelHCS08_Pro v1.00 (www.varnok.com)");
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    std::filesystem::remove_all(dir);
}

TEST(QuorvelWindow, UnreadableSourceShowsIoError) {
    app();
    const auto dir = std::filesystem::temp_directory_path() / "asm08-ui-io-test";
    // Clears what an interrupted earlier run left under this fixed name; an existing BAD.ASM would
    // make create_symlink throw.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Opens, but reading its start fails.
    std::filesystem::create_symlink("/proc/self/mem", dir / "BAD.ASM");
    QuorvelWindow w;
    const std::vector<std::string> args = {(dir / "BAD.ASM").string(), "Q"};
    const RunResult r = run_assembly(args, w);
    EXPECT_EQ(r.outcome, RunResult::Outcome::io_error);
    EXPECT_EQ(w.text_of("Label2"), "I/O Error");
    EXPECT_EQ(w.text_of("Label7"), "Problem accessing files.");
    EXPECT_TRUE(w.isVisible());  // under Q too
    EXPECT_EQ(w.button()->text(), "OK");
    w.button()->click();
    EXPECT_FALSE(w.isVisible());
    std::filesystem::remove_all(dir);
}

// No assembly is started: a window just shown already counts as running, and it stays so until
// enable_ok_button is called.
TEST(QuorvelWindow, CancelDuringRunAbortsAndEscWaits) {
    app();
    QuorvelWindow w;
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);  // nothing happens while the run goes on
    EXPECT_TRUE(w.isVisible());
    // During a run the click only records the request, which is read through abort_requested; the
    // window has to stay open.
    w.button()->click();
    EXPECT_TRUE(w.abort_requested());
    EXPECT_TRUE(w.isVisible());
    // From here the same button closes the window instead of asking for an abort.
    w.enable_ok_button();
    w.button()->click();
    EXPECT_FALSE(w.isVisible());
}

TEST(QuorvelWindow, ShortenedPaths) {
    // These 17 characters are short enough to come back unchanged.
    EXPECT_EQ(shorten_path("C:\\SHORT\\FILE.ASM"), "C:\\SHORT\\FILE.ASM");
    const std::string longpath = "C:\\VERYLONGDIRECTORYNAME\\ANOTHERLONGDIRECTORY\\SUB\\PROGRAM1.ASM";
    const std::string shown = shorten_path(longpath);
    EXPECT_EQ(shown, "...\\SUB\\PROGRAM1.ASM");
    // The limit is three dots plus a tail of at most 22 characters. Here the tail
    // "\SUB\PROGRAM1.ASM" has 17, giving 20 in all; keeping "\ANOTHERLONGDIRECTORY" as well would
    // make the tail 38.
    EXPECT_LE(shown.size(), 3u + 22u);
    // With no backslash to cut at, only the last character is left behind the dots.
    EXPECT_EQ(shorten_path(std::string(30, 'A')), "...A");
}

}  // namespace
}  // namespace varnok::asm08

// The application object must outlive every widget and die before the program exits.
int main(int argc, char** argv) {
    // Built before GoogleTest reads the arguments, so the options Qt recognizes are already
    // removed from argv.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
