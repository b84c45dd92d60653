#pragma once
// The UDP remote control's form: the log of every datagram received and sent, a Clear
// button, and the two timers that drive the remote control (the receive poll every 50 ms
// and the one-shot run of a pending request). Created hidden at start-up; SYNCH shows it
// with "SHOW" and hides it otherwise.
#include <QTimer>
#include <QWidget>

#include "session/remote/udp_remote_control.h"

class QListWidget;
class QPushButton;

namespace varnok::ui {

class UdpRemoteForm final : public QWidget {
    Q_OBJECT
public:
    UdpRemoteForm(CommandLoop& loop, UdpSocketProvider& sockets, RemoteControlSettings settings,
                  std::function<bool()> connection_dialog_visible, QWidget* parent = nullptr);

    UdpRemoteControl& remote() { return remote_; }
    QListWidget* log_list() const { return list_; }
    QPushButton* clear_button() const { return clear_; }

private:
    void receive();
    void request();
    void arm_timers();

    UdpRemoteControl remote_;
    QListWidget* list_;
    QPushButton* clear_;
    QTimer receive_timer_;
    QTimer request_timer_;
};

}  // namespace varnok::ui
