// Quorvelw's runs in the progress window: the result shown, OK and Esc close.
#include <unistd.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "assembler/hcs08/assembler.h"
#include "assembler/common/ui/quorvel_window.h"

namespace varnok::asm08 {
namespace {

using assembler::QuorvelWindow;

// Runs the assembler on tiny source files with a real window as its view, then compares the
// returned outcome with the label texts and closes the window by key or button. Each test first
// checks that the application object made in main exists, since no widget can be built without
// one, and works in its own folder, which it removes at the end.
void app() { ASSERT_NE(QApplication::instance(), nullptr); }

TEST(QuorvelWindow, SuccessfulRunShowsResultAndOkCloses) {
    app();
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    const auto dir = std::filesystem::temp_directory_path() / ("asm08-ui-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // run_assembly opens the file.
    std::ofstream(dir / "OK.ASM") << " NOP\n NOP\n";
    QuorvelWindow w;
    const std::vector<std::string> args = {(dir / "OK.ASM").string()};
    const RunResult r = run_assembly(args, w);
    EXPECT_EQ(r.outcome, RunResult::Outcome::success);
    EXPECT_EQ(w.text_of("Label2"), "Successful assembly");
    // The comparison covers the blanks after the digit too.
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
    const auto dir = std::filesystem::temp_directory_path() / ("asm08-ui-io-test-" + std::to_string(::getpid()));
    // A run that stopped early may have left BAD.ASM behind, and create_symlink throws when the
    // name is taken.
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

}  // namespace
}  // namespace varnok::asm08

// The application object must outlive every widget and die before the program exits.
int main(int argc, char** argv) {
    // QApplication takes the options it knows out of argc and argv, so GoogleTest parses what
    // remains.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
