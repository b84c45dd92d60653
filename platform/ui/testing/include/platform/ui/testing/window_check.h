#pragma once
// What a person would find cut in a window as it is laid out now: a label, button, check box,
// group title, list or field whose text is wider (or, wrapped, taller) than the control; a
// scroll area that scrolls sideways; a control that reaches past its parent's or its window's
// edge; controls that lie over each other; a window larger than the smallest screen the
// programs support. The windows' tests open every window and dialog of a program and run it
// over each; with VARNOK_SCREENSHOT_DIR set, each window's picture is saved there as well.
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace varnok::ui::layout {

// The smallest screen every window must fit on whole.
inline constexpr QSize kSmallestScreen{1024, 768};

// One line per fault found in `window` and its visible children, each naming the control by
// its class and text ("QLabel \"Refresh List\": text needs 97 px, has 80"); empty when nothing
// is cut.
std::vector<std::string> clipped_parts(const QWidget& window, QSize screen = kSmallestScreen);

// Lets `window` (shown already) settle: pending layout requests and events are handled.
void settle(QWidget& window);

// Settles `window`, saves its picture as `name`.png in $VARNOK_SCREENSHOT_DIR when that is set,
// and returns clipped_parts. `name` says which program and window it is ("brevikhcs08_cpu").
std::vector<std::string> check_window(QWidget& window, const std::string& name);

// Runs `open`, which brings up a modal dialog and returns once it is closed. While the dialog
// is up, `prepare` (optional) works its controls, the dialog is checked as check_window does and
// then closed by `close` (by default: rejected, as Escape does). The dialog is the first modal
// window that comes up and that `accept` (optional) takes; others are closed unchecked and
// named in the result. Returns the faults found, or a line saying the dialog never came up.
struct ModalCheck {
    std::function<void()> open{};
    std::function<bool(QWidget*)> accept{};
    std::function<void(QWidget*)> prepare{};
    std::function<void(QWidget*)> close{};
};
std::vector<std::string> check_modal(const ModalCheck& check, const std::string& name);

// The lines of `problems` as one text for a test's failure message.
std::string describe(const std::vector<std::string>& problems);

}  // namespace varnok::ui::layout
