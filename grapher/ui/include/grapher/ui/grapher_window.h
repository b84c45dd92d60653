#pragma once
// The grapher's one window over its session: port and baud boxes, open and close buttons,
// the terminal pane, the scope, the four bars and the links. Controls carry the names the
// window's users and tests know them by (PortBox, startbutton, SLScope1, XBar, ...).
//
// Timer1 runs the session's receive tick every millisecond; a second timer redraws what
// changed, at most 60 times a second, so a fast line never floods the painting.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <string>
#include <string_view>

#include "grapher/grapher_session.h"
#include "grapher/user_prompts.h"
#include "grapher/ui/views.h"

namespace varnok::grapher::ui {

// Message boxes with an OK button, over a parent window; in a run with nobody at the
// window (unattended) the messages go to standard error instead, so that no box waits for
// an OK that never comes.
class QtPrompts final : public UserPrompts {
public:
    void set_parent(QWidget* parent) { parent_ = parent; }
    void set_caption(QString caption) { caption_ = std::move(caption); }
    // Messages to standard error as "<program>: <text>" from now on.
    void set_unattended(std::string program) { unattended_program_ = std::move(program); }
    void information(std::string_view text) override;
    void error(std::string_view text) override;

private:
    bool to_console(std::string_view text) const;

    QPointer<QWidget> parent_;
    QString caption_;
    std::string unattended_program_;
};

class GrapherWindow final : public QWidget {
    Q_OBJECT
public:
    explicit GrapherWindow(GrapherSession& session, QWidget* parent = nullptr);
    ~GrapherWindow() override;

    GrapherSession& session() { return session_; }
    ScopeView& scope() { return *scope_; }
    TerminalView& terminal() { return *terminal_; }
    BarGauge& bar(int i) { return *bars_[static_cast<std::size_t>(i)]; }
    QComboBox& port_box() { return *port_box_; }
    QComboBox& baud_box() { return *baud_box_; }
    QPushButton& start_button() { return *start_; }
    QPushButton& close_button() { return *close_; }
    QLabel& status_label() { return *status_; }
    QLabel& count_label() { return *count_; }
    std::uint64_t refreshes() const { return refreshes_; }

    static constexpr int kFrameIntervalMs = 16;

    // Bring every control up to date with the session.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void start_clicked();
    void close_clicked();
    void sync_controls();

    GrapherSession& session_;
    QComboBox* port_box_;
    QComboBox* baud_box_;
    QPushButton* start_;
    QPushButton* close_;
    QLabel* status_;
    QLabel* count_;
    TerminalView* terminal_;
    ScopeView* scope_;
    std::array<BarGauge*, kChannels> bars_{};
    QLabel* link_;
    QTimer* timer1_;
    QTimer* frame_timer_;
    std::uint64_t scope_seen_ = ~0ull, bars_seen_ = ~0ull, terminal_seen_ = ~0ull;
    std::uint64_t refreshes_ = 0;
    bool closed_ = false;
};

}  // namespace varnok::grapher::ui
