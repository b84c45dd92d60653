#pragma once
// A list of owner-drawn rows of fixed height over a 64-bit row space: the row count, the top
// row and the visible rows come from a RowScroll the window's model keeps; the scroll bar is
// scaled when the rows do not fit its int range. The window paints each row and handles the
// mouse and keys through the callbacks.
// Rows can change thousands of times a second (a macro of STEPs refreshes the windows after
// each line): the view repaints at most once a frame, and not at all where nobody can see it
// (a run without a display); a grab still paints what the rows are now.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QStaticText>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "windows/row_scroll.h"

namespace varnok::ui {

class VirtualRowView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    // While changes keep coming, at most one paint in this long.
    static constexpr int kBusyFrameMs = 100;

    explicit VirtualRowView(QWidget* parent = nullptr);

    // Takes the model's scroll state (row count, top row) and repaints.
    void sync_scroll(const RowScroll& scroll);
    // The rows changed: painted at once when the last paint is kBusyFrameMs ago, else when
    // that interval is over (so at most once a frame), never on a platform that shows nothing.
    void repaint_rows();
    // False where nothing is ever shown (the offscreen platform): no repaint is scheduled.
    bool paints() const { return paints_; }
    void set_paints(bool on) { paints_ = on; }
    // The milliseconds frames are measured in: the monotonic clock unless a test sets its own.
    void set_clock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }
    const RowScroll& scroll() const { return scroll_; }
    void set_row_height(int height);
    int row_height() const { return row_height_; }
    // Rows that fit the viewport.
    int visible_rows() const;
    // Draws a row's text left-aligned at the bottom of `rect` in the painter's font, from a
    // layout kept per row on screen: most rows keep their texts from one paint to the next.
    void draw_row_text(QPainter& painter, const QRect& rect, const QString& text);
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
    bool paints_ = true;
    QTimer frame_;
    std::function<std::int64_t()> now_ms_;
    std::optional<std::int64_t> painted_at_;
    std::vector<QStaticText> texts_;
};

} // namespace varnok::ui
