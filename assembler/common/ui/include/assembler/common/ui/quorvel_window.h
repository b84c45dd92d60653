#pragma once
// TQuorvelWin, the assemblers' progress window, and TDescribeWin, shown for a start
// without arguments. A run talks to the progress window through ProgressView.
#include <QDialog>
#include <QWidget>
#include <string>
#include <vector>

#include "assembler/common/program.h"

class QLabel;
class QPushButton;

namespace varnok::assembler {

class QuorvelWindow : public QWidget, public ProgressView {
    Q_OBJECT
public:
    explicit QuorvelWindow(QWidget* parent = nullptr);

    // ProgressView
    void set_captions(std::string_view progress, std::string_view description) override;
    void show_main_file(std::string_view name) override;
    void show_current_file(std::string_view name) override;
    void show_status(std::string_view text, bool error) override;
    void show_status_detail(std::string_view text) override;
    void show_current_line(std::uint32_t line) override;
    void show_total_lines(std::uint32_t total) override;
    void enable_ok_button() override;
    void place_window(bool visible) override;
    void process_events() override;
    bool abort_requested() const override { return abort_; }

    bool ok_mode() const { return ok_mode_; }
    QString description_caption() const { return description_caption_; }
    QString text_of(const char* label) const;  // for tests: the text of a named label
    QPushButton* button() const { return button_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void button_clicked();
    void set_label(QLabel* label, const QString& text);

    QLabel* main_file_ = nullptr;
    QLabel* current_file_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* line_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* button_ = nullptr;
    bool ok_mode_ = false;
    bool abort_ = false;
    QString description_caption_;
};

class DescribeWindow : public QDialog {
    Q_OBJECT
public:
    explicit DescribeWindow(const DescriptionTexts& texts, QWidget* parent = nullptr);
};

// The program with its windows: runs the assembly from a 10 ms timer and returns the
// process exit code. A run that ends at once (under "^", or quiet where nothing is left
// to show) closes the window by itself.
int run_with_window(int& argc, char** argv, const ProgramSpec& spec, const std::vector<std::string>& args);

}  // namespace varnok::assembler
