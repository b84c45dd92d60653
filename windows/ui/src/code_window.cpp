/*
 * Draws one code window over its model and turns Qt input into model calls. The list supplies
 * scrolling, row hits and raw events, which the callbacks set in the constructor pass to the
 * model; model_changed() brings the caption and scroll position back. For painting, the list asks
 * for a row, the model gives its text, colour role and glyph, and qt_color() turns the stored
 * colours into Qt ones. While is_busy() holds, scroll requests, End, double-clicks and the refresh
 * after resizing are dropped.
 */
#include "windows/ui/code_window.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStringList>
#include <QToolTip>
#include <QVBoxLayout>

#include "windows/ui/pick_list_dialog.h"
#include "windows/ui/status_window.h"

namespace varnok::ui {

namespace {

QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QColor qt_color(ColorValue value, const QPalette& palette) {
    if (is_system_color(value)) {
        switch (value) {
        case kSystemActiveCaption:
        case kSystemHighlight: return palette.color(QPalette::Highlight);
        case kSystemHighlightText: return palette.color(QPalette::HighlightedText);
        case kSystemWindowText: return palette.color(QPalette::Text);
        case kSystemButtonFace: return palette.color(QPalette::Button);
        case kSystemButtonText: return palette.color(QPalette::ButtonText);
        // A system colour without a case of its own is shown as the plain window background.
        case kSystemWindow:
        default: return palette.color(QPalette::Base);
        }
    }
    // Other values hold red in the lowest byte, then green, then blue: 0x00D7FF gives red 255,
    // green 215 and blue 0.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

WindowMetrics measure_metrics(const QFont& font) {
    const QFontMetrics fm(font);
    WindowMetrics m;
    m.char_width = char_pitch(font);
    // A font 12 pixels high still gets rows of 15, one of 18 gets 19. The floor leaves room for
    // the gutter marks, which reach 6 pixels above and below the middle of the row.
    m.row_height = std::max(15, fm.height() + 1);
    return m;
}

// `parent` and `pick_colors` are captured as pointers, so both must outlive the callbacks stored
// in `actions`. With `headless` set the two actions stay as they were.
void use_qt_boxes(LoopWindowActions& actions, QWidget* parent, bool headless, const ColorRoleSet* pick_colors) {
    if (headless) return;  // nobody could answer: every box is a Cancel
    actions.ask_text = [parent](std::string_view caption, std::string_view prompt) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, qs(caption), qs(prompt), QLineEdit::Normal, {}, &ok);
        // Cancel gives no value, while OK on an empty field gives an empty string, so the caller
        // can tell them apart.
        if (!ok) return std::nullopt;
        return text.toStdString();
    };
    actions.ask_pick = [parent, pick_colors](std::string_view caption,
                                             const std::vector<std::string>& rows) -> std::optional<std::size_t> {
        return pick_row(parent, caption, rows, pick_colors);
    };
}

// ---- CodeWindow ----

CodeWindow::CodeWindow(CodeWindowModel& model, ColorRoleSet& colors, QWidget* parent)
    : QWidget(parent), model_(model), colors_(colors), list_(new VirtualRowView(this)) {
    setObjectName(QStringLiteral("TDIS_CODE%1").arg(model.number()));
    setWindowTitle(qs(model.caption()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setFont(window_list_font());
    // Measured after the font is set, and given to both model and list so that they count rows of
    // the same height.
    const WindowMetrics metrics = measure_metrics(list_->font());
    model_.set_metrics(metrics);
    list_->set_row_height(metrics.row_height);
    resize(570, 313);

    list_->paint_row = [this](QPainter& p, std::int64_t row, const QRect& rect) { paint_row(p, row, rect); };
    list_->top_requested = [this](std::int64_t top) {
        if (is_busy()) return;
        model_.set_top_row(top);
    };
    list_->mouse_pressed = [this](QMouseEvent* e, std::optional<std::int64_t> row) {
        // The column is kept even when the press hits no row.
        last_x_ = e->position().toPoint().x();
        if (!row) return;
        // A handler set by the owner takes the click over completely; without one the window
        // selects the row in its own model.
        if (on_row_clicked) on_row_clicked(model_.number(), *row);
        else model_.select_row(*row);
    };
    list_->double_clicked = [this](QMouseEvent* e, std::optional<std::int64_t>) {
        last_x_ = e->position().toPoint().x();
        if (!is_busy()) model_.double_click(last_x_);
    };
    list_->mouse_moved = [this](QMouseEvent* e, std::optional<std::int64_t> row) {
        const QString hint = qs(model_.hint_text(e->position().toPoint().x(), row));
        // Mouse moves come in quick succession, so the tool tip is set again only when its text
        // differs.
        if (list_->viewport()->toolTip() != hint) list_->viewport()->setToolTip(hint);
    };
    list_->context_menu = [this](const QPoint& global, std::optional<std::int64_t>) { show_menu(global); };
    list_->key_pressed = [this](QKeyEvent* e) { return key(e); };
    list_->resized = [this](const QSize& size) {
        model_.set_client_size(size.width(), size.height());
        // A command in progress owns the link, and before the first refresh the target may
        // not be connected: the next refresh lists what now fits.
        if (!is_busy() && model_.listed()) model_.RefreshView();
        model_changed();
    };
    // Assigning on_changed replaces an earlier callback, so two code windows sharing one role set
    // would leave only the later one repainting.
    colors_.on_changed = [this] { list_->repaint_rows(); };
    sync_client_size();
    model_changed();
}

// Until the window is visible the viewport has not been laid out, so its size is worked out from
// the window's own. For 570 x 313 with a frame of 1 and a scroll bar of 16, that is 552 x 311.
// max() keeps a tiny window from giving a negative size.
void CodeWindow::sync_client_size() {
    QSize size = list_->viewport()->size();
    if (!isVisible() || size.isEmpty()) {
        const int frame = list_->frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_->verticalScrollBar());
        size = QSize(std::max(0, width() - 2 * frame - bar), std::max(0, height() - 2 * frame));
    }
    model_.set_client_size(size.width(), size.height());
}

void CodeWindow::model_changed() {
    setWindowTitle(qs(model_.caption()));
    list_->sync_scroll(model_.scroll());
}

void CodeWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At least two rows and a border stay visible.
    const int least = 2 * list_->row_height() + 2;
    // With rows of 15 the least height is 32, so a viewport of 20 makes the window 12 pixels
    // higher.
    if (list_->viewport()->height() < least) resize(width(), height() + least - list_->viewport()->height());
}

void CodeWindow::paint_glyph(QPainter& p, int glyph, const QPoint& origin, int height) {
    const GlyphPicture picture = glyph_picture(glyph);
    // restore() at the end puts pen, brush, font and antialiasing back, so they do not carry over
    // into the row's text.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const int mid = origin.y() + height / 2;
    // Draws one mark in a half that starts at x0. The marks are centred on x0 + 10 and on `mid`,
    // so a new one should keep to the same centre and to 6 pixels up and down.
    auto half = [&](GlyphHalf what, int x0) {
        switch (what) {
        case GlyphHalf::empty: break;
        case GlyphHalf::pc_arrow: {
            QPainterPath arrow;
            arrow.moveTo(x0 + 3, mid - 2);
            arrow.lineTo(x0 + 10, mid - 2);
            arrow.lineTo(x0 + 10, mid - 6);
            arrow.lineTo(x0 + 17, mid);
            arrow.lineTo(x0 + 10, mid + 6);
            arrow.lineTo(x0 + 10, mid + 2);
            arrow.lineTo(x0 + 3, mid + 2);
            arrow.closeSubpath();
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(255, 215, 0));
            p.drawPath(arrow);
            break;
        }
        case GlyphHalf::breakpoint_mark:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 0, 0));
            p.drawEllipse(QPoint(x0 + 10, mid), 6, 6);
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(x0 + 10, mid - 4, x0 + 10, mid + 1);
            p.drawPoint(x0 + 10, mid + 4);
            break;
        case GlyphHalf::run_plus:
        case GlyphHalf::breakpoint_plus:
            p.setPen(QPen(what == GlyphHalf::run_plus ? QColor(0, 0, 200) : QColor(200, 0, 0), 2));
            p.drawLine(x0 + 7, mid, x0 + 13, mid);
            p.drawLine(x0 + 10, mid - 3, x0 + 10, mid + 3);
            break;
        case GlyphHalf::source_box: {
            const QRect box(x0 + 4, mid - 6, 12, 12);
            p.setPen(QPen(QColor(0, 100, 0), 1));
            p.setBrush(QColor(220, 255, 220));
            p.drawRect(box);
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.drawText(box, Qt::AlignCenter, QStringLiteral("S"));
            break;
        }
        }
    };
    half(picture.left, origin.x());
    // The two halves are 20 pixels wide each, so an address can show two marks side by side.
    half(picture.right, origin.x() + 20);
    p.restore();
}

void CodeWindow::paint_row(QPainter& p, std::int64_t row, const QRect& rect) {
    const CodeRowDraw d = model_.row_draw(row);
    const QPalette& pal = list_->viewport()->palette();
    // The role number indexes the foreground and background colours alike; role 0 is the one used
    // for the gutter.
    const auto role = static_cast<std::size_t>(d.color);
    const int gutter = model_.metrics().glyph_width;
    // The gutter keeps the normal colours; the text part takes the row's colours.
    p.fillRect(QRect(rect.left(), rect.top(), gutter, rect.height()), qt_color(colors_.background(0), pal));
    p.fillRect(QRect(rect.left() + gutter, rect.top(), rect.width() - gutter, rect.height()),
               qt_color(colors_.background(role), pal));
    paint_glyph(p, d.glyph, QPoint(rect.left(), rect.top()), rect.height());
    p.setPen(qt_color(colors_.foreground(role), pal));
    p.setFont(list_->font());
    list_->draw_row_text(p, QRect(rect.left() + gutter, rect.top(), rect.width() - gutter, rect.height()), qs(d.text));
}

// Returns true when the key was used. Navigation keys are tried before typed characters.
bool CodeWindow::key(QKeyEvent* event) {
    static const std::pair<int, CodeKey> keys[] = {
        {Qt::Key_Home, CodeKey::home}, {Qt::Key_End, CodeKey::end},   {Qt::Key_Left, CodeKey::left},
        {Qt::Key_Right, CodeKey::right}, {Qt::Key_Up, CodeKey::up},   {Qt::Key_Down, CodeKey::down},
        {Qt::Key_PageUp, CodeKey::page_up}, {Qt::Key_PageDown, CodeKey::page_down},
    };
    for (const auto& [qt_key, code_key] : keys) {
        if (event->key() != qt_key) continue;
        // End is ignored while busy but still reported as used.
        if (is_busy() && code_key == CodeKey::end) return true;
        model_.key(code_key);
        return true;
    }
    // A character of 0 means that the key typed nothing usable, and the key is left to the caller.
    if (const char c = typed_char(*event)) {
        model_.typed(c);
        return true;
    }
    return false;
}

void CodeWindow::show_menu(const QPoint& global) {
    QMenu menu(this);
    QMenu* modes = nullptr;
    for (const CodeMenuEntry& e : model_.menu_entries()) {
        QMenu* into = &menu;
        if (e.in_mode_menu) {
            // The submenu is made when its first entry turns up, so a model without mode entries
            // shows no empty submenu.
            if (!modes) modes = menu.addMenu(qs(model_.mode_menu_caption()));
            into = modes;
        } else if (e.item == CodeMenuItem::help || e.item == CodeMenuItem::set_base_address ||
                   e.item == CodeMenuItem::select_module) {
            menu.addSeparator();
        }
        QAction* a = into->addAction(qs(code_menu_caption(e.item)));
        a->setEnabled(e.enabled && !is_busy());
        a->setCheckable(e.in_mode_menu);
        a->setChecked(e.checked);
        // The slot takes its own copy of the item, because `e` refers to an entry of the loop.
        const CodeMenuItem item = e.item;
        connect(a, &QAction::triggered, this, [this, item] { model_.menu(item); });
    }
    // A tool tip still on the screen would otherwise lie over the menu.
    QToolTip::hideText();
    menu.exec(global);
}

} // namespace varnok::ui
