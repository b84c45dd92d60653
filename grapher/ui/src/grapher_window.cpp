/*
 * Builds the window's controls over a session and keeps the two in step. Clicks, box choices and
 * typed characters go straight to the session. Changes come back by polling: the frame timer
 * compares the models' generation counters with those last drawn and updates the views that fell
 * behind. The session can also ask for an immediate repaint through a callback that the window
 * installs in its constructor. The session is borrowed and must outlive the window, whose
 * destructor still calls it.
 */
#include "grapher/ui/grapher_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <iostream>

#include "probe/interface/ui/link_label.h"

namespace varnok::grapher::ui {

namespace {

QColor colour_of(int channel) {
    const Rgb c = kChannelColours[static_cast<std::size_t>(channel)];
    return {c.r, c.g, c.b};
}

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* heading(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

// True means the message went to standard error and the caller must not show a box. An empty
// program name stands for an attended run.
bool QtPrompts::to_console(std::string_view text) const {
    if (unattended_program_.empty()) return false;
    std::cerr << unattended_program_ << ": " << text << std::endl;
    return true;
}

// The static box function runs its own event loop until the box is dismissed, so the window's
// timers can go on ticking the session while this call waits.
void QtPrompts::information(std::string_view text) {
    if (!to_console(text)) QMessageBox::information(parent_, caption_, qs(text), QMessageBox::Ok);
}

void QtPrompts::error(std::string_view text) {
    if (!to_console(text)) QMessageBox::critical(parent_, caption_, qs(text), QMessageBox::Ok);
}

GrapherWindow::GrapherWindow(GrapherSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    const GrapherIdentity& id = session.identity();
    setObjectName("Form1");
    setWindowTitle(qs(id.caption));

    port_box_ = new QComboBox(this);
    port_box_->setObjectName("PortBox");
    for (auto item : kPortItems) port_box_->addItem(qs(item));
    port_box_->setMaxVisibleItems(9);
    port_box_->setCurrentIndex(session.port_index);
    baud_box_ = new QComboBox(this);
    baud_box_->setObjectName("BaudBox");
    for (auto rate : kBaudRates) baud_box_->addItem(QString::number(rate));
    baud_box_->setCurrentIndex(session.baud_index);
    start_ = new QPushButton("Open Serial Port and Start Demo", this);
    start_->setObjectName("startbutton");
    close_ = new QPushButton("Close Port", this);
    close_->setObjectName("CloseButton");
    status_ = new QLabel(this);
    status_->setObjectName("Attemptingtoopenlabel");
    count_ = new QLabel("0", this);
    count_->setObjectName("numcharslabel");

    terminal_ = new TerminalView(session.terminal(), this);
    terminal_->setObjectName("AdTerminal1");
    std::array<QString, kChannels> names;
    std::array<QColor, kChannels> colours;
    for (int c = 0; c < kChannels; ++c) {
        names[static_cast<std::size_t>(c)] = qs(id.channel_names[static_cast<std::size_t>(c)]);
        colours[static_cast<std::size_t>(c)] = colour_of(c);
    }
    scope_ = new ScopeView(session.lines(), names, colours, this);
    scope_->setObjectName("SLScope1");

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Port :", this));
    top->addWidget(port_box_);
    top->addWidget(new QLabel("Baud :", this));
    top->addWidget(baud_box_);
    top->addWidget(start_);
    top->addWidget(close_);
    top->addWidget(status_, 1);
    top->addWidget(count_);

    auto* bars = new QGridLayout;
    // Bar b shows channel b, so these names must stay in the order of bar_labels, bar_value and
    // the channel colours.
    static constexpr const char* kBarNames[kChannels] = {"XBar", "YBar", "ZBar", "PotBar"};
    for (int b = 0; b < kChannels; ++b) {
        auto* gauge = new BarGauge(colour_of(b), this);
        gauge->setObjectName(kBarNames[b]);
        bars_[static_cast<std::size_t>(b)] = gauge;
        auto* label = new QLabel(qs(id.bar_labels[static_cast<std::size_t>(b)]), this);
        label->setAlignment(Qt::AlignHCenter);
        label->setStyleSheet(QString("color: %1; font-weight: bold;").arg(colour_of(b).name()));
        bars->addWidget(gauge, 0, b);
        bars->addWidget(label, 1, b);
    }
    bars->setRowStretch(0, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(heading("Terminal Window:", this));
    left->addWidget(terminal_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(heading("Data Graphed Over Time:", this));
    right->addWidget(scope_, 3);
    right->addWidget(heading("Data Snapshot:", this));
    right->addLayout(bars, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(right, 2);

    auto* image1 = new LinkLabel("<b>VARNOK</b>", id.maker_url, "Image1", LinkLabel::Look::logo, this);
    auto* image2 = new LinkLabel("<b>ZIRARE</b>", id.chip_maker_url, "Image2", LinkLabel::Look::logo, this);
    link_ = new LinkLabel(qs(id.link_text), id.link_url, "Label6", LinkLabel::Look::text_link, this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(image1);
    bottom->addWidget(image2);
    bottom->addStretch(1);
    bottom->addWidget(link_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    // Its size of old where the screen has the room, else the screen's.
    const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize room = shown_on ? shown_on->availableGeometry().size() : QSize(1024, 768);
    // The minimum is applied last, so it wins over a small screen. With no screen found, the
    // assumed 1024 by 768 cuts 1100 by 640 down to 1024 by 640.
    resize(QSize(1100, 640).boundedTo(room).expandedTo(minimumSizeHint()));

    connect(start_, &QPushButton::clicked, this, [this] { start_clicked(); });
    connect(close_, &QPushButton::clicked, this, [this] { close_clicked(); });
    // Connected after the boxes were filled: the first item added to an empty box already moves
    // its index to 0, which would overwrite the session's choice.
    connect(port_box_, &QComboBox::currentIndexChanged, this, [this](int i) { session_.port_index = i; });
    connect(baud_box_, &QComboBox::currentIndexChanged, this, [this](int i) { session_.baud_index = i; });
    terminal_->key_typed = [this](char c) { session_.key_press(c); };
    // repaint draws at once where update would wait for the event loop, so a status set in the
    // middle of a long session call shows before that call returns.
    session_.repaint = [this] {
        sync_controls();
        repaint();
    };

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(1);
    connect(timer1_, &QTimer::timeout, this, [this] { session_.tick(); });
    frame_timer_ = new QTimer(this);
    frame_timer_->setInterval(kFrameIntervalMs);
    connect(frame_timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer1_->start();
    frame_timer_->start();
    // Sets the buttons and status right before either timer has fired.
    sync_controls();
}

// The callback holds this window, so it is cleared before form_close, and nothing the session does
// from here on can reach a window being destroyed. After a close event form_close has already run
// and is skipped.
GrapherWindow::~GrapherWindow() {
    session_.repaint = nullptr;
    if (!closed_) session_.form_close();
}

void GrapherWindow::sync_controls() {
    start_->setEnabled(session_.start_enabled());
    close_->setEnabled(session_.close_enabled());
    port_box_->setEnabled(session_.boxes_enabled());
    baud_box_->setEnabled(session_.boxes_enabled());
    // Setting the index a box already has emits no signal, and a new one just writes the same
    // number back to the session, so this cannot loop.
    port_box_->setCurrentIndex(session_.port_index);
    const QString status = qs(session_.status());
    if (status_->text() != status) status_->setText(status);
}

// The seen marks start at the largest 64-bit value, so the first call updates each view whose
// generation is not that very number.
void GrapherWindow::refresh() {
    ++refreshes_;
    sync_controls();
    const DataLineModel& lines = session_.lines();
    if (lines.scope_generation() != scope_seen_) {
        scope_seen_ = lines.scope_generation();
        // update merely queues a paint, and requests made before that paint merge into one.
        scope_->update();
    }
    if (lines.bars_generation() != bars_seen_) {
        bars_seen_ = lines.bars_generation();
        for (int b = 0; b < kChannels; ++b) bars_[static_cast<std::size_t>(b)]->set(lines.bar_value(b), lines.bar_maximum());
    }
    if (session_.terminal().generation() != terminal_seen_) {
        terminal_seen_ = session_.terminal().generation();
        terminal_->update();
    }
    const QString count = QString::fromStdString(session_.char_count_text());
    if (count_->text() != count) count_->setText(count);
}

// Refreshes at once instead of waiting for the next frame, so the buttons and status are right
// when the click returns. The window tests check them with no wait in between.
void GrapherWindow::start_clicked() {
    session_.start_clicked();
    refresh();
}

void GrapherWindow::close_clicked() {
    session_.close_clicked();
    refresh();
}

// Show events come again when a hidden window is shown again, so form_show can run more than once.
void GrapherWindow::showEvent(QShowEvent* event) {
    session_.form_show();
    QWidget::showEvent(event);
}

// The timers stop first, so that no receive tick reaches the session while or after it closes. The
// flag keeps the destructor from closing the session a second time.
void GrapherWindow::closeEvent(QCloseEvent* event) {
    timer1_->stop();
    frame_timer_->stop();
    session_.form_close();
    closed_ = true;
    event->accept();
}

}  // namespace varnok::grapher::ui
