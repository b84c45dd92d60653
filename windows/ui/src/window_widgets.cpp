/*
 * Small helpers shared by the windows. ClickLabel turns left-button presses into callbacks, and
 * the free functions colour a register window, run a modal dialog with a hook, and restore a
 * window's saved layout.
 */
#include "windows/ui/window_widgets.h"

#include <QDialog>
#include <QMouseEvent>
#include <QTimer>

#include "shell/ini_access.h"
#include "windows/ui/code_window.h"
#include "windows/ui/status_window.h"

namespace varnok::ui {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && on_click) on_click();
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // QWidget's double-click handler calls mousePressEvent(), so on_click runs for the second
    // press too, before on_double_click.
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
}

void apply_register_colors(QWidget& window, std::span<QLabel* const> names, std::span<QLabel* const> values,
                           const ColorRoleSet& colors) {
    const auto role = [](CpuColor c) { return static_cast<std::size_t>(c); };
    QPalette p = window.palette();
    p.setColor(QPalette::Window, qt_color(colors.background(role(CpuColor::background)), p));
    window.setPalette(p);
    window.setAutoFillBackground(true);
    const auto paint = [](std::span<QLabel* const> labels, ColorValue color) {
        for (QLabel* label : labels) {
            // Starting from the label's own palette changes the text colour alone.
            QPalette lp = label->palette();
            lp.setColor(QPalette::WindowText, qt_color(color, lp));
            label->setPalette(lp);
        }
    };
    paint(names, colors.foreground(role(CpuColor::names)));
    paint(values, colors.foreground(role(CpuColor::values)));
}

int exec_dialog(QDialog& dialog, const std::function<void(QDialog&)>& shown) {
    // exec() blocks, so the hook is queued first and runs from the dialog's own event loop. With
    // the dialog as context, destroying it cancels the call.
    if (shown) QTimer::singleShot(0, &dialog, [&dialog, shown] { shown(dialog); });
    return dialog.exec();
}

void read_layout(SessionState& state, QWidget& window, std::string_view name, bool visible) {
    // The window's present layout is the starting value that the ini read works on.
    WindowLayout layout = capture_layout(window);
    layout.visible = visible;
    IniAccess(state).read_window_layout(state.desktop_file_name, name, layout);
    apply_layout(window, layout);
}

}  // namespace varnok::ui
