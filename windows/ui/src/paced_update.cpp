/*
 * Limits how often a window's update runs. A request runs at once if a full round has passed,
 * otherwise a one-shot timer covers the remainder, and requests made meanwhile merge into one.
 * Hidden or minimized windows keep the request pending until they are seen again, unless flush
 * forces it.
 */
#include "windows/ui/paced_update.h"

#include <QEvent>

#include "windows/paced_window_hub.h"

namespace varnok::ui {

PacedUpdate::PacedUpdate(QWidget& window, std::function<void()> update)
    : window_(&window), update_(std::move(update)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (pending_ && seen()) run();
    });
    window.installEventFilter(this);
}

bool PacedUpdate::seen() const { return window_ && window_->isVisible() && !window_->isMinimized(); }

void PacedUpdate::request() {
    // Without a clock there is no pacing.
    if (!now_ms_) {
        update_();
        return;
    }
    pending_ = true;
    if (!seen() || timer_.isActive()) return;
    // A first request counts as a full round old. With a 100 ms round and an update 30 ms ago, the
    // timer waits 70.
    const std::int64_t since = updated_at_ ? now_ms_() - *updated_at_ : PacedWindowHub::kRoundMs;
    if (since >= PacedWindowHub::kRoundMs) run();
    else timer_.start(static_cast<int>(PacedWindowHub::kRoundMs - since));
}

void PacedUpdate::flush() {
    if (pending_) run();
}

void PacedUpdate::run() {
    timer_.stop();
    // Cleared before the update, so a request made during it is kept.
    pending_ = false;
    if (now_ms_) updated_at_ = now_ms_();
    update_();
}

bool PacedUpdate::eventFilter(QObject* watched, QEvent* event) {
    // Shown again (or restored): what changed meanwhile shows now.
    if (watched == window_ && pending_ && (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange))
        QTimer::singleShot(0, this, [this] {
            if (pending_ && seen()) run();
        });
    return false;
}

}  // namespace varnok::ui
