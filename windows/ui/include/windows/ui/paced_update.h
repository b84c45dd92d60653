#pragma once
// A window's update from its model, paced like the fan-out's refreshes: at once after a quiet
// spell, at most once a round (PacedWindowHub::kRoundMs) while changes keep coming, and not
// while nobody can see the window (hidden or minimized): it catches up when shown. Without a
// clock (no display) every request updates at once.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace varnok::ui {

class PacedUpdate final : public QObject {
public:
    PacedUpdate(QWidget& window, std::function<void()> update);
    void set_clock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }
    // The model changed.
    void request();
    // An update held back is done now.
    void flush();
    bool pending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool seen() const;
    void run();

    QPointer<QWidget> window_;
    std::function<void()> update_;
    std::function<std::int64_t()> now_ms_;
    std::optional<std::int64_t> updated_at_;
    QTimer timer_;
    bool pending_ = false;
};

}  // namespace varnok::ui
