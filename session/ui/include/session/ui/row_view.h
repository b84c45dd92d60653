#pragma once
// A list of owner-drawn rows of fixed height over a 64-bit row space: the row count, the top
// row and the visible rows come from a RowScroll the window's model keeps; the scroll bar is
// scaled when the rows do not fit its int range. The window paints each row and handles the
// mouse and keys through the callbacks.
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <optional>

#include "session/ui/row_scroll.h"

namespace varnok::ui {

class VirtualRowView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VirtualRowView(QWidget* parent = nullptr);

    // Takes the model's scroll state (row count, top row) and repaints.
    void sync_scroll(const RowScroll& scroll);
    const RowScroll& scroll() const { return scroll_; }
    void set_row_height(int height);
    int row_height() const { return row_height_; }
    // Rows that fit the viewport.
    int visible_rows() const;
    // The row under a viewport y, nothing below the last row.
    std::optional<std::int64_t> row_at(int y) const;

    std::function<void(QPainter&, std::int64_t row, const QRect& rect)> paint_row;
    // The user scrolled (bar, wheel): the model decides the top row and syncs back.
    std::function<void(std::int64_t top)> top_requested;
    std::function<void(QMouseEvent*, std::optional<std::int64_t> row)> mouse_pressed;
    std::function<void(QMouseEvent*, std::optional<std::int64_t> row)> double_clicked;
    std::function<void(QMouseEvent*, std::optional<std::int64_t> row)> mouse_moved;
    std::function<void(const QPoint& global, std::optional<std::int64_t> row)> context_menu;
    // True when the key was handled.
    std::function<bool(QKeyEvent*)> key_pressed;
    std::function<void(const QSize& viewport)> resized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    void bar_moved(int value);
    void update_bar();

    RowScroll scroll_;
    int row_height_ = 15;
    bool syncing_ = false;
    int wheel_rest_ = 0;
};

} // namespace varnok::ui
