#include "shell/ui/qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "base/kstring.h"
#include "platform/tool_set.h"

namespace varnok::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

RepaintPacer::RepaintPacer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { release(); });
}

RepaintPacer::~RepaintPacer() = default;

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType() || releasing_) return false;
    if (!painted_.isValid() || painted_.elapsed() >= kBusyMs) {
        painted_.start();
        return false;
    }
    // Held back: the window's repaint manager asks no more until this request is handled, so
    // the one posted again when the interval is over paints everything asked for meanwhile.
    waiting_.emplace_back(watched);
    if (!timer_.isActive()) timer_.start(static_cast<int>(kBusyMs - painted_.elapsed()));
    return true;
}

void RepaintPacer::release() {
    painted_.start();
    std::vector<QPointer<QObject>> waiting;
    waiting.swap(waiting_);
    releasing_ = true;
    for (const auto& w : waiting) {
        if (!w) continue;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(w, &request);
    }
    releasing_ = false;
}

bool UnseenPaintFilter::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    return (type == QEvent::Expose || type == QEvent::UpdateRequest) && (watched->isWidgetType() || watched->isWindowType());
}

void QtEventPump::process_events() {
    if (before_events) before_events();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString qt_file_filter(std::string_view filter) {
    // Pairs of description and pattern list separated by "|"; the dialog wants
    // "Description (*.a *.b)" entries separated by ";;".
    QStringList parts = qs(filter).split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].trimmed().split(';', Qt::SkipEmptyParts);
        for (auto& p : patterns) p = p.trimmed();
        if (description.contains('(')) description = description.left(description.indexOf('(')).trimmed();
        entries << description + " (" + patterns.join(' ') + ")";
    }
    if (entries.isEmpty()) entries << "All files (*)";
    return entries.join(";;");
}

std::optional<std::string> QtDialogs::choose_file(const FileDialogRequest& request) {
    QFileDialog dialog(parent_, qs(request.title), qs(request.initial_directory), qt_file_filter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.default_extension.empty()) dialog.setDefaultSuffix(qs(request.default_extension));
    if (!request.file_name.empty()) dialog.selectFile(qs(request.file_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toLocal8Bit().toStdString();
}

void QtDialogs::message_box(std::string_view caption, std::string_view text) {
    QMessageBox::information(parent_, qs(caption), qs(text));
}

int QtDialogs::ask_three_buttons(std::string_view caption, std::string_view message,
                                 std::string_view button1, std::string_view button2,
                                 std::string_view button3) {
    QMessageBox box(QMessageBox::Question, qs(caption), qs(message), QMessageBox::NoButton, parent_);
    std::vector<QPushButton*> buttons;
    for (auto text : {button1, button2, button3})
        if (!text.empty()) buttons.push_back(box.addButton(qs(text), QMessageBox::ActionRole));
    if (buttons.empty()) return -1;
    // Escape and the window's close button answer with the last button (No, Cancel); with
    // no escape button the box refuses both and only a click can end the question.
    box.setEscapeButton(buttons.back());
    // Each answer also takes the key of its first letter (Y, N, ...) where that letter is its own.
    for (QPushButton* b : buttons) {
        const QString text = b->text();
        if (text.isEmpty() || text.contains('&')) continue;
        const QChar first = text.at(0).toUpper();
        const auto same = std::count_if(buttons.begin(), buttons.end(),
                                        [&](QPushButton* o) { return !o->text().isEmpty() && o->text().at(0).toUpper() == first; });
        if (same == 1) b->setShortcut(QKeySequence(QString(first)));
    }
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i) + 1;
    return -1;  // closed or Escape
}

std::optional<std::string> QtDialogs::complete_output_file(std::string_view name, std::string_view title,
                                                           std::string_view filter,
                                                           const std::string& directory) {
    const std::string n = trim_blanks(name);
    if (!n.empty() && n.find('*') == std::string::npos && n.find('?') == std::string::npos) {
        PlainLogfileDialogs plain;
        return plain.complete_output_file(n, title, filter, directory);
    }
    FileDialogRequest request;
    request.title = std::string(title);
    request.filter = std::string(filter);
    request.initial_directory = directory;
    request.save = true;
    return choose_file(request);
}

QtKeyboard::QtKeyboard(SessionState& state, std::function<bool(const QWidget*)> command_window, QObject* parent)
    : QObject(parent), state_(state), command_window_(std::move(command_window)) {}

std::optional<char> QtKeyboard::poll_key() {
    // A key typed for a command that has ended must not stop the next one.
    if (!state_.command_running) keys_.clear();
    if (keys_.empty()) return std::nullopt;
    const char c = keys_.front();
    keys_.pop_front();
    return c;
}

bool QtKeyboard::for_running_command(QObject* watched) const {
    // A dialog, a menu or a window a command opened takes its keys itself.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    return command_window_ && command_window_(widget->window());
}

bool QtKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (!state_.command_running) {
        if (!keys_.empty()) keys_.clear();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && for_running_command(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const char c = key->key() == Qt::Key_Escape ? '\x1b'
                       : !text.isEmpty()            ? static_cast<char>(text.at(0).toLatin1())
                                                    : '\0';
        if (c != '\0') {
            // The session takes it from poll_key: ESC ends a playing macro file there, as it
            // does for every keyboard.
            keys_.push_back(c);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

ScreenInfo primary_screen_info() {
    ScreenInfo info;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        info.width = screen->geometry().width();
        info.height = screen->geometry().height();
        info.pixels_per_inch = static_cast<int>(screen->logicalDotsPerInch() + 0.5);
    }
    return info;
}

namespace {

// Whether a program of that file name holds a message socket in `folder` (each socket is
// named by its program's process id).
bool program_has_socket(const std::filesystem::path& folder, const std::string& file_name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const auto dash = name.find('-');
        if (dash == std::string::npos || entry.path().extension() != ".sock") continue;
        const auto exe = std::filesystem::read_symlink("/proc/" + name.substr(0, dash) + "/exe", ec);
        if (!ec && exe.filename() == file_name) return true;
    }
    return false;
}

}  // namespace

BackToEditor back_to_editor(AppMessages* messages, std::string_view message, std::filesystem::path editor) {
    if (editor.empty()) editor = programs_folder() / "Scrivel";
    if (messages && messages->is_open()) {
        messages->broadcast(message);
        if (program_has_socket(messages->folder(), editor.filename().string())) return {};
    }
    if (QProcess::startDetached(QString::fromStdString(editor.string()), {}))
        return {"Starting the editor (" + editor.filename().string() + ") ...", false};
    return {"Back to Editor: no editor is running and " + editor.string() + " could not be started.", true};
}

} // namespace varnok::ui
