#pragma once
// The colour editor (COLORS): the registered colour entries, the 16-colour grid (left button
// foreground, right button background), the "Use Defaults For:" boxes and a preview, over
// the ColorEditor presenter.
#include <QDialog>

#include "shell/colors.h"

class QCheckBox;
class QLabel;
class QListWidget;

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
};

// A colour as Qt draws it (0x00BBGGRR; the button face colour from the palette).
QColor qt_color(ColorValue value);

}  // namespace varnok::ui
