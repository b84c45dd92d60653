// The progress window's wiring: labels follow the run, Cancel aborts, OK and Esc close;
// the description window in both layouts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "assembler/common/ui/quorvel_window.h"

namespace varnok::assembler {
namespace {

void app() { ASSERT_NE(QApplication::instance(), nullptr); }

TEST(QuorvelWindow, CancelDuringRunAbortsAndEscWaits) {
    app();
    QuorvelWindow w;
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);  // nothing happens while the run goes on
    EXPECT_TRUE(w.isVisible());
    w.button()->click();
    EXPECT_TRUE(w.abort_requested());
    EXPECT_TRUE(w.isVisible());
    w.enable_ok_button();
    w.button()->click();
    EXPECT_FALSE(w.isVisible());
}

TEST(DescribeWindow, OptionsInABoxOrOneLabelEach) {
    DescriptionTexts t;
    t.caption = "Caption";
    t.options = {"A - first", "B - second"};
    t.example = "Example";
    t.note = "Note";
    {
        DescribeWindow w(t);
        EXPECT_EQ(w.windowTitle(), "Caption");
        auto* memo = w.findChild<QPlainTextEdit*>("Memo1");
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->toPlainText(), "A - first\nB - second");
        EXPECT_EQ(w.findChild<QLabel*>("Option1"), nullptr);
    }
    t.options_in_box = false;
    DescribeWindow w(t);
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("Memo1"), nullptr);
    ASSERT_NE(w.findChild<QLabel*>("Option2"), nullptr);
    EXPECT_EQ(w.findChild<QLabel*>("Option2")->text(), "B - second");
    EXPECT_EQ(w.findChild<QLabel*>("Label15")->text(), "Note");
}

TEST(QuorvelWindow, ShortenedPaths) {
    EXPECT_EQ(shorten_path("C:\\SHORT\\FILE.ASM"), "C:\\SHORT\\FILE.ASM");
    const std::string longpath = "C:\\VERYLONGDIRECTORYNAME\\ANOTHERLONGDIRECTORY\\SUB\\PROGRAM1.ASM";
    const std::string shown = shorten_path(longpath);
    EXPECT_EQ(shown, "...\\SUB\\PROGRAM1.ASM");
    EXPECT_LE(shown.size(), 3u + 22u);
    EXPECT_EQ(shorten_path(std::string(30, 'A')), "...A");
}

}  // namespace
}  // namespace varnok::assembler

// The application object must outlive every widget and die before the program exits.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
