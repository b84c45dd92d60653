#pragma once
// The Qt implementations of what the core asks of its host: an event pump for loops that
// wait, the modal dialogs, and a keyboard that takes the keys typed while a command runs.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <vector>
#include <filesystem>
#include <string>
#include <string_view>
#include <functional>

#include "platform/app_messages.h"
#include "platform/event_pump.h"
#include "shell/dialogs.h"
#include "base/session_state.h"
#include "shell/ini_access.h"

namespace varnok::ui {

// Paces the repaints of every window: a repaint after a quiet spell goes out at once, but
// repaints asked for while changes keep coming (a macro of STEPs, each of which asks for
// some) wait until kBusyMs after the last one, so painting never takes the most of a run and
// nothing waits for a paint it cannot see. Installed on the application where windows are
// shown; what a repaint shows is the state at its time, so none is lost, only merged.
class RepaintPacer final : public QObject {
public:
    static constexpr int kBusyMs = 100;
    RepaintPacer();
    ~RepaintPacer() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();
    QElapsedTimer painted_;
    QTimer timer_;
    std::vector<QPointer<QObject>> waiting_;
    bool releasing_ = false;
};

// Where no display shows the windows (the offscreen platform), nobody can see what they
// paint: their expose and update requests are dropped, so the windows never paint into their
// backing stores. A window's picture taken on purpose (QWidget::grab) still paints.
class UnseenPaintFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class QtEventPump final : public EventPump {
public:
    void process_events() override;
    // Runs before the pending events are handled (the main window brings its controls up
    // to date before a click inside a running command can reach them).
    std::function<void()> before_events;
};

// File chooser, message box and the three-button question as modal Qt dialogs.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    std::optional<std::string> choose_file(const FileDialogRequest& request) override;
    void message_box(std::string_view caption, std::string_view text) override;
    int ask_three_buttons(std::string_view caption, std::string_view message,
                          std::string_view button1, std::string_view button2,
                          std::string_view button3) override;
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter,
                                                    const std::string& directory) override;

private:
    QPointer<QWidget> parent_;
};

// "Macro/Script File (*.mac) | *.mac;*.brevik" in the dialog's own filter syntax.
QString qt_file_filter(std::string_view filter);

// Keys typed into the command windows (the main and status windows) while a command runs go
// to the waiting command (and ESC stops a playing macro file or a run). A dialog or a window
// that a command opened keeps its own keys: they are typed into it, never queued for later.
class QtKeyboard final : public QObject, public Keyboard {
    Q_OBJECT
public:
    // `command_window` tells whether a top-level window is one whose keys reach the running
    // command.
    QtKeyboard(SessionState& state, std::function<bool(const QWidget*)> command_window, QObject* parent = nullptr);
    std::optional<char> poll_key() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool for_running_command(QObject* watched) const;
    SessionState& state_;
    std::function<bool(const QWidget*)> command_window_;
    std::deque<char> keys_;
};

// Width, height and logical dots per inch of the primary screen.
ScreenInfo primary_screen_info();

// "Back to Editor" of the debuggers and programmers: the message goes to every program of
// the set (the running editor comes forward on it; `messages` may be null or closed). With no
// editor holding a message socket, `editor` is started (empty: Scrivel from the tool set's
// programs folder). The status line to write: what was started, or why nothing could be
// (error set); empty when a running editor was reached.
struct BackToEditor {
    std::string line;
    bool error = false;
};
BackToEditor back_to_editor(AppMessages* messages, std::string_view message, std::filesystem::path editor);

} // namespace varnok::ui
