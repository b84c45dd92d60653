#pragma once
// Small Qt pieces the debuggers' windows share: a label that reports clicks, the colours of a
// register window, and a modal dialog run that tests can reach once the dialog is up.
#include <QLabel>
#include <functional>
#include <span>
#include <string_view>

#include "base/session_state.h"
#include "windows/color_roles.h"

class QDialog;

namespace varnok::ui {

// A label that reports mouse presses and double-clicks.
class ClickLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void()> on_click;
    std::function<void()> on_double_click;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A register window in the CPU window's colour roles: the name labels, the value labels and
// the window's background.
void apply_register_colors(QWidget& window, std::span<QLabel* const> names, std::span<QLabel* const> values,
                           const ColorRoleSet& colors);

// Runs `dialog` modally; `shown`, when set, is called once the dialog is up (tests answer it
// from there).
int exec_dialog(QDialog& dialog, const std::function<void(QDialog&)>& shown);

// The window's layout from the desktop file under `name`; `visible` when the file has none.
void read_layout(SessionState& state, QWidget& window, std::string_view name, bool visible);

}  // namespace varnok::ui
