/*
 * Paints a serial terminal's character grid and runs the modal window around it. Keys the view
 * does not handle bubble up to the window, which turns them into bytes for the line; a receive
 * timer feeds arriving bytes to the screen and asks the view to repaint if its revision moved.
 * Both window timers run only between the show and hide events, so nothing is received while the
 * window is hidden. A run ends in accept(), either because the stored poll answered true or
 * because the user stopped it.
 */
#include "session/terminal/ui/terminal_window.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok::ui {

namespace {

constexpr int kHaltPollMs = 200;
// At 9600 baud with 8 data bits, no parity and 1 stop bit, about 960 bytes arrive per second, so
// one interval brings roughly 19 bytes.
constexpr int kReceiveMs = 20;
constexpr int kCursorBlinkMs = 550;

// The 16 colours of the terminal's palette; the window's own are light grey on navy.
QColor palette_colour(std::uint8_t index, bool foreground) {
    static const QColor colours[16] = {
        QColor(0, 0, 0),       QColor(205, 0, 0),   QColor(0, 205, 0),   QColor(205, 205, 0),
        QColor(0, 0, 238),     QColor(205, 0, 205), QColor(0, 205, 205), QColor(229, 229, 229),
        QColor(127, 127, 127), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
        QColor(92, 92, 255),   QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
    // Any index of 16 or more falls through to the window's own colour, where the role decides
    // between light grey and navy.
    if (index < 16) return colours[index];
    return foreground ? QColor(220, 220, 220) : QColor(0, 0, 128);
}

QFont terminal_font() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

}  // namespace

// ---- the screen ----

TerminalView::TerminalView(const TerminalScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    setFont(terminal_font());
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    blink_.setInterval(kCursorBlinkMs);
    QObject::connect(&blink_, &QTimer::timeout, this, [this] {
        cursor_on_ = !cursor_on_;
        update();
    });
    blink_.start();
}

// The cell size here must match the one in paintEvent. Cells of 8 by 16 pixels on an 80 by 25
// screen would give 640 by 400, and the window's fixed size follows from it.
QSize TerminalView::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(QLatin1Char('M')) * screen_.columns(), m.height() * screen_.rows()};
}

void TerminalView::screen_changed() {
    if (screen_.revision() == painted_revision_) return;
    // Fresh output shows the cursor at once, even in the dark half of its blink.
    cursor_on_ = true;
    update();
}

void TerminalView::paintEvent(QPaintEvent*) {
    // Recorded on each paint, including those caused by blinking, so screen_changed() does not ask
    // again for a revision already drawn.
    painted_revision_ = screen_.revision();
    QPainter p(this);
    p.fillRect(rect(), palette_colour(TerminalCell::kDefaultColor, false));
    const QFontMetrics m(font());
    const int w = m.horizontalAdvance(QLatin1Char('M'));
    const int h = m.height();
    QFont bold = font();
    bold.setBold(true);
    for (int r = 0; r < screen_.rows(); ++r) {
        for (int c = 0; c < screen_.columns(); ++c) {
            const TerminalCell& cell = screen_.cell(r, c);
            QColor fg = palette_colour(cell.fg, true);
            QColor bg = palette_colour(cell.bg, false);
            if (cell.reverse) std::swap(fg, bg);
            const QRect box(c * w, r * h, w, h);
            // Plain default cells already have their background from the full fill above; a
            // reversed default cell still needs its box, since its colours were swapped.
            if (cell.bg != TerminalCell::kDefaultColor || cell.reverse) p.fillRect(box, bg);
            // An underlined space must be drawn, or the line under it would have gaps.
            if (cell.ch == ' ' && !cell.underline) continue;
            QFont f = cell.bold ? bold : font();
            f.setUnderline(cell.underline);
            p.setFont(f);
            p.setPen(fg);
            // Bytes from the line are Latin-1 characters.
            p.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString(QChar(static_cast<unsigned char>(cell.ch))));
        }
    }
    // The cursor is a bar 3 pixels high at the foot of its cell: with a cell height of 16, row 2
    // puts it at y = 45.
    if (screen_.cursor_visible() && cursor_on_ && hasFocus())
        p.fillRect(screen_.cursor_column() * w, screen_.cursor_row() * h + h - 3, w, 3,
                   palette_colour(TerminalCell::kDefaultColor, true));
}

// ---- the window ----

TerminalWindow::TerminalWindow(SessionState& state, SerialPortProvider& provider, const SharedSettings* registry,
                               StatusLine status, QWidget* parent)
    : QDialog(parent), state_(state), status_(std::move(status)), terminal_(provider, registry) {
    setWindowTitle(QStringLiteral("Terminal"));
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(4, 4, 4, 4);
    // The view keeps a reference to this screen, so it must be the one owned by terminal_, which
    // is constructed before the view.
    view_ = new TerminalView(terminal_.screen(), panel);
    panel_layout->addWidget(view_);

    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("Panel1"));
    stop_ = new QPushButton(QStringLiteral("&Stop Execution (F1)"), bottom_);
    // The button must not take the focus from the screen: the cursor would vanish, and Space would
    // press the button instead of going to the line.
    stop_->setFocusPolicy(Qt::NoFocus);
    auto* bottom_layout = new QHBoxLayout(bottom_);
    bottom_layout->addStretch();
    bottom_layout->addWidget(stop_);
    bottom_layout->addStretch();
    QObject::connect(stop_, &QPushButton::clicked, this, [this] { stop_execution(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 6);
    layout->addWidget(panel);
    layout->addWidget(bottom_);
    // The client area is the terminal, its border and the button row: it does not grow.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    halt_timer_.setInterval(kHaltPollMs);
    QObject::connect(&halt_timer_, &QTimer::timeout, this, [this] { tick(); });
    receive_timer_.setInterval(kReceiveMs);
    QObject::connect(&receive_timer_, &QTimer::timeout, this, [this] { receive(); });
}

TerminalWindow::~TerminalWindow() { terminal_.close(); }

bool TerminalWindow::run_until_stopped(const std::function<bool()>& poll) {
    // A set poll_ marks a run in progress for tick() and closeEvent(). It is set before the modal
    // loop and cleared after it, so that closing the window outside a run only hides it.
    poll_ = poll;
    setWindowTitle(QString::fromStdString(terminal_.caption()));
    exec();
    poll_ = nullptr;
    return true;
}

void TerminalWindow::tick() {
    if (poll_ && poll_()) accept();
}

void TerminalWindow::receive() {
    if (!terminal_.is_open()) return;
    std::string error;
    terminal_.poll(&error);
    // The port was open on entry, so finding it closed now means this poll lost it. The error is
    // reported once, because the next tick returns at the top.
    if (!terminal_.is_open() && status_) status_("COM Error (" + error + ").");
    view_->screen_changed();
}

void TerminalWindow::send(std::string_view bytes) {
    std::string error;
    // A failure without an error text stays silent.
    if (!terminal_.send(bytes, &error) && !error.empty() && status_) status_("COM Error (" + error + ").");
}

void TerminalWindow::stop_execution() {
    // The break (27 is the Escape code) is recorded before the window closes, so it is already
    // there when exec() returns to the run control.
    state_.key_pressed(27);
    accept();
}

void TerminalWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    halt_timer_.start();
    receive_timer_.start();
    // Gives the cursor its focus, and the keys then reach this window through the view's parents.
    view_->setFocus();
}

void TerminalWindow::hideEvent(QHideEvent* event) {
    halt_timer_.stop();
    receive_timer_.stop();
    QDialog::hideEvent(event);
}

void TerminalWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The button stays in the middle of its row.
    stop_->move((bottom_->width() - stop_->width()) / 2, stop_->y());
}

// Nothing is passed on to QDialog, which would use Enter for a default button and Escape for
// reject(). Keys with a sequence of their own come first, then the control characters, then plain
// text.
void TerminalWindow::keyPressEvent(QKeyEvent* event) {
    struct KeyRow {
        int key;
        TerminalKey sends;
    };
    static constexpr KeyRow keys[] = {
        {Qt::Key_Up, TerminalKey::up},         {Qt::Key_Down, TerminalKey::down},
        {Qt::Key_Right, TerminalKey::right},   {Qt::Key_Left, TerminalKey::left},
        {Qt::Key_Home, TerminalKey::home},     {Qt::Key_End, TerminalKey::end},
        {Qt::Key_Insert, TerminalKey::insert}, {Qt::Key_Delete, TerminalKey::del},
        {Qt::Key_PageUp, TerminalKey::page_up}, {Qt::Key_PageDown, TerminalKey::page_down},
    };
    if (event->key() == Qt::Key_F1) return;  // acts on release
    for (const KeyRow& k : keys) {
        if (event->key() == k.key) {
            send(terminal_key_sequence(k.sends));
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: send("\r"); return;
    case Qt::Key_Backspace: send("\b"); return;
    case Qt::Key_Escape: send("\x1b"); return;
    case Qt::Key_Tab: send("\t"); return;
    default: break;
    }
    // Modifier keys alone have empty text and send nothing; a character such as é goes out as the
    // single byte 0xE9.
    const QByteArray text = event->text().toLatin1();
    if (!text.isEmpty()) send(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void TerminalWindow::keyReleaseEvent(QKeyEvent* event) {
    // Holding F1 down can deliver repeated releases; only the real one stops the run.
    if (event->key() == Qt::Key_F1 && !event->isAutoRepeat()) {
        stop_execution();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TerminalWindow::closeEvent(QCloseEvent* event) {
    // Closing the window during a run is the user's stop: the run control needs the break
    // to bring the target back.
    event->accept();
    if (poll_) stop_execution();
    else hide();
}

}  // namespace varnok::ui
