// Quorvel32w's runs in the shared progress window, and its description window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "assembler/coldfire/assembler.h"
#include "assembler/common/testing/scratch_dir.h"
#include "assembler/common/ui/quorvel_window.h"

namespace varnok::asmcf {
namespace {

using assembler::QuorvelWindow;
using assembler::testing::ScratchDir;

TEST(QuorvelWindow, RunsShowTheirOutcome) {
    // Qt aborts when a widget is built without an application object, so this stops the test
    // before the first window.
    ASSERT_NE(QApplication::instance(), nullptr);
    ScratchDir d("asmcf-ui-test");
    d.write("OK.ASM", " NOP\n NOP\n");
    {
        QuorvelWindow w;
        const std::vector<std::string> args = {"OK.ASM"};
        EXPECT_EQ(run_assembly(args, w).outcome, RunResult::Outcome::success);
        EXPECT_EQ(w.windowTitle(), "QUORVELCFZ");
        EXPECT_EQ(w.text_of("Label2"), "Successful assembly");
        // Two source lines plus one for the end of the main file give 3; the label text keeps its
        // trailing blanks, so they are part of the comparison.
        EXPECT_EQ(w.text_of("Label4"), "3       ");
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.x(), 216);
        EXPECT_EQ(w.button()->text(), "OK");
        // The run has already returned and left its window open; Escape alone must hide it.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
    // Quiet: an error in the source shows the window all the same.
    d.write("BAD.ASM", " NOP\n FROB\n");
    QuorvelWindow w;
    const std::vector<std::string> args = {"BAD.ASM", "Q"};
    const RunResult r = run_assembly(args, w);
    EXPECT_EQ(r.outcome, RunResult::Outcome::failed);
    EXPECT_FALSE(r.end_at_once);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.text_of("Label2"), "Error in Assembly");
    EXPECT_EQ(w.text_of("Label7"), "error 11 Unrecognized operation.");
}

TEST(DescribeWindow, OneLabelPerOption) {
    assembler::DescribeWindow w(description_texts());
    EXPECT_EQ(w.windowTitle(), "Quorvel for Windows");
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("Memo1"), nullptr);
    // ASSERT rather than EXPECT, because the next line dereferences the label found here.
    ASSERT_NE(w.findChild<QLabel*>("Option9"), nullptr);
    EXPECT_EQ(w.findChild<QLabel*>("Option9")->text(), "Q - optional parameter to suppress screen writes except errors");
    EXPECT_EQ(w.findChild<QLabel*>("Label14")->text(), "QUORVELCFZ - Version 3.12");
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "Example: C:\\VNK\\QUORVELCFZ.EXE MYFILE S L D");
}

}  // namespace
}  // namespace varnok::asmcf

// The application object must outlive every widget and die before the program exits.
int main(int argc, char** argv) {
    // Built before InitGoogleTest: Qt takes its own options out of argc and argv, and GoogleTest
    // parses what is left. Qt keeps a reference to argc, so it must live as long as the
    // application.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
