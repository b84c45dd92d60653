/*
 * Gets answers from the user through modal Qt dialogs, each call blocking until its dialog closes.
 * Text and number questions all go through ask(), and the number forms repeat it until the text
 * parses. An empty optional means the user cancelled, which differs from an empty string given as
 * an answer. The unattended variant writes its error text to a stream and waits for nobody.
 */
#include "programmer/common/ui/qt_answers.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <ostream>

#include "base/kstring.h"
#include "shell/ui/qt_platform.h"

namespace varnok::programmer::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toLocal8Bit().toStdString(); }
} // namespace

// An empty caption falls back to title_. Cancelling gives no value, while OK on an empty field
// gives an empty string.
std::optional<std::string> QtAnswers::ask(std::string_view caption, std::string_view prompt, std::size_t max_chars,
                                          std::string_view initial) {
    QInputDialog dialog(parent_);
    dialog.setObjectName("InputBox");
    dialog.setWindowTitle(qs(caption.empty() ? std::string_view(title_) : caption));
    dialog.setLabelText(qs(prompt));
    dialog.setTextValue(qs(initial));
    // The field limits characters, but the result is counted in bytes after conversion, where one
    // character may take several. The cut below therefore still matters: with a limit of 4, three
    // two-byte characters fit the field but make 6 bytes.
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(static_cast<int>(max_chars));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return str(dialog.textValue()).substr(0, max_chars);
}

std::optional<std::uint32_t> QtAnswers::hex_value(std::string_view prompt, std::size_t max_chars,
                                                  std::string_view initial) {
    // Asked again until the answer reads as a hexadecimal number; a wrong answer stays in the
    // field, with a beep, so a typo is corrected rather than typed again.
    std::string shown(initial);
    for (;;) {
        const auto answer = ask({}, prompt, max_chars, shown);
        if (!answer) return std::nullopt;
        std::uint32_t value = 0;
        // The "$" makes the parser read the digits as hexadecimal, so 1F becomes "$1F" and gives
        // 31. The user types no prefix.
        const std::string t = trim_blanks(*answer);
        if (!t.empty() && text_to_long("$" + t, value)) return value;
        shown = *answer;
        QApplication::beep();
    }
}

// Same loop as hex_value(), but parsed as a signed number, so -1 is asked again and the largest
// answer is 2147483647. Cancelling is the only way out without a number.
std::optional<std::uint32_t> QtAnswers::decimal_value(std::string_view prompt, std::size_t max_chars,
                                                      std::string_view initial) {
    std::string shown(initial);
    for (;;) {
        const auto answer = ask({}, prompt, max_chars, shown);
        if (!answer) return std::nullopt;
        std::int32_t value = 0;
        const std::string t = trim_blanks(*answer);
        if (!t.empty() && text_to_long(t, value) && value >= 0) return static_cast<std::uint32_t>(value);
        shown = *answer;
        QApplication::beep();
    }
}

std::optional<std::string> QtAnswers::text(std::string_view caption, std::string_view prompt, std::size_t max_chars,
                                           std::string_view initial) {
    return ask(caption, prompt, max_chars, initial);
}

std::optional<std::string> QtAnswers::choose_file(FileKind kind, std::string_view title, std::string_view filter,
                                                  const std::string& directory) {
    QFileDialog dialog(parent_, qs(title), qs(directory), varnok::ui::qt_file_filter(filter));
    dialog.setObjectName("FileChooser");
    // Our own dialog, so it behaves the same on every desktop (and can be driven in tests).
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    (void)kind;
    // Only a file that already exists can be accepted, and only one.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return str(dialog.selectedFiles().front());
}

// Anything other than Yes counts as no, including closing the box without pressing a button.
bool QtAnswers::yes_no(std::string_view question) {
    QMessageBox box(QMessageBox::Question, qs(title_), qs(question), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.setObjectName("Question");
    return box.exec() == QMessageBox::Yes;
}

void QtAnswers::error_box(std::string_view text) {
    QMessageBox box(QMessageBox::Critical, "Error", qs(text), QMessageBox::Abort, parent_);
    box.setObjectName("ErrorBox");
    box.exec();
}

// The endl flushes, so the message is out even if the program ends soon after.
void UnattendedAnswers::error_box(std::string_view text) { err_ << text << std::endl; }

} // namespace varnok::programmer::ui
