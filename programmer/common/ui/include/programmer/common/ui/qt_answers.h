#pragma once
// What the windowed programmers ask their user: input boxes that ask again until the answer
// reads as a number, the file chooser, yes-or-no questions and error boxes, as modal Qt
// dialogs (object names "InputBox", "FileChooser", "Question", "ErrorBox", so a scripted
// user can find them). Without anybody to answer (no display) every question is cancelled
// and the error boxes are written to the error stream.
#include <QPointer>
#include <QWidget>
#include <iosfwd>
#include <string>

#include "programmer/common/answers.h"

namespace varnok::programmer::ui {

class QtAnswers final : public Answers {
public:
    // `title`: the program's title, the caption of the input boxes that name none and of the
    // questions.
    explicit QtAnswers(std::string title, QWidget* parent = nullptr) : title_(std::move(title)), parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    std::optional<std::uint32_t> hex_value(std::string_view prompt, std::size_t max_chars,
                                           std::string_view initial = {}) override;
    std::optional<std::uint32_t> decimal_value(std::string_view prompt, std::size_t max_chars,
                                               std::string_view initial = {}) override;
    std::optional<std::string> text(std::string_view caption, std::string_view prompt, std::size_t max_chars,
                                    std::string_view initial = {}) override;
    std::optional<std::string> choose_file(FileKind kind, std::string_view title, std::string_view filter,
                                           const std::string& directory) override;
    bool yes_no(std::string_view question) override;
    void error_box(std::string_view text) override;

private:
    std::optional<std::string> ask(std::string_view caption, std::string_view prompt, std::size_t max_chars,
                                   std::string_view initial);

    std::string title_;
    QPointer<QWidget> parent_;
};

// No display: nobody answers.
class UnattendedAnswers final : public Answers {
public:
    explicit UnattendedAnswers(std::ostream& err) : err_(err) {}
    std::optional<std::uint32_t> hex_value(std::string_view, std::size_t, std::string_view = {}) override {
        return std::nullopt;
    }
    std::optional<std::uint32_t> decimal_value(std::string_view, std::size_t, std::string_view = {}) override {
        return std::nullopt;
    }
    std::optional<std::string> text(std::string_view, std::string_view, std::size_t, std::string_view = {}) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_file(FileKind, std::string_view, std::string_view,
                                           const std::string&) override {
        return std::nullopt;
    }
    bool yes_no(std::string_view) override { return false; }
    void error_box(std::string_view text) override;

private:
    std::ostream& err_;
};

} // namespace varnok::programmer::ui
