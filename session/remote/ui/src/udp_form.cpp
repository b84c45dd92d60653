#include "session/remote/ui/udp_form.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok::ui {

namespace {
constexpr int kReceiveMs = 50;
// Sooner than the 1 ms of old: a macro file plays its next line as soon as the events are in.
constexpr int kRequestMs = 0;
}  // namespace

UdpRemoteForm::UdpRemoteForm(CommandLoop& loop, UdpSocketProvider& sockets, RemoteControlSettings settings,
                             std::function<bool()> connection_dialog_visible, QWidget* parent)
    : QWidget(parent, Qt::Window),
      remote_(loop, sockets, std::move(settings),
              UdpRemoteControl::Hooks{
                  std::move(connection_dialog_visible),
                  [this](bool show) {
                      setVisible(show);
                      arm_timers();
                  },
                  [this](const std::string& line) {
                      list_->addItem(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
                      // The form keeps what the remote control keeps.
                      while (list_->count() > static_cast<int>(remote_.log().size())) delete list_->takeItem(0);
                      list_->scrollToBottom();
                  }}) {
    setWindowTitle(QStringLiteral("UDP Remote Control"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    // A datagram's bytes make long lines: they wrap at the window's width instead of hiding
    // behind a sideways scroll bar.
    list_->setWordWrap(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("Button1"));
    QObject::connect(clear_, &QPushButton::clicked, this, [this] {
        remote_.clear_log();
        list_->clear();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(clear_, 0, Qt::AlignRight);
    resize(640, 240);

    receive_timer_.setSingleShot(true);
    receive_timer_.setInterval(kReceiveMs);
    QObject::connect(&receive_timer_, &QTimer::timeout, this, [this] { receive(); });
    request_timer_.setSingleShot(true);
    request_timer_.setInterval(kRequestMs);
    QObject::connect(&request_timer_, &QTimer::timeout, this, [this] { request(); });
}

void UdpRemoteForm::arm_timers() {
    if (remote_.receive_timer_on() && !receive_timer_.isActive()) receive_timer_.start();
    if (remote_.request_timer_on() && !request_timer_.isActive()) request_timer_.start();
}

void UdpRemoteForm::receive() {
    // A look, not a wait: the window thread is not held up while nothing comes.
    remote_.receive_tick(std::chrono::milliseconds(0));
    arm_timers();
}

void UdpRemoteForm::request() {
    remote_.request_tick();
    arm_timers();
}

}  // namespace varnok::ui
