// The window check on small windows, each with one cut of the kinds the programs' windows had
// (a label or button narrower than its text, a wrapped text taller than its label, a list too
// narrow for its items, a number field too narrow for its value, a form that scrolls sideways,
// a control past its window's edge, labels over each other, a window larger than the screen),
// and on windows laid out whole, where it finds nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "testing/ui/window_check.h"
#include "platform/ui/text_room.h"

namespace varnok::test::layout {
namespace {


// At 58 characters it is longer than the 48 a report quotes, so the cases look only for its
// beginning or for other words of the report.
const QString kLong = QStringLiteral("Specify communications parameters and click OK to continue");

// The table is filled before main() creates the QApplication, and widgets need one, so a case
// holds a function that builds them later, inside the test.
struct Case {
    const char* what;
    std::function<void(QWidget&)> build;  // fills the window; the window is shown at its own size after
    const char* found;                   // a part of the one fault expected; empty: none
};

// GoogleTest finds this by its name and uses it to print a parameter, which would otherwise appear
// as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// A control given a fixed size inside the window, as absolute placement does.
template <typename T>
T* placed(QWidget& window, T* control, int width, int height = 24) {
    // The window has no layout, so the given size stays. It is made much larger than the control,
    // which leaves a control cut in itself as the single fault. The window owns the control from
    // here on.
    control->setParent(&window);
    control->setGeometry(4, 4, width, height);
    window.resize(400, 200);
    return control;
}

const Case kCases[] = {
    {"a form laid out whole",
     [](QWidget& w) {
         auto* form = new QFormLayout(&w);
         auto* combo = new QComboBox;
         combo->addItems({"USB1 : cable", "USB2 : a cable with a long description of itself"});
         auto* spin = new QSpinBox;
         spin->setRange(0, 65535);
         form->addRow("Port :", combo);
         form->addRow("Delay :", spin);
         form->addRow(new QCheckBox(kLong));
         // Three copies wrap over several lines, so this row passes only if the layout gives the
         // label its full height for the width.
         auto* wrapped = new QLabel(kLong + " " + kLong + " " + kLong);
         wrapped->setWordWrap(true);
         form->addRow(wrapped);
         auto* group = new QGroupBox("Connection port and Interface Type");
         new QVBoxLayout(group);
         group->layout()->addWidget(new QPushButton("Refresh List"));
         form->addRow(group);
         form->addRow(new QLineEdit("333333"));
     },
     ""},
    {"a label narrower than its text", [](QWidget& w) { placed(w, new QLabel(kLong), 120); }, "QLabel \"Specify"},
    {"a wrapped label shorter than its lines",
     [](QWidget& w) {
         // Wide enough for each word but only 20 px high, so the height alone is at fault.
         auto* label = placed(w, new QLabel(kLong + " " + kLong), 150, 20);
         label->setWordWrap(true);
     },
     "wrapped text needs"},
    {"a check box narrower than its text", [](QWidget& w) { placed(w, new QCheckBox(kLong), 150); }, "QCheckBox"},
    {"a button narrower than its text", [](QWidget& w) { placed(w, new QPushButton("Refresh List"), 40, 30); },
     "QPushButton \"Refresh List\""},
    {"a group narrower than its title",
     [](QWidget& w) { placed(w, new QGroupBox("Connection port and Interface Type"), 60, 60); }, "title needs"},
    {"a list narrower than an item",
     [](QWidget& w) {
         auto* combo = placed(w, new QComboBox, 80);
         // The leading blank is trimmed in the report, which is why the expected text starts at
         // the 2.
         combo->addItems({" 2  -  BDM CLOCK FREQ  =  3666666 Hz", " 3  -  BDM CLOCK FREQ  =  3000000 Hz"});
     },
     "item \"2  -  BDM CLOCK FREQ"},
    {"a field narrower than its number", [](QWidget& w) { placed(w, new QLineEdit("333333"), 36); }, "text \"333333\""},
    {"a field made just wide enough for its number",
     [](QWidget& w) {
         // The boundary case: six characters of room for six digits, which must pass. The next
         // case takes one pixel away and must fail.
         auto* field = new QLineEdit("333333");
         ui::fit_field_to_chars(*field, 6);
         placed(w, field, field->minimumWidth());
     },
     ""},
    {"a field a pixel narrower than its number needs",
     [](QWidget& w) {
         auto* field = new QLineEdit("333333");
         ui::fit_field_to_chars(*field, 6);
         const int fitted = field->minimumWidth();
         // setGeometry does not go below a minimum width, so the minimum is lifted first;
         // otherwise the field would stay at its fitted width.
         field->setMinimumWidth(0);
         placed(w, field, fitted - 1);
     },
     "text \"333333\""},
    {"a spin box narrower than its widest value",
     [](QWidget& w) { placed(w, new QSpinBox, 30)->setRange(0, 65535); }, "widest value"},
    {"a form that scrolls sideways",
     [](QWidget& w) {
         auto* layout = new QVBoxLayout(&w);
         auto* area = new QScrollArea;
         // The area does not resize its widget, so the label keeps its full width and the 200 px
         // window needs a horizontal bar. The label sits directly in the viewport and is not
         // reported for reaching past it.
         auto* inner = new QLabel(kLong + kLong);
         area->setWidget(inner);
         layout->addWidget(area);
         w.setMinimumSize(0, 0);
         w.setFixedSize(200, 200);
     },
     "scrolls sideways"},
    {"a control past the window's edge",
     [](QWidget& w) {
         auto* b = new QPushButton("OK", &w);
         w.resize(100, 100);
         // The right edge comes to 60 + 90 = 150 in a window 100 px wide.
         b->setGeometry(60, 10, 90, 30);
     },
     "reaches past the edge"},
    {"labels over each other",
     [](QWidget& w) {
         auto* a = new QLabel("PTA0", &w);
         auto* b = new QLabel("PTB1", &w);
         w.resize(200, 100);
         // The labels share x from 40 to 69 and y from 15 to 29, an overlap of 30 by 15 px, while
         // each is large enough for its own text.
         a->setGeometry(10, 10, 60, 20);
         b->setGeometry(40, 15, 60, 20);
     },
     "lies over"},
    {"a window larger than the screen", [](QWidget& w) { w.setFixedSize(1100, 700); }, "larger than the screen"},
};

class WindowCheck : public ::testing::TestWithParam<Case> {};

// Demands exactly one problem, so a case also fails when a second check reports the same fault in
// other words.
TEST_P(WindowCheck, FindsWhatIsCutAndNothingElse) {
    const Case& c = GetParam();
    QWidget window;
    c.build(window);
    window.show();
    const std::vector<std::string> problems = check_window(window, "case");
    if (*c.found == 0) {
        EXPECT_TRUE(problems.empty()) << describe(problems);
        return;
    }
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_NE(problems[0].find(c.found), std::string::npos) << problems[0];
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// "labels over each other" becomes "labelsovereachother". Two descriptions that differ only in
// blanks or punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, WindowCheck, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// exec() blocks until check_modal closes the dialog. With `accept` and `close` empty, the first
// modal window is taken and then rejected. The label, 60 px wide without a layout, is the one
// fault expected.
TEST(WindowCheckModal, ChecksTheDialogWhileItIsUpAndClosesIt) {
    QDialog dialog;
    auto* label = new QLabel(kLong, &dialog);
    label->setGeometry(0, 0, 60, 20);
    dialog.resize(300, 100);
    bool prepared = false;
    const std::vector<std::string> problems = check_modal(
        {.open = [&] { dialog.exec(); }, .accept = {}, .prepare = [&](QWidget* w) { prepared = w == &dialog; }, .close = {}},
        "dialog");
    EXPECT_TRUE(prepared);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_NE(problems[0].find("QLabel"), std::string::npos);
}

// `open` returns at once without an event loop, so the timer gets no chance to fire.
TEST(WindowCheckModal, SaysSoWhenNoDialogCameUp) {
    const std::vector<std::string> problems = check_modal({.open = [] {}}, "nothing");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "the dialog never came up");
}

}  // namespace
}  // namespace varnok::test::layout

// The application must exist before a test creates a widget and outlive them all. Qt and
// GoogleTest each take their own options out of the shared argc and argv.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
