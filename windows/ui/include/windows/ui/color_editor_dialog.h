#pragma once
// The colour editor (COLORS): the registered colour entries, the 16-colour grid (left button
// foreground, right button background), the "Use Defaults For:" boxes and a preview, over
// the ColorEditor presenter.
#include <QDialog>

#include <functional>

#include "shell/colors.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace varnok::ui {

class ColorGrid;

class ColorEditorDialog final : public QDialog {
    Q_OBJECT
public:
    ColorEditorDialog(WindowColors& colors, Clock& clock, QWidget* parent = nullptr);

    // Shows the editor modally; true when OK applied changed colours.
    bool edit();

    ColorEditor& editor() { return editor_; }
    QListWidget* list() const { return list_; }
    ColorGrid* grid() const { return grid_; }

    // Help: the program opens the window's help topic, or says why it cannot.
    std::function<void()> on_help;

private:
    void sync();

    WindowColors& colors_;
    ColorEditor editor_;
    QListWidget* list_;
    ColorGrid* grid_;
    QCheckBox* fg_default_;
    QCheckBox* bg_default_;
    QLabel* preview_;
    QLabel* error_;
    QPushButton* help_;
};


}  // namespace varnok::ui
