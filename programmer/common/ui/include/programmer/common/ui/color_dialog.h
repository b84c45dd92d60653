#pragma once
// The colour editor over ColorEditor: the registered colour entries, the 16-colour grid (left
// button: foreground, right button: background), the "Use Defaults For" boxes and a preview.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <array>

#include "shell/colors.h"

namespace varnok::programmer::ui {

class ColorDialog final : public QDialog {
    Q_OBJECT
public:
    ColorDialog(WindowColors& colors, Clock& clock, QWidget* parent = nullptr);

    QListWidget* entries() const { return list_; }
    QPushButton* cell(int n) const { return cells_.at(static_cast<std::size_t>(n)); }
    QPushButton* ok_button() const { return ok_; }
    ColorEditor& editor() { return editor_; }

private:
    void refresh();

    ColorEditor editor_;
    QListWidget* list_;
    std::array<QPushButton*, 16> cells_{};
    QCheckBox* fg_default_;
    QCheckBox* bg_default_;
    QLabel* preview_;
    QLabel* error_;
    QPushButton* ok_;
};

} // namespace varnok::programmer::ui
