/*
 * Shows a scrolling list of equal-height rows without holding their content: a RowScroll keeps the
 * position, and callbacks set by the owner paint the rows and take the input. Wheel and bar
 * movements change nothing here by themselves; they pass the wanted top row to top_requested, and
 * the owner moves the view by handing a new state to sync_scroll. Repaints asked for through
 * repaint_rows are spaced out by the time of the last paint and a single-shot timer, while paints
 * that Qt asks for itself go straight through and restart that spacing.
 */
#include "windows/ui/row_view.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

namespace varnok::ui {

VirtualRowView::VirtualRowView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { bar_moved(v); });
    // Under the offscreen platform repaint_rows returns at once, so neither paints nor timer
    // starts are spent on a picture nobody sees.
    paints_ = QGuiApplication::platformName() != QLatin1String("offscreen");
    // paintEvent fills every pixel: no background fill before it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // The lambda shares ownership of the timer, so the clock lives as long as now_ms_ does.
    now_ms_ = [started] { return static_cast<std::int64_t>(started->elapsed()); };
    frame_.setSingleShot(true);
    // The timer only wakes the view: the clock decides whether the frame is over.
    connect(&frame_, &QTimer::timeout, this, [this] { repaint_rows(); });
}

// While the timer runs a paint is already on its way and will show the newest state, so further
// calls fold into it.
void VirtualRowView::repaint_rows() {
    if (!paints_ || frame_.isActive()) return;
    // A change after a quiet spell is painted at once; changes that keep coming (a macro of
    // STEPs) are painted a few times a second, so that painting never takes the most of a run.
    const std::int64_t since = painted_at_ ? now_ms_() - *painted_at_ : std::int64_t{kBusyFrameMs};
    // If the last paint was 10 ms ago, the timer gets the remaining kBusyFrameMs - 10 and calls
    // back here when the gap is full.
    if (since >= kBusyFrameMs) viewport()->update();  // Qt paints once per event-loop turn
    else frame_.start(static_cast<int>(kBusyFrameMs - since));
}

void VirtualRowView::set_row_height(int height) {
    // A height of 0 or less becomes 1, because visible_rows and row_at divide by it.
    row_height_ = height > 0 ? height : 1;
    scroll_.set_visible_rows(visible_rows());
    update_bar();
}

// Counts whole rows: 105 pixels at 20 a row give 5, and paintEvent adds one for the cut-off row.
int VirtualRowView::visible_rows() const { return viewport()->height() / row_height_; }

std::optional<std::int64_t> VirtualRowView::row_at(int y) const {
    // Without this test a drag to y = -5 would divide to 0 and hit the top row. With top row 100
    // and height 20, y = 45 gives row 102.
    if (y < 0) return std::nullopt;
    const std::int64_t row = scroll_.top_row() + y / row_height_;
    if (row >= scroll_.row_count()) return std::nullopt;
    return row;
}

void VirtualRowView::sync_scroll(const RowScroll& scroll) {
    scroll_ = scroll;
    update_bar();
    repaint_rows();
}

void VirtualRowView::update_bar() {
    // setRange and setValue emit valueChanged synchronously; the flag keeps bar_moved from taking
    // these for a user's scroll and asking for another top row.
    syncing_ = true;
    // Only what changed: every change repaints the bar.
    QScrollBar* bar = verticalScrollBar();
    // The range goes before the value, as the bar clamps a value to the range it has at that
    // moment.
    if (bar->minimum() != 0 || bar->maximum() != scroll_.bar_maximum()) bar->setRange(0, scroll_.bar_maximum());
    if (bar->pageStep() != scroll_.bar_page_step()) bar->setPageStep(scroll_.bar_page_step());
    if (bar->singleStep() != 1) bar->setSingleStep(1);
    if (bar->value() != scroll_.bar_value()) bar->setValue(scroll_.bar_value());
    syncing_ = false;
}

void VirtualRowView::bar_moved(int value) {
    if (syncing_) return;
    // A copy turns the bar value into a row, so scroll_ stays as it is until sync_scroll brings
    // the answer.
    RowScroll wanted = scroll_;
    wanted.set_from_bar(value);
    if (top_requested) top_requested(wanted.top_row());
}

void VirtualRowView::paintEvent(QPaintEvent*) {
    // Noted for Qt's own paints too; this one shows the current state, so a waiting timer has
    // nothing left to do.
    painted_at_ = now_ms_();
    frame_.stop();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), viewport()->palette().base());
    if (!paint_row) return;
    const int width = viewport()->width();
    const int rows = visible_rows() + 1;  // a partly shown row at the bottom too
    for (int r = 0; r < rows; ++r) {
        const std::int64_t row = scroll_.top_row() + r;
        if (row >= scroll_.row_count()) break;
        paint_row(painter, row, QRect(0, r * row_height_, width, row_height_));
    }
}

void VirtualRowView::draw_row_text(QPainter& painter, const QRect& rect, const QString& text) {
    // Layouts are kept by position on the screen, not by row number: top 60 at height 20 uses slot
    // 3. The cache so grows with the height of the view and not with the row count.
    const auto slot = static_cast<std::size_t>(std::max(0, rect.top() / row_height_));
    if (slot >= texts_.size()) texts_.resize(slot + 1);
    QStaticText& layout = texts_[slot];
    // Setting a text discards the prepared layout, so a position whose text is unchanged keeps it
    // and draws faster.
    if (layout.text() != text) {
        layout.setTextFormat(Qt::PlainText);
        layout.setText(text);
    }
    const int height = QFontMetrics(painter.font()).height();
    // bottom() is the last pixel inside the rectangle, hence the + 1. For top 40, height 20 and a
    // font of 16, the text starts at 59 + 1 - 16 = 44, resting on the lower edge.
    painter.drawStaticText(QPoint(rect.left(), rect.bottom() + 1 - height), layout);
}

void VirtualRowView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    scroll_.set_visible_rows(visible_rows());
    update_bar();
    if (resized) resized(viewport()->size());
}

void VirtualRowView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (mouse_pressed) mouse_pressed(event, row_at(event->position().toPoint().y()));
}

void VirtualRowView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (double_clicked) double_clicked(event, row_at(event->position().toPoint().y()));
}

void VirtualRowView::mouseMoveEvent(QMouseEvent* event) {
    if (mouse_moved) mouse_moved(event, row_at(event->position().toPoint().y()));
}

void VirtualRowView::wheelEvent(QWheelEvent* event) {
    // Three rows per notch, whatever the bar's scale.
    wheel_rest_ += event->angleDelta().y();
    // A notch is 120 units, and fine wheels send less. Two events of -60 give 0 and then -1 notch,
    // which moves the top row by +3; the remainder keeps its sign between events.
    const int notches = wheel_rest_ / 120;
    wheel_rest_ %= 120;
    if (notches != 0 && top_requested) top_requested(scroll_.top_row() - 3 * static_cast<std::int64_t>(notches));
    event->accept();
}

void VirtualRowView::keyPressEvent(QKeyEvent* event) {
    // A true result means the owner used the key; otherwise the scroll area gets it.
    if (key_pressed && key_pressed(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void VirtualRowView::contextMenuEvent(QContextMenuEvent* event) {
    if (context_menu) context_menu(event->globalPos(), row_at(event->pos().y()));
}

} // namespace varnok::ui
