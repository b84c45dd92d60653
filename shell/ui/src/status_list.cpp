/*
 * Shows a status store's lines in a Qt list and carries window placement and typed keys between Qt
 * and plain values. The model keeps its own row count, separate from the store's, and moves it
 * only when told that lines were added, so views hear of removals and insertions in order. It
 * hands out each line twice: padded to the list's width for display, and as written for the
 * delegate, which splits it and paints the parts. The list font is spaced to a whole pixel pitch,
 * which both the painted columns and the padding width rely on.
 */
#include "shell/ui/status_list.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include "shell/status_view_model.h"

namespace varnok::ui {

namespace {

QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// ---- StatusRowDelegate ----

StatusRowDelegate::StatusRowDelegate(const QColor& command, const QColor& response, const QColor& selected_text,
                                     QObject* parent)
    : QStyledItemDelegate(parent), command_(command), response_(response), selected_text_(selected_text) {}

void StatusRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // The selected line in the "Dialog Selected" background (by default the list's own).
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    // The line as written, not the padded display text, goes back to local 8-bit bytes for
    // splitting.
    const std::string text = index.data(Qt::UserRole).toString().toLocal8Bit().toStdString();
    const RowSegments row = split_row(text);
    painter->setFont(option.font);
    const QColor text_colour = selected ? selected_text_ : response_;
    const QRect r = option.rect.adjusted(1, 0, 0, 0);
    if (row.lead_visible && !row.lead.empty()) {
        painter->setPen(text_colour);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, qs(row.lead));
    }
    if (row.has_command) {
        painter->setPen(selected ? selected_text_ : command_);
        // The command's place comes from its column, not from the measured lead: column 10 at a
        // pitch of 8 starts 80 pixels right of the text's left edge.
        const int x = static_cast<int>(row.command_column) * char_pitch(option.font);
        painter->drawText(r.adjusted(x, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, qs(row.command));
    }
    painter->restore();
}

QSize StatusRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows are 16 pixels high whatever the font; only the width comes from the base class.
    s.setHeight(16);
    return s;
}

// ---- StatusLineModel ----

StatusLineModel::StatusLineModel(StatusOutput& status, QObject* parent)
    : QAbstractListModel(parent), status_(status), rows_(static_cast<int>(status.lines().size())) {}

int StatusLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant StatusLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const auto& lines = status_.lines();
    const auto n = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) return qs(padded_row(lines, n, line_width_));
    // The store may already hold fewer lines than rows_ until lines_added() is called, so the
    // index is checked against it too.
    if (role == Qt::UserRole) return n < lines.size() ? qs(lines[n]) : QString();
    return {};
}

void StatusLineModel::line_added() { lines_added(1); }

// Call after the store has taken the new lines, with the number written since the last call. With
// 2 rows shown, 3 added and 3 lines now stored, 2 + 3 - 3 = 2 old rows go and rows 0 to 2 are
// inserted. The min covers a burst larger than the store, which can drop lines that never had a
// row.
void StatusLineModel::lines_added(int added) {
    if (added <= 0) return;
    const int total = static_cast<int>(status_.lines().size());
    // The store dropped its oldest lines to make room for the new ones.
    const int dropped = std::min(rows_, std::max(0, rows_ + added - total));
    if (dropped > 0) {
        beginRemoveRows({}, 0, dropped - 1);
        rows_ -= dropped;
        endRemoveRows();
    }
    if (total > rows_) {
        beginInsertRows({}, rows_, total - 1);
        rows_ = total;
        endInsertRows();
    }
}

void StatusLineModel::last_line_changed() {
    if (rows_ == 0) return;
    const QModelIndex last = index(rows_ - 1);
    Q_EMIT dataChanged(last, last);
}

void StatusLineModel::set_line_width(std::size_t width) {
    // An unchanged width must not make the view refresh every row.
    if (width == line_width_) return;
    line_width_ = width;
    if (rows_ > 0) Q_EMIT dataChanged(index(0), index(rows_ - 1));
}

// ---- helpers ----

QFont window_list_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Every window asks at its making; the spacing is measured once per system font.
    static QString measured_key;
    static qreal spacing = 0;
    if (measured_key.isEmpty() || measured_key != font.key()) {
        const qreal pitch = QFontMetricsF(font).horizontalAdvance(QString(16, QLatin1Char('1'))) / 16;
        // The 1/64 slack keeps a pitch a hair over a whole number from growing by almost a pixel:
        // 8.01 stays as it is, while 7.4 gets 0.6 of spacing to reach 8.
        const qreal whole = std::ceil(pitch - 1.0 / 64);
        spacing = whole > pitch ? whole - pitch : 0;
        // Taken before the spacing is set, so it matches the plain system font fetched at the next
        // call.
        measured_key = font.key();
    }
    if (spacing > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

int char_pitch(const QFont& font) {
    // Measured over a run of characters: a single character's advance leaves out the
    // letter spacing that every character of a drawn line gets.
    const qreal run = QFontMetricsF(font).horizontalAdvance(QString(16, QLatin1Char('1')));
    return std::max(1, static_cast<int>(std::lround(run / 16)));
}

void fit_line_width(StatusLineModel& model, const QListView& list) {
    model.set_line_width(row_character_count(list.viewport()->width(), char_pitch(list.font()), 1));
}

void apply_layout(QWidget& window, const WindowLayout& layout) {
    // Without a positive width and height the window keeps its size and is only moved.
    if (layout.width > 0 && layout.height > 0)
        window.setGeometry(layout.left, layout.top, layout.width, layout.height);
    else
        window.move(layout.left, layout.top);
    // Only a change of state is applied: a sub-window of an MDI area told to be "normal"
    // while it is normal already goes back to its (never set) former size.
    const Qt::WindowStates wanted = layout.state == 1 ? Qt::WindowMinimized
                                    : layout.state == 2 ? Qt::WindowMaximized
                                                        : Qt::WindowNoState;
    // The mask leaves out the active flag, which would otherwise make a normal, focused window
    // look different from the wanted state.
    constexpr Qt::WindowStates kSizeStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if ((window.windowState() & kSizeStates) != wanted) window.setWindowState(wanted);
    window.setVisible(layout.visible);
}

WindowLayout capture_layout(const QWidget& window) {
    WindowLayout l;
    const QRect g = window.geometry();
    l.left = g.left();
    l.top = g.top();
    l.width = g.width();
    l.height = g.height();
    // Same codes as apply_layout() reads; a window both minimized and maximized is recorded as
    // minimized.
    l.state = window.isMinimized() ? 1 : window.isMaximized() ? 2 : 0;
    l.visible = window.isVisible();
    return l;
}

char typed_char(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return 0;
    const char c = text.at(0).toLatin1();
    // Backspace (8) is the one control character let through; Return (13) and Escape (27) give 0,
    // as does a character outside Latin-1.
    return c >= 32 || c == 8 ? c : 0;
}

} // namespace varnok::ui
