// The pieces every program's status window is made of, offscreen: the rows follow a status
// store that drops its oldest lines, a window's placement goes to its layout record and back,
// and a key gives the character it types.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>

#include <cmath>
#include <QWidget>

#include "base/session_state.h"
#include "shell/ui/status_list.h"
#include "testing/ui/test_application.h"

namespace varnok::ui {
namespace {

QApplication& app() { return test::test_application("status_list_test"); }

std::string row(const StatusLineModel& model, int r, int role) {
    return model.data(model.index(r), role).toString().toStdString();
}

// The windows' list font is the system's fixed font spaced out to a whole number of pixels
// per character (so columns of text line up with the rows' pixel grid), the same each time.
TEST(WindowListFont, HasAWholePixelPitchAndIsTheSameEachTime) {
    app();
    const QFont first = window_list_font();
    const QFont again = window_list_font();
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    const qreal pitch = QFontMetricsF(first).horizontalAdvance(QString(16, QLatin1Char('1'))) / 16;
    EXPECT_NEAR(pitch, std::round(pitch), 1.0 / 32);
    EXPECT_EQ(char_pitch(again), static_cast<int>(std::round(pitch)));
}

TEST(StatusLineModel, RowsFollowAStoreThatDropsItsOldestLines) {
    app();
    SessionState state;
    NullStatusSink sink;
    StatusOutput status(state, &sink, StatusOptions{.max_lines = 3});
    StatusLineModel model(status);
    status.write_status_line("one");
    status.write_status_line("two");
    model.lines_added(2);
    ASSERT_EQ(model.rowCount(), 2);
    status.write_status_line("three");
    status.write_status_line("four");
    status.write_status_line("five");
    model.lines_added(3);
    // The store kept the last three; the rows are those, not five.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(row(model, 0, Qt::UserRole), "three");
    EXPECT_EQ(row(model, 2, Qt::UserRole), "five");
    // Shown rows are padded to the list's width; the line itself stays as written.
    model.set_line_width(6);
    EXPECT_EQ(row(model, 2, Qt::DisplayRole), "five  ");
    EXPECT_EQ(row(model, 3, Qt::UserRole), "");
}

TEST(WindowLayout, APlacementGoesToItsRecordAndBack) {
    app();
    QWidget window;
    const WindowLayout placed{.left = 40, .width = 300, .top = 50, .height = 200, .state = 0, .visible = false};
    apply_layout(window, placed);
    const WindowLayout got = capture_layout(window);
    EXPECT_EQ(got.left, placed.left);
    EXPECT_EQ(got.top, placed.top);
    EXPECT_EQ(got.width, placed.width);
    EXPECT_EQ(got.height, placed.height);
    EXPECT_FALSE(got.visible);
    EXPECT_EQ(got.state, 0);
}

TEST(TypedChar, PrintableKeysAndBackspaceTypeTheRestNothing) {
    app();
    struct Case {
        int key;
        QString text;
        char typed;
    } cases[] = {
        {Qt::Key_A, "a", 'a'},     {Qt::Key_A, "A", 'A'},       {Qt::Key_Space, " ", ' '},
        {Qt::Key_Backspace, "\b", 8}, {Qt::Key_Return, "\r", 0}, {Qt::Key_Escape, "\x1b", 0},
        {Qt::Key_Up, "", 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        EXPECT_EQ(typed_char(event), c.typed) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace varnok::ui
