#pragma once
// The running programmer's side of the single-instance rule: a second start sends this
// program's instance message, and the window comes back to the front. The shared messages
// ("VARNOK - CLOSE DOWN APPLICATIONS!" and the others) are recognised and do nothing here.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/app_messages.h"

namespace varnok::programmer::ui {

class InstanceListener final : public QObject {
    Q_OBJECT
public:
    // `messages` must be open and outlive the listener.
    InstanceListener(AppMessages& messages, std::string instance_name, QWidget* window);
    // Handles the messages waiting now (the notifier calls it).
    void read_messages();
    int restores() const { return restores_; }

private:
    AppMessages& messages_;
    std::string instance_name_;
    QPointer<QWidget> window_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int restores_ = 0;
};

} // namespace varnok::programmer::ui
