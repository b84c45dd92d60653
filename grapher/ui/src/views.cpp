/*
 * Paints the scope, the bars and the terminal pane, and passes the pane's resizes to its model and
 * its typed characters to key_typed. Each paint works out its geometry afresh from the widget's
 * size and redraws the whole widget, so there is no cached layout to keep up to date. The scope
 * and the terminal lay out their text by font metrics, and both turn off Qt's own background, so
 * their first fill must cover the full widget.
 */
#include "grapher/ui/views.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace varnok::grapher::ui {

namespace {

const QColor kScopeBackground(16, 16, 16);
const QColor kScopeGrid(60, 60, 60);
const QColor kScopeText(220, 220, 220);
const QColor kTerminalText(192, 192, 192);  // silver on black
constexpr int kDivisions = 8;

// Whole numbers below 10000, thousands from there on, with one decimal below 100000: 8192 stays
// 8192, 16384 becomes 16.4k and 65536 becomes 65.5k.
QString axis_number(double v) {
    return v >= 10000 ? QString::number(v / 1000.0, 'f', v >= 100000 ? 0 : 1) + "k" : QString::number(v, 'f', 0);
}

}  // namespace

// ---------------------------------------------------------------- scope

ScopeView::ScopeView(const DataLineModel& model, std::array<QString, kChannels> names,
                     std::array<QColor, kChannels> colours, QWidget* parent)
    : QWidget(parent), model_(model), names_(std::move(names)), colours_(colours) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScopeView::paintEvent(QPaintEvent*) {
    ++frames_;
    QPainter p(this);
    p.fillRect(rect(), kScopeBackground);
    const QFontMetrics fm(font());
    const int line = fm.height();
    // Room for the widest Y number, one line height for the rotated title and 10 pixels of gaps.
    const int left = fm.horizontalAdvance("65.5k") + line + 10;
    const int top = line * 2 + 6;
    const int right = 10;
    const int bottom = line * 2 + 8;
    // The floor of 10 keeps the plot's size positive when the widget is smaller than its margins.
    const QRect plot(left, top, std::max(width() - left - right, 10), std::max(height() - top - bottom, 10));

    p.setPen(kScopeText);
    p.drawText(QRect(0, 2, width(), line), Qt::AlignHCenter, "Scope");
    // Legend: the channel names in their colours, across the top.
    int x = left;
    for (int c = 0; c < kChannels; ++c) {
        p.fillRect(QRect(x, line + 4 + line / 3, 14, 3), colours_[static_cast<std::size_t>(c)]);
        p.setPen(kScopeText);
        p.drawText(QPoint(x + 18, line * 2 + 2), names_[static_cast<std::size_t>(c)]);
        // The name starts 18 pixels after the swatch's left edge, so 28 leaves a gap of 10 before
        // the next swatch.
        x += 28 + fm.horizontalAdvance(names_[static_cast<std::size_t>(c)]);
    }

    const double y_max = model_.scope_maximum();
    const auto n = static_cast<int>(model_.ring_size());
    // Grid and axis numbers: Y fixed from 0 to the scale, X from 0 to the samples shown.
    for (int k = 0; k <= kDivisions; ++k) {
        const int gy = plot.bottom() - plot.height() * k / kDivisions;
        const int gx = plot.left() + plot.width() * k / kDivisions;
        p.setPen(kScopeGrid);
        p.drawLine(plot.left(), gy, plot.right(), gy);
        p.drawLine(gx, plot.top(), gx, plot.bottom());
        p.setPen(kScopeText);
        p.drawText(QRect(0, gy - line / 2, left - 4, line), Qt::AlignRight | Qt::AlignVCenter,
                   axis_number(y_max * k / kDivisions));
        // Every second grid line gets an X number; a ring of 400 samples reads 0, 100, 200, 300,
        // 400.
        if (k % 2 == 0)
            p.drawText(QRect(gx - 30, plot.bottom() + 2, 60, line), Qt::AlignHCenter, axis_number(double(n) * k / kDivisions));
    }
    p.drawText(QRect(0, height() - line - 2, width(), line), Qt::AlignHCenter, "Sample Number");
    // The origin moves to the middle of the left edge and turns, so the title reads upwards,
    // centred on the plot. restore must come before the traces, which use plain widget
    // coordinates.
    p.save();
    p.translate(2, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, 0, plot.height(), line), Qt::AlignHCenter, "Sample Value");
    p.restore();

    // The last sample lands at left + width, one pixel beyond plot.right(), so the clip is widened
    // by one.
    p.setClipRect(plot.adjusted(0, 0, 1, 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    // n samples have n - 1 gaps between them. A single sample gets a step of 0 instead of a
    // division by zero.
    const double dx = n > 1 ? double(plot.width()) / (n - 1) : 0.0;
    for (int c = 0; c < kChannels; ++c) {
        const auto samples = model_.scope_window(c);
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            // Samples beyond the scale are drawn at its edge: 300 on a scale of 256 is drawn as
            // 256.
            const double v = std::clamp(double(samples[static_cast<std::size_t>(i)]), 0.0, y_max);
            const QPointF pt(plot.left() + dx * i, plot.bottom() - v / y_max * plot.height());
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        p.setPen(QPen(colours_[static_cast<std::size_t>(c)], 1.5));
        p.drawPath(path);
    }
}

// ---------------------------------------------------------------- bar

BarGauge::BarGauge(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

void BarGauge::set(double value, double maximum) {
    if (value == value_ && maximum == maximum_) return;
    value_ = value;
    maximum_ = maximum;
    update();
}

void BarGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(frame, palette().base());
    // A maximum of zero or less gives an empty bar. For example 64 of 256 is a share of 0.25,
    // which fills 25 pixels of a frame 101 high.
    const double share = maximum_ > 0 ? std::clamp(value_ / maximum_, 0.0, 1.0) : 0.0;
    const int h = static_cast<int>(std::lround(share * (frame.height() - 1)));
    p.fillRect(QRect(frame.left() + 1, frame.bottom() - h, frame.width() - 1, h), colour_);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
}

// ---------------------------------------------------------------- terminal

TerminalView::TerminalView(TerminalModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The cursor is placed by multiples of one character width, which matches the text just as
    // long as the font is fixed-width.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TerminalView::sizeHint() const {
    const QFontMetrics fm(font());
    // 80 columns by 24 rows, plus a margin of 4 pixels on each side.
    return {fm.horizontalAdvance('M') * 80 + 8, fm.height() * 24 + 8};
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    // The screen holds as many rows and columns as the pane shows.
    const QFontMetrics fm(font());
    // Whole cells that fit inside the margins: with cells of 8 by 16, a pane of 648 by 392 holds
    // 80 columns and 24 rows. The lower bound of 1 guards the divisions.
    model_.resize((width() - 8) / std::max(fm.horizontalAdvance('M'), 1), (height() - 8) / std::max(fm.height(), 1));
    QWidget::resizeEvent(event);
}

void TerminalView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(kTerminalText);
    const QFontMetrics fm(font());
    const int cw = fm.horizontalAdvance('M');
    // columns() characters are read from each row whatever its length, so row_text must supply
    // that many.
    for (int r = 0; r < model_.rows(); ++r)
        p.drawText(QPoint(4, 4 + fm.ascent() + r * fm.height()), QString::fromLatin1(model_.row_text(r).c_str(), model_.columns()));
    if (hasFocus())
        p.fillRect(QRect(4 + model_.cursor_column() * cw, 4 + model_.cursor_row() * fm.height(), cw, fm.height()),
                   QColor(192, 192, 192, 140));
}

// Keys without text, such as Shift alone, go to the base class, as does every key while no
// callback is set. One event may carry several characters, which are passed on one by one.
void TerminalView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !key_typed) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (QChar ch : text) key_typed(static_cast<char>(ch.toLatin1()));
}

}  // namespace varnok::grapher::ui
