#pragma once
// The code window (TDIS_CODE1): a list of rows with the glyph gutter, painted from the
// model's row texts, glyphs and colours; its pop-up menu, mouse and keys go to the model.
// Also the small Qt helpers the debugger windows share: colours of the registry, input boxes
// and pick lists of the window actions, a fixed-pitch font and its metrics.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <functional>

#include "shell/ui/status_list.h"
#include "windows/code_window_model.h"
#include "windows/ui/row_view.h"

namespace varnok::ui {

// A registry colour (0x00BBGGRR or a system colour) in the widget's palette (the
// application's when none is given).
QColor qt_color(ColorValue value, const QPalette& palette = QPalette());
WindowMetrics measure_metrics(const QFont& font);
// Input boxes and pick lists as Qt dialogs over `parent` (none without a display: Cancel);
// the pick lists in `pick_colors` (pick_list_color_roles()) when given.
void use_qt_boxes(LoopWindowActions& actions, QWidget* parent, bool headless,
                  const ColorRoleSet* pick_colors = nullptr);

class CodeWindow final : public QWidget {
    Q_OBJECT
public:
    CodeWindow(CodeWindowModel& model, ColorRoleSet& colors, QWidget* parent = nullptr);

    // The model changed: caption, scroll position, rows.
    void model_changed();
    // Tells the model the list's client size (also while the window is hidden, when the
    // list has not been laid out: then from the window's size).
    void sync_client_size();
    VirtualRowView* list() const { return list_; }
    // Paints one glyph (0-9) into a 40 x `height` rectangle at `origin`.
    static void paint_glyph(QPainter& painter, int glyph, const QPoint& origin, int height);

    // A row was clicked (the other window deselects its rows).
    std::function<void(int window, std::int64_t row)> on_row_clicked;
    // A command runs: the view reads nothing of the target (scrolling shows what is listed).
    std::function<bool()> busy;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void paint_row(QPainter& painter, std::int64_t row, const QRect& rect);
    bool key(QKeyEvent* event);
    void show_menu(const QPoint& global);
    bool is_busy() const { return busy && busy(); }

    CodeWindowModel& model_;
    ColorRoleSet& colors_;
    VirtualRowView* list_;
    int last_x_ = 0;
};

} // namespace varnok::ui
