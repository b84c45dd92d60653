#pragma once
// TAsmWin, the line assembler window of every debugger: the current instruction, the new one
// and the address; Enter assembles, "." closes, Exit and Escape echo "." and close. A thin
// view over a LineAssemblerWindowModel.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "windows/line_assembler_window.h"

namespace varnok::ui {

class AsmWindow final : public QDialog {
    Q_OBJECT
public:
    explicit AsmWindow(LineAssemblerWindowModel& model, QWidget* parent = nullptr);
    // On show: the model takes the texts of the current address.
    void load();
    QLineEdit* edit() const { return edit_; }
    QLabel* address_label() const { return address_; }
    QLabel* instruction_label() const { return current_; }
    QLabel* error_label() const { return error_; }
    void press_enter();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void show_texts();

    LineAssemblerWindowModel& model_;
    QLabel* current_;
    QLineEdit* edit_;
    QLabel* address_;
    QLabel* error_;
};

}  // namespace varnok::ui
