// The 64-bit row view offscreen: more rows than an int holds, the scroll bar's ends reach the
// first and the last rows, and the rows painted are the ones of the top row asked for; rows
// that change in a fast run repaint at most once a frame; a window's paced update.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <set>

#include "shell/ui/qt_platform.h"
#include "testing/ui/test_application.h"
#include "windows/ui/paced_update.h"
#include "windows/ui/row_view.h"

namespace varnok::ui {
namespace {

QApplication& app() { return test::test_application("row_view_test"); }

TEST(VirtualRowViewTest, RowsBeyondTheIntRange) {
    app();
    VirtualRowView view;
    view.set_row_height(15);
    view.resize(300, 15 * 10 + 2 * view.frameWidth());
    view.show();
    const std::int64_t rows = std::int64_t{1} << 33;
    RowScroll model;
    model.set_visible_rows(view.visible_rows());
    model.set_row_count(rows);
    std::set<std::int64_t> painted;
    view.paint_row = [&](QPainter& p, std::int64_t row, const QRect& r) {
        painted.insert(row);
        p.drawText(r, QString::number(row));
    };
    // The user's scrolling reaches the model, which decides and syncs back.
    view.top_requested = [&](std::int64_t top) {
        model.set_top_row(top);
        view.sync_scroll(model);
    };
    view.sync_scroll(model);
    ASSERT_EQ(view.visible_rows(), 10);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), RowScroll::kBarLimit);

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_EQ(model.top_row(), rows - 10);
    painted.clear();
    view.viewport()->grab();
    EXPECT_EQ(painted.count(rows - 1), 1u);
    EXPECT_EQ(painted.count(rows), 0u);
    EXPECT_EQ(view.row_at(9 * 15 + 3), rows - 1);

    view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(model.top_row(), 0);
    painted.clear();
    view.viewport()->grab();
    EXPECT_EQ(*painted.begin(), 0);
    EXPECT_EQ(view.row_at(20), 1);
}

// A thousand changes in a row with the event loop turning between them, as a macro of STEPs
// runs, repaint at most once a frame, and the last one is on screen when the frame is over;
// where nothing is ever shown, nothing is painted. The frames are counted on a clock the test
// moves, so how fast the machine turns the loop does not matter.
TEST(VirtualRowViewTest, ChangesRepaintAtMostOnceAFrame) {
    app();
    for (const bool paints : {true, false}) {
        SCOPED_TRACE(paints ? "paints" : "shows nothing");
        VirtualRowView view;
        std::int64_t now = 0;
        view.set_clock([&now] { return now; });
        view.set_row_height(15);
        view.resize(300, 15 * 10 + 2 * view.frameWidth());
        view.show();
        EXPECT_FALSE(view.paints()) << "the offscreen platform shows nothing";
        view.set_paints(paints);
        RowScroll model;
        model.set_visible_rows(view.visible_rows());
        model.set_row_count(100000);
        int frames = 0;
        std::int64_t top_painted = -1;
        view.paint_row = [&](QPainter&, std::int64_t row, const QRect& r) {
            if (r.top() != 0) return;
            ++frames;
            top_painted = row;
        };
        auto change = [&](std::int64_t top) {
            model.set_top_row(top);
            view.sync_scroll(model);
            QApplication::processEvents();
        };
        // The frame ends; the view's timer wakes it on the event loop, and the bound is only
        // reached by a hang.
        auto settle = [&](std::int64_t top) {
            now += VirtualRowView::kBusyFrameMs;
            if (paints) EXPECT_TRUE(QTest::qWaitFor([&] { return top_painted == top; }, 60000)) << top_painted;
            else QApplication::processEvents();
        };
        view.sync_scroll(model);
        settle(0);

        // Within one frame of the last paint: nothing, however many changes; the frame's end
        // shows the last.
        frames = 0;
        for (int i = 1; i <= 1000; ++i) change(i);
        EXPECT_EQ(frames, 0);
        settle(1000);
        EXPECT_EQ(frames, paints ? 1 : 0);

        // A millisecond between changes: a frame's worth of them paints once at the most.
        frames = 0;
        for (int i = 1001; i <= 2000; ++i) {
            ++now;
            change(i);
        }
        settle(2000);
        if (paints) {
            EXPECT_GE(frames, 1);
            EXPECT_LE(frames, (1000 + VirtualRowView::kBusyFrameMs) / VirtualRowView::kBusyFrameMs + 1);
            EXPECT_EQ(top_painted, 2000) << "the last change is on screen";
        } else {
            EXPECT_EQ(frames, 0);
        }
    }
}

// A row's text drawn from its kept layout lands in the row, near its bottom, and follows a
// changed text.
TEST(VirtualRowViewTest, RowTextsComeFromKeptLayouts) {
    app();
    VirtualRowView view;
    view.set_row_height(20);
    view.resize(300, 20 * 4 + 2 * view.frameWidth());
    view.show();
    QString text = QStringLiteral("MMMMMMMM");
    view.paint_row = [&](QPainter& p, std::int64_t row, const QRect& r) {
        p.fillRect(r, Qt::white);
        p.setPen(Qt::black);
        if (row == 1) view.draw_row_text(p, r, text);
    };
    RowScroll model;
    model.set_visible_rows(view.visible_rows());
    model.set_row_count(4);
    view.sync_scroll(model);
    auto ink = [&](int y0, int y1, int x0, int x1) {
        const QImage image = view.viewport()->grab().toImage();
        int dark = 0;
        for (int y = y0; y < std::min(y1, image.height()); ++y)
            for (int x = x0; x < std::min(x1, image.width()); ++x) dark += image.pixelColor(x, y).lightness() < 128;
        return dark;
    };
    const int width = QFontMetrics(view.font()).horizontalAdvance(text);
    EXPECT_GT(ink(20, 40, 0, width), 0) << "the text is in its row";
    EXPECT_EQ(ink(0, 20, 0, 300), 0);
    EXPECT_EQ(ink(40, 80, 0, 300), 0);
    text = QStringLiteral("M");
    EXPECT_EQ(ink(20, 40, width / 2, 300), 0) << "the shorter text replaced the longer";
}

// The repaint pacer holds back the repaints asked for while changes keep coming, and merges
// them: the last state always reaches the screen, none is lost.
TEST(RepaintPacerTest, HeldBackRepaintsAreMergedNeverLost) {
    app();
    class Counter final : public QWidget {
    public:
        int value = 0, painted = -1, paints = 0;
        void paintEvent(QPaintEvent*) override {
            ++paints;
            painted = value;
        }
    };
    RepaintPacer pacer;
    QCoreApplication::instance()->installEventFilter(&pacer);
    Counter w;
    w.resize(100, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.painted == 0; }, 5000));
    constexpr int kChanges = 200;
    for (int i = 1; i <= kChanges; ++i) {
        w.value = i;
        w.update();
        QApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.painted == kChanges; }, 5000)) << "painted " << w.painted;
    EXPECT_LE(w.paints, kChanges + 1);
    QCoreApplication::instance()->removeEventFilter(&pacer);
}

// Offscreen, a shown window paints into its backing store, which nobody sees; with the filter
// a shown and updated window paints nothing, while a picture taken on purpose still paints.
TEST(UnseenPaintFilterTest, ShownWindowsPaintOnlyForAPicture) {
    app();
    class Counter final : public QWidget {
    public:
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    Counter seen;
    seen.resize(100, 100);
    seen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.paints > 0; }, 5000)) << "offscreen windows paint without the filter";
    UnseenPaintFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    Counter unseen;
    unseen.resize(100, 100);
    unseen.show();
    for (int i = 0; i < 5; ++i) {
        unseen.update();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    EXPECT_EQ(unseen.paints, 0);
    unseen.grab();
    EXPECT_EQ(unseen.paints, 1);
    QCoreApplication::instance()->removeEventFilter(&filter);
}

// A window's update from its model: at once without a clock; with one, the first change after
// a quiet spell shows at once and the many after it once more at the round's end; a hidden
// window updates nothing until it is shown.
TEST(PacedUpdateTest, ManyChangesShowTwiceAndAHiddenWindowWaits) {
    app();
    QWidget window;
    int updates = 0;
    PacedUpdate paced(window, [&] { ++updates; });
    window.show();
    for (int i = 0; i < 5; ++i) paced.request();
    EXPECT_EQ(updates, 5) << "without a clock every change shows at once";

    updates = 0;
    paced.set_clock([] { return std::int64_t{0}; });
    for (int i = 0; i < 1000; ++i) paced.request();
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(paced.pending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !paced.pending(); }, 20000));
    EXPECT_EQ(updates, 2);

    window.hide();
    updates = 0;
    paced.request();
    paced.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(paced.pending());
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !paced.pending(); }, 20000));
    EXPECT_EQ(updates, 1);
    // flush() is what a reader of the window's contents calls: the update is done at once.
    window.hide();
    paced.request();
    paced.flush();
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(paced.pending());
}

}  // namespace
}  // namespace varnok::ui
