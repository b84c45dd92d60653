#pragma once
// What a person would find cut in a window as it is laid out now: a label, button, check box,
// group title, list or field whose text is wider (or, wrapped, taller) than the control; a
// scroll area that scrolls sideways; a control that reaches past its parent's or its window's
// edge; controls that lie over each other; a window larger than the smallest screen the
// programs support. The windows' tests open every window and dialog of a program and run it
// over each; with VARNOK_SCREENSHOT_DIR set, each window's picture is saved there as well.
#include <QSize>
#include <QWidget>
#include <QString>

#include <functional>
#include <set>
#include <string>
#include <vector>


namespace varnok::test::layout {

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
    // Run after the check while the dialog is still up (optional): the faults of the windows it
    // opens in turn (an address dialog of the connection dialog).
    std::function<std::vector<std::string>(QWidget*)> after{};
    // A dialog that comes up first on the way to the one checked (a pick list before the
    // window it opens): `answer` answers it and says true, or says false for the others.
    std::function<bool(QWidget*)> answer{};
    // The same for the dialogs that come up after the one checked was closed (a file chooser
    // the program asks with next); the others are closed as Escape closes them.
    std::function<bool(QWidget*)> then{};
};
std::vector<std::string> check_modal(const ModalCheck& check, const std::string& name);

// Runs `step`, answering every modal dialog that comes up meanwhile by `answer` (when given and
// it says true) or else with OK (a first start's information box); the dialogs' titles in the
// order they came.
std::vector<std::string> answer_modals_while(const std::function<void()>& step,
                                             const std::function<bool(QWidget*)>& answer = {});

// The lines of `problems` as one text for a test's failure message.
std::string describe(const std::vector<std::string>& problems);

// A shown window whose class is (or derives from) `window_class`, as QObject::inherits names
// it ("varnok::ui::StatusWindow"), or else a shown widget of that class inside another window
// (an MDI area's sub-window); null when none is shown.
QWidget* shown_window(const char* window_class);
// Every window made so far (shown or not) whose class is one of the program's own (not Qt's
// menus, pop-ups and message boxes) and not in `checked`: a window nobody's table opened.
std::vector<std::string> unchecked_windows(const std::set<std::string>& checked);

// One row of a program's window table: how a person opens the window, and its class.
template <typename Program>
struct WindowRow {
    const char* name;          // the picture's name ("brevikhcs08_cpu") and the failure's title
    const char* window_class;  // the window's class, as QObject::inherits names it
    bool modal;                // `open` returns once the dialog is closed again
    std::function<void(Program&)> open;
    std::function<void(QWidget*)> prepare{};  // works the controls before the check (optional)
    std::function<void(QWidget*)> close{};    // closes a modal dialog (optional; default: reject)
    std::function<std::vector<std::string>(QWidget*)> after{};  // as ModalCheck::after
    std::function<bool(QWidget*)> answer{};                     // as ModalCheck::answer
};

// Opens each row's window of `program`, checks it and closes (or hides) it again; the classes
// checked go into `checked`. One line per fault, each led by the row's name.
template <typename Program>
std::vector<std::string> check_rows(Program& program, const std::vector<WindowRow<Program>>& rows,
                                    std::set<std::string>& checked) {
    std::vector<std::string> problems;
    for (const WindowRow<Program>& row : rows) {
        std::vector<std::string> found;
        if (row.modal) {
            const char* window_class = row.window_class;
            found = check_modal({.open = [&] { row.open(program); },
                                 .accept = [window_class](QWidget* w) { return w->inherits(window_class); },
                                 .prepare = row.prepare,
                                 .close = row.close,
                                 .after = row.after,
                                 .answer = row.answer},
                                row.name);
        } else {
            row.open(program);
            if (QWidget* window = shown_window(row.window_class)) {
                if (row.prepare) row.prepare(window);
                found = check_window(*window, row.name);
                if (row.after) {
                    const std::vector<std::string> more = row.after(window);
                    found.insert(found.end(), more.begin(), more.end());
                }
                if (window->isWindow()) window->hide();
            } else {
                found.push_back(std::string(row.window_class) + " is not shown");
            }
        }
        checked.insert(row.window_class);
        for (const std::string& line : found) problems.push_back(std::string(row.name) + ": " + line);
    }
    return problems;
}

}  // namespace varnok::test::layout
