// The load-address question offscreen: it shows the model's texts, answers what its model
// answers for each button, and cannot be closed except through Yes or No.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "debuginfo/ui/load_address_dialog.h"

namespace varnok::debuginfo {
namespace {

// Converts as the dialog does, so expected and shown texts compare as equal strings.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

TEST(LoadAddressDialog, ShowsTheModelsTextsTopToBottom) {
    LoadAddressDialog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    const LoadAddressDialogModel& m = d.model();
    EXPECT_EQ(d.windowTitle(), q(m.caption()));
    const char* names[] = {"Label1", "Label6", "Label2", "Label3", "Label4", "Label5", "Label7"};
    // Must hold before the loop, which indexes the model's lines by the position of the name.
    ASSERT_EQ(m.lines().size(), std::size(names));
    // Starts below zero so that a first label at y 0 would still pass.
    int previous_y = -1;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto* label = d.findChild<QLabel*>(names[i]);
        ASSERT_NE(label, nullptr) << names[i];
        EXPECT_EQ(label->text(), q(m.lines()[i])) << names[i];
        EXPECT_GT(label->y(), previous_y) << names[i] << " sits below the line before it";
        previous_y = label->y();
    }
    EXPECT_EQ(d.yes_button()->text(), q(m.yes_text()));
    EXPECT_EQ(d.no_button()->text(), q(m.no_text()));
    EXPECT_EQ(d.help_button()->text(), q(m.help_text()));
    EXPECT_EQ(d.dont_ask_box()->text(), q(m.dont_ask_text()));
    EXPECT_FALSE(d.dont_ask_box()->isChecked());
    // Tab order Yes, No, Help, "Don't ask again".
    EXPECT_EQ(d.yes_button()->nextInFocusChain(), d.no_button());
    EXPECT_EQ(d.no_button()->nextInFocusChain(), d.help_button());
    EXPECT_EQ(d.help_button()->nextInFocusChain(), d.dont_ask_box());
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint) << "no close box";
    EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint) << "no system menu";
    // Its lines and buttons decide its size: no gap below them, nothing squeezed.
    EXPECT_EQ(d.size(), d.sizeHint());
    // bottom() is the last row inside the box, hence the extra 1. With a height of 300 and a box
    // ending at row 288, rows 289 to 299 lie below it, and 300 - 288 - 1 gives those 11.
    EXPECT_EQ(d.height() - d.dont_ask_box()->geometry().bottom() - 1, d.layout()->contentsMargins().bottom());
    d.yes_button()->click();
}

TEST(LoadAddressDialog, EachButtonGivesTheModelsAnswer) {
    struct Case {
        bool yes;
        bool tick;
        bool physical;
    };
    // The tick must not sway the address: Yes means physical with or without it, and No never
    // does. The last case, No with the tick, expects use_physical false and dont_ask_again true.
    const Case cases[] = {{true, false, true}, {true, true, true}, {false, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        // A new dialog for each case, so no answer or tick carries over from the one before.
        LoadAddressDialog d;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
        // Clicks near the left edge, on the box's indicator. The default spot is the widget's
        // centre, which can fall on empty space beside the text, where a check box does not react.
        if (c.tick) QTest::mouseClick(d.dont_ask_box(), Qt::LeftButton, {}, QPoint(6, d.dont_ask_box()->height() / 2));
        QTest::mouseClick(c.yes ? d.yes_button() : d.no_button(), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible()) << c.yes << c.tick;
        EXPECT_TRUE(d.model().answered());
        EXPECT_EQ(d.answer().use_physical, d.model().result().use_physical);
        EXPECT_EQ(d.answer().use_physical, c.physical) << c.yes << c.tick;
        EXPECT_EQ(d.answer().dont_ask_again, c.tick) << c.yes << c.tick;
        // This is QDialog's own code as passed to done(), separate from the model's result checked
        // above.
        EXPECT_EQ(d.result(), c.yes ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(LoadAddressDialog, HelpEscapeAndCloseLeaveTheQuestionOpen) {
    LoadAddressDialog d;
    std::vector<std::pair<QString, QString>> shown;
    // Takes the place of the message box, whose exec() would block the test until somebody pressed
    // OK.
    d.set_help_presenter([&](const QString& caption, const QString& text) { shown.emplace_back(caption, text); });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    for (int i = 0; i < 3; ++i) QTest::mouseClick(d.help_button(), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.front().second, q(load_address_help_text()));
    EXPECT_TRUE(d.isVisible());
    // QDialog turns Escape into reject(), which does nothing while the model is unanswered.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible()) << "there is no Cancel key";
    // close() returns false because closeEvent() ignored the event.
    EXPECT_FALSE(d.close()) << "nor a way to close the window";
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.model().answered());
    // The refused attempts must leave the buttons working, so No still ends the dialog and gives
    // its answer.
    QTest::mouseClick(d.no_button(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.answer().use_physical);
}

// Runs the real path from the kept choice through ask() to a dialog in its own event loop, then
// checks that the ticked answer is remembered.
TEST(QtLoadAddressQuestion, AsksModallyAndFeedsTheKeptChoice) {
    QtLoadAddressQuestion question;
    LoadAddressChoice choice(&question);
    int shown = 0;
    // Answers the modal window once its event loop runs: tick "Don't ask again", press No.
    auto answer_no_for_good = [&] {
        LoadAddressDialog* d = nullptr;
        // The dialog is a local variable inside ask(), so the test has to find it among the
        // application's top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<LoadAddressDialog*>(w); candidate && candidate->isVisible()) d = candidate;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        ++shown;
        // The tick comes first, because pressing No ends the dialog and ask() then returns what
        // the model holds.
        d->dont_ask_box()->click();
        d->no_button()->click();
    };
    // Must be queued before the next call, which blocks inside the dialog's exec(). The timer
    // fires in that nested loop, when the window is already up.
    QTimer::singleShot(0, answer_no_for_good);
    EXPECT_FALSE(choice.use_physical_address());
    EXPECT_EQ(shown, 1);
    // The tick travelled with the answer and switched the asking off.
    EXPECT_FALSE(choice.ask_load_address());
    EXPECT_FALSE(choice.use_physical_address()) << "later loads use p_vaddr without asking";
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace varnok::debuginfo

// The application object must outlive every widget and go before the program's statics.
int main(int argc, char** argv) {
    // Qt takes its own options out of argc and argv first, and GoogleTest then reads what is left.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests hold their dialogs as locals, so those are gone by the time this returns.
    return RUN_ALL_TESTS();
}
