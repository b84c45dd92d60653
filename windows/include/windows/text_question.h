#pragma once
// A one-line text question of a target command (CONTROL, DEBUGREG, a byte written while the
// target runs): the input box, or without a display the question and its safe answer on the
// error stream, so that what the question shows (a register's value) is never lost.
#include <QInputDialog>
#include <QString>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace varnok::ui {

inline std::optional<std::string> ask_text_line(bool headless, std::ostream& err, QWidget* parent,
                                                std::string_view caption, std::string_view prompt,
                                                std::size_t max_length) {
    if (headless) {
        err << (caption.empty() ? std::string_view("Question") : caption) << ": " << prompt
            << " - no display to ask, cancelled." << std::endl;
        return std::nullopt;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                                               QString::fromUtf8(prompt.data(), static_cast<qsizetype>(prompt.size())),
                                               QLineEdit::Normal, {}, &ok);
    if (!ok) return std::nullopt;
    return text.left(static_cast<qsizetype>(max_length)).toStdString();
}

}  // namespace varnok::ui
