// The 64-bit row view offscreen: more rows than an int holds, the scroll bar's ends reach the
// first and the last rows, and the rows painted are the ones of the top row asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <set>

#include "session/ui/row_view.h"

namespace varnok::ui {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "row_view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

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

}  // namespace
}  // namespace varnok::ui
