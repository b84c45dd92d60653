#pragma once
// The programmers' memory window ("Memory Window 1") over MemoryWindowModel, opened modally by
// SM over the chosen module, and the modify-memory dialog a double click opens over
// ModifyMemoryModel.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>

#include "programmer/common/modify_memory_model.h"

namespace varnok::programmer::ui {

class ModifyMemoryDialog;

// The rows, drawn in a fixed-pitch font.
class MemoryRowsView final : public QWidget {
    Q_OBJECT
public:
    MemoryRowsView(MemoryWindowModel& model, QWidget* parent = nullptr);
    int char_width() const;
    int row_height() const { return 15; }
    QPoint last_mouse_down() const { return last_down_; }

Q_SIGNALS:
    void double_clicked(QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    MemoryWindowModel& model_;
    QPoint last_down_;
};

class MemoryWindow final : public QDialog {
    Q_OBJECT
public:
    MemoryWindow(MemoryWindowModel& model, SessionState& state, QWidget* parent = nullptr);

    // Rebuilds the rows from the target and redraws them (refresh_memory_windows).
    void refresh();
    // Redraws the rows that show `address` (memory_windows_refresh_address).
    void refresh_address(std::uint32_t address);
    // The double click's action at a point of the rows.
    void open_modify_dialog_at(QPoint position);

    MemoryRowsView* rows() const { return rows_; }
    QScrollBar* scroll_bar() const { return scroll_; }
    ModifyMemoryDialog* modify_dialog() const { return dialog_; }
    MemoryWindowModel& model() { return model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void relayout();
    void sync_scroll_bar();

    MemoryWindowModel& model_;
    SessionState& state_;
    ModifyMemoryModel modify_;
    MemoryRowsView* rows_;
    QScrollBar* scroll_;
    ModifyMemoryDialog* dialog_;
    bool sizing_ = false;
};

class ModifyMemoryDialog final : public QDialog {
    Q_OBJECT
public:
    ModifyMemoryDialog(ModifyMemoryModel& model, QWidget* parent = nullptr);

    // Opens modally at `address`.
    int run(std::uint32_t address);

    QLineEdit* address_edit() const { return address_; }
    QLabel* present_label() const { return present_; }
    QLineEdit* value_edit() const { return value_; }
    QPushButton* back_button() const { return back_; }
    QPushButton* forward_button() const { return forward_; }
    QPushButton* equals_button() const { return equals_; }
    QPushButton* ok_button() const { return ok_; }
    QRadioButton* word_button() const { return word_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void show_value();
    void after(ModifyMemoryModel::Apply result);

    ModifyMemoryModel& model_;
    QLineEdit* address_;
    QLabel* present_;
    QLineEdit* value_;
    QRadioButton* byte_;
    QRadioButton* word_;
    QRadioButton* long_;
    QPushButton* back_;
    QPushButton* forward_;
    QPushButton* equals_;
    QPushButton* ok_;
};

} // namespace varnok::programmer::ui
