/*
 * Brings the window forward when a message carries this instance's name, compared without regard
 * to case; a socket notifier on the message handle triggers the reading.
 */
#include "programmer/common/ui/instance_listener.h"

#include "base/kstring.h"

namespace varnok::programmer::ui {

InstanceListener::InstanceListener(AppMessages& messages, std::string instance_name, QWidget* window)
    : messages_(messages), instance_name_(std::move(instance_name)), window_(window) {
    if (messages_.native_handle() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(messages_.native_handle(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read_messages(); });
    }
}

void InstanceListener::read_messages() {
    messages_.poll([this](const std::string& name) {
        if (upper_case(name) != upper_case(instance_name_) || !window_) return;
        ++restores_;
        // show() and raise() alone would leave a minimized window minimized, so its normal state
        // is restored first.
        if (window_->isMinimized()) window_->showNormal();
        window_->show();
        window_->raise();
        window_->activateWindow();
    });
}

} // namespace varnok::programmer::ui
