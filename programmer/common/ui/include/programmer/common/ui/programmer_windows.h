#pragma once
// The windowed programmers' child windows: the command pick list (rows of the chosen
// module's commands, inactive ones greyed, two-letter type-ahead), the configuration window
// (module, object file, base, security, serial file, the algorithm's comments) and the
// algorithm source window.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "programmer/common/window_models.h"
#include "shell/pick_list.h"

namespace varnok::programmer::ui {

class PickListWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PickListWindow(QWidget* parent = nullptr);

    // setup_pick_list_window: caption, the rows' text callback, the choose callback (row from
    // 1), the row to select (from 1) and the number of rows.
    void setup(const std::string& caption, PickItemText item_text, std::function<void(int)> choose, int current,
               int count);

    // A typed character for the type-ahead (the platform's keystroke service delivers it).
    void type_char(char c);
    // Enter, OK and double click: the selected row runs when it is active, or always when
    // inactive rows go to the choose callback too.
    void choose_selected();
    // Inactive rows go to the choose callback too (whose dispatcher says the command is not
    // active) instead of being passed over.
    void set_choose_inactive_rows(bool on) { choose_inactive_rows_ = on; }
    // The window comes forward with the focus in its list (the type-ahead starts afresh).
    void bring_forward();

    QListWidget* list() const { return list_; }
    QLabel* hot_key_label() const { return hot_key_; }
    QPushButton* ok_button() const { return ok_; }
    const PickList* model() const { return model_.get(); }

    // Keys typed here go on to the programmer's key forwarding (Esc while a command runs).
    std::function<void(char)> forward_key;
    // How inactive rows are drawn ("Programming Command Window - Disabled").
    void set_disabled_colours(const QColor& text, const QColor& background);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync_selection();
    void redraw_rows();

    std::unique_ptr<PickList> model_;
    std::function<void(int)> choose_;
    QColor disabled_text_{128, 128, 128};
    QColor disabled_background_;
    QListWidget* list_;
    QLabel* hot_key_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool choose_inactive_rows_ = false;
};

class ConfigurationWindow final : public QWidget {
    Q_OBJECT
public:
    ConfigurationWindow(const ProgrammerWindowsModel& model, QWidget* parent = nullptr);
    // Shows the model's lines again.
    void refresh();
    QLabel* label(const char* name) const;

    std::function<void(char)> forward_key;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh_lines();
    const ProgrammerWindowsModel& model_;
    QLabel* module_;
    QLabel* object_;
    QLabel* base_;
    QLabel* secured_caption_;
    QLabel* secured_;
    QLabel* serial_;
    QLabel* next_serial_;
    std::array<QLabel*, 6> comments_{};
};

class AlgorithmSourceWindow final : public QDialog {
    Q_OBJECT
public:
    explicit AlgorithmSourceWindow(QWidget* parent = nullptr);
    void set_lines(const std::vector<std::string>& lines);
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_;
};

} // namespace varnok::programmer::ui
