/*
 * Walks a window's widget tree and returns lines of text for the places where a text is cut,
 * controls overlap or something reaches past an edge. check_window lets the layouts settle, saves
 * a picture on request and calls clipped_parts, which goes through walk to the check for each kind
 * of control. The checks append to one shared vector, and an empty result means nothing was found.
 * check_modal and answer_modals_while work from a timer, because the call that opens a modal
 * dialog blocks until the dialog closes. A live QApplication is needed throughout.
 */
#include "testing/ui/window_check.h"

#include "platform/ui/text_room.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace varnok::test::layout {
namespace {

// The kinds are tried in order and the window title comes last, so a label shown as a window of
// its own gives its label text. A widget of no listed kind gives an empty string, which where()
// takes as the sign to add the group around it.
std::string text_of(const QWidget& w) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(&w)) text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(&w)) text = button->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(&w)) text = group->title();
    else if (auto* combo = qobject_cast<const QComboBox*>(&w)) text = combo->currentText();
    else if (auto* edit = qobject_cast<const QLineEdit*>(&w)) text = edit->displayText();
    else if (w.isWindow()) text = w.windowTitle();
    // Line breaks and runs of blanks become single blanks, which keeps a report on one line. A cut
    // text has 45 + 3 = 48 characters, so one of exactly 48 stays whole.
    text = text.simplified();
    if (text.size() > 48) text = text.left(45) + "...";
    return text.toStdString();
}

// Class, object name and text, without the parts that are empty: a QPushButton with the object
// name ok and the text Apply reads: QPushButton ok "Apply".
std::string name_of(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (!w.objectName().isEmpty()) name += " " + w.objectName().toStdString();
    const std::string text = text_of(w);
    if (!text.empty()) name += " \"" + text + "\"";
    return name;
}

// The control and, for a control without a text of its own, the nearest group around it.
std::string where(const QWidget& w, const QWidget& window) {
    std::string name = name_of(w);
    if (!text_of(w).empty()) return name;
    // The climb ends below the window, and groups without a title are passed over. An empty combo
    // box in a group titled Port reads: QComboBox in QGroupBox "Port".
    for (const QWidget* up = w.parentWidget(); up && up != &window; up = up->parentWidget())
        if (auto* group = qobject_cast<const QGroupBox*>(up); group && !group->title().isEmpty())
            return name + " in " + name_of(*group);
    return name;
}

// Callers that measure a height add " down" after it, so 40 against 24 reads "needs 40 px, has 24
// down".
std::string px(int need, int have) {
    return "needs " + std::to_string(need) + " px, has " + std::to_string(have);
}

// True only for a direct child of the viewport, whose parent is in turn the scroll area. Deeper
// widgets are found by the climb in scrolled_content. A missing parent or grandparent gives false,
// as qobject_cast passes null through.
bool in_viewport(const QWidget& w) {
    const QWidget* parent = w.parentWidget();
    auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Inside a list's, table's or scroll area's viewport (an MDI area's sub-windows too): what
// shows of it on the window is the scroll's matter.
bool scrolled_content(const QWidget& w, const QWidget& window) {
    // Starts at the widget itself, so a direct child of a viewport counts too, and stops before
    // the window.
    for (const QWidget* up = &w; up && up != &window; up = up->parentWidget())
        if (in_viewport(*up)) return true;
    return false;
}

// Parts of Qt's own compound controls (a spin box's field, a combo box's view) are checked
// through the control that owns them.
bool part_of_compound(const QWidget& w) {
    // Looks one level up only; walk still descends into the part's own children.
    const QWidget* parent = w.parentWidget();
    return parent && (qobject_cast<const QComboBox*>(parent) != nullptr ||
                      qobject_cast<const QAbstractSpinBox*>(parent) != nullptr ||
                      qobject_cast<const QScrollBar*>(parent) != nullptr);
}

// A single & marks the shortcut letter and takes no width, while && shows as one &. The pairs are
// set aside first, or the removal would take both of their characters: "Save && &Close" becomes
// "Save & Close".
QString without_mnemonic(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A label can add two lines, one for its width and one for its height. An empty label, or one
// showing a pixmap, has no text to cut.
void check_label(const QLabel& label, std::vector<std::string>& out, const QWidget& window) {
    if (label.text().isEmpty() || label.pixmap().isNull() == false) return;
    if (label.wordWrap()) {
        // Wrapped: every word fits across, and every line fits down.
        const int widest = label.minimumSizeHint().width();
        if (widest > label.width()) out.push_back(where(label, window) + ": a word " + px(widest, label.width()));
        // The height is asked for at the present width, since a narrower label breaks into more
        // lines. If 150 px across takes 64 px down and the label is 20 high, the report says
        // "needs 64 px, has 20 down".
        const int tall = label.heightForWidth(label.width());
        if (tall > label.height()) out.push_back(where(label, window) + ": wrapped text " + px(tall, label.height()) + " down");
        return;
    }
    const QSize need = label.sizeHint();
    if (need.width() > label.width()) out.push_back(where(label, window) + ": text " + px(need.width(), label.width()));
    if (need.height() > label.height())
        out.push_back(where(label, window) + ": text " + px(need.height(), label.height()) + " down");
}

// Measures widths only. Check boxes and radio buttons are compared with their size hint, push
// buttons with a width worked out here.
void check_button(const QAbstractButton& button, std::vector<std::string>& out, const QWidget& window) {
    if (button.text().isEmpty()) return;
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
        // Indicator, spacing and text: the hint is exactly what the box needs.
        const QSize need = button.sizeHint();
        if (need.width() > button.width()) out.push_back(where(button, window) + ": text " + px(need.width(), button.width()));
        return;
    }
    auto* push = qobject_cast<const QPushButton*>(&button);
    // Other kinds, such as tool buttons, are left unmeasured.
    if (!push) return;
    const QFontMetrics fm = button.fontMetrics();
    // Adds up the contents: a text of 70 px with a 16 px icon gives 70 + 16 + 4 = 90, plus the
    // style's indicator if the button opens a menu. The style then adds its own margins around
    // that in sizeFromContents.
    int w = fm.horizontalAdvance(without_mnemonic(button.text()));
    if (!button.icon().isNull()) w += button.iconSize().width() + 4;
    if (push->menu()) w += button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    QStyleOptionButton option;
    option.initFrom(&button);
    // A style may reserve room for the frame of a default button, so the option has to say whether
    // this button can be one.
    option.features = push->isDefault() || push->autoDefault() ? QStyleOptionButton::AutoDefaultButton
                                                               : QStyleOptionButton::None;
    // Without a text in the option: the style's minimum width for text buttons is no need.
    const int need =
        button.style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(w, fm.height()), &button).width();
    if (need > button.width()) out.push_back(where(button, window) + ": text " + px(need, button.width()));
}

// Measures the title by itself, because the group's own size hint would also count the controls
// laid out inside it. A checkable group has an indicator and a gap before its title, which are
// added.
void check_group(const QGroupBox& group, std::vector<std::string>& out, const QWidget& window) {
    if (group.title().isEmpty()) return;
    const QFontMetrics fm = group.fontMetrics();
    int w = fm.horizontalAdvance(without_mnemonic(group.title()) + QLatin1Char(' '));
    if (group.isCheckable())
        w += group.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &group) +
             group.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &group);
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    const int need = group.style()->sizeFromContents(QStyle::CT_GroupBox, &option, QSize(w, fm.height()), &group).width();
    if (need > group.width()) out.push_back(where(group, window) + ": title " + px(need, group.width()));
}

void check_combo(const QComboBox& combo, std::vector<std::string>& out, const QWidget& window) {
    // The text of an editable box is in its line edit, which walk passes to check_field instead.
    if (combo.isEditable() || combo.count() == 0) return;
    // Every item must show whole in the box's text area when it is the chosen one.
    const QFontMetrics fm = combo.fontMetrics();
    // Only the widest item is reported, and the first of several equally wide: widths of 60, 90
    // and 90 leave `at` at 1.
    int widest = 0, at = 0;
    for (int i = 0; i < combo.count(); ++i) {
        int w = fm.horizontalAdvance(combo.itemText(i));
        if (!combo.itemIcon(i).isNull()) w += combo.iconSize().width() + 4;
        if (w > widest) widest = w, at = i;
    }
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    option.frame = combo.hasFrame();
    // The style's rectangle for the text leaves out the arrow and frame, so it is narrower than
    // the control.
    const int have =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
    if (widest > have) {
        // The name is shortened for the report only, after the measuring: more than 40 characters
        // become 37 + 3 = 40.
        QString item = combo.itemText(at).trimmed();
        if (item.size() > 40) item = item.left(37) + "...";
        out.push_back(where(combo, window) + ": item \"" + item.toStdString() + "\" " + px(widest, have));
    }
}

// Measures the text as displayed now, not the longest one the field could take. A need equal to
// the room passes.
void check_field(const QLineEdit& edit, std::vector<std::string>& out, const QWidget& window) {
    const QString text = edit.displayText();
    if (text.isEmpty()) return;
    const int have = ui::field_text_room(edit);
    const int need = edit.fontMetrics().horizontalAdvance(text);
    // The field inside a spin box is reported under the spin box, the control a reader can find in
    // the window.
    const QWidget& named = edit.parentWidget() && qobject_cast<const QAbstractSpinBox*>(edit.parentWidget())
                               ? *edit.parentWidget()
                               : static_cast<const QWidget&>(edit);
    if (need > have) out.push_back(where(named, window) + ": text \"" + text.toStdString() + "\" " + px(need, have));
}

// Independent of the value shown now: a box showing 0 is still reported if the end of its range
// would not fit.
void check_spin_box(const QAbstractSpinBox& box, std::vector<std::string>& out, const QWidget& window) {
    // The hint is measured on the widest value of the range.
    const int need = box.minimumSizeHint().width();
    if (need > box.width()) out.push_back(where(box, window) + ": widest value " + px(need, box.width()));
}

// Controls that show a text: two of them lying over each other hide part of one.
bool shows_text(const QWidget& w) {
    // A tab bar's scroll arrows lie on its tabs by design (and are reported as tabs that do
    // not fit).
    if (qobject_cast<const QTabBar*>(w.parentWidget())) return false;
    return qobject_cast<const QLabel*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QGroupBox*>(&w);
}

// Compares only the direct children of one parent, whose geometries share the same coordinates.
// Controls that are hidden or have no area cover nothing and are left out.
void check_overlaps(const QWidget& parent, std::vector<std::string>& out, const QWidget& window) {
    std::vector<const QWidget*> shown;
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisibleTo(&window) && shows_text(*w) && !w->size().isEmpty()) shown.push_back(w);
    }
    // Starting j after i takes each pair once and never sets a control against itself. Three
    // controls lying over each other give three lines.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            // Controls that merely touch have an empty intersection and pass; one shared pixel is
            // enough for a report.
            const QRect both = shown[i]->geometry().intersected(shown[j]->geometry());
            if (both.width() > 0 && both.height() > 0)
                out.push_back(where(*shown[i], window) + " lies over " + where(*shown[j], window));
        }
}

// Runs the checks that fit the widget's class, then those on its position, then compares its
// children with each other. One widget can add several lines.
void check_widget(const QWidget& w, std::vector<std::string>& out, const QWidget& window) {
    if (auto* label = qobject_cast<const QLabel*>(&w)) check_label(*label, out, window);
    else if (auto* button = qobject_cast<const QAbstractButton*>(&w)) check_button(*button, out, window);
    else if (auto* group = qobject_cast<const QGroupBox*>(&w)) check_group(*group, out, window);
    else if (auto* combo = qobject_cast<const QComboBox*>(&w)) check_combo(*combo, out, window);
    else if (auto* edit = qobject_cast<const QLineEdit*>(&w)) check_field(*edit, out, window);
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(&w)) check_spin_box(*spin, out, window);
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(&w);
        area && area->horizontalScrollBar()->isVisibleTo(&window))
        out.push_back(where(w, window) + ": scrolls sideways");
    if (auto* tabs = qobject_cast<const QTabBar*>(&w)) {
        // Qt shows scroll buttons when the tabs do not fit side by side.
        for (const QObject* child : tabs->children())
            if (auto* arrow = qobject_cast<const QToolButton*>(child); arrow && arrow->isVisibleTo(&window)) {
                // Both arrows can be visible at once, so the loop ends at the first to report the
                // bar once.
                out.push_back(where(w, window) + ": tabs do not fit");
                break;
            }
    }
    // The tool bar's button belongs to a class outside Qt's public headers, so it is known by its
    // class name, and the menu bar's by its object name.
    if (qobject_cast<const QToolBar*>(&w) || qobject_cast<const QMenuBar*>(&w)) {
        // Qt moves what does not fit into an extension button.
        for (const QObject* child : w.children())
            if (auto* more = qobject_cast<const QWidget*>(child);
                more && more->isVisibleTo(&window) &&
                (QByteArray(more->metaObject()->className()) == "QToolBarExtension" ||
                 more->objectName() == QLatin1String("qt_menubar_ext_button")))
                out.push_back(where(w, window) + ": items do not fit");
    }
    // A scrolled widget itself may lie past its viewport; what it holds must lie within it.
    if (w.parentWidget() && &w != &window && !in_viewport(w) && !w.size().isEmpty()) {
        // The geometry is relative to the parent, so it is compared with the parent's rectangle
        // first.
        const QRect inside = w.parentWidget()->rect();
        if (!inside.contains(w.geometry()))
            out.push_back(where(w, window) + ": reaches past the edge of " + where(*w.parentWidget(), window));
        else if (!scrolled_content(w, window)) {
            // A widget can lie within its parent and still be off the window when the parent
            // reaches past it. In a window 100 px wide, a panel at x = 60 with a width of 90 and a
            // child at x = 50 inside it puts the child at 110, outside.
            const QRect on_window(w.mapTo(&window, QPoint(0, 0)), w.size());
            if (!window.rect().contains(on_window)) out.push_back(where(w, window) + ": reaches past the window's edge");
        }
    }
    check_overlaps(w, out, window);
}

// Visits the widget before its children and skips hidden ones and those that are windows
// themselves. Parts of compound controls get no check of their own except line edits, whose text
// is still measured.
void walk(const QWidget& w, std::vector<std::string>& out, const QWidget& window) {
    if (!part_of_compound(w)) {
        check_widget(w, out, window);
    } else if (auto* edit = qobject_cast<const QLineEdit*>(&w)) {
        // A spin box too narrow for its range is said once.
        auto* spin = qobject_cast<const QAbstractSpinBox*>(w.parentWidget());
        // With the spin box wide enough for its range, the current text is still checked. `spin`
        // is null for a combo box's field, which is then checked in every case.
        if (!spin || spin->minimumSizeHint().width() <= spin->width()) check_field(*edit, out, window);
    }
    for (QObject* child : w.children()) {
        auto* c = qobject_cast<QWidget*>(child);
        if (c && !c->isWindow() && c->isVisibleTo(&window)) walk(*c, out, window);
    }
}

}  // namespace

// Reads the sizes as they stand, so pending layouts must have run before; check_window calls
// settle for that. A window exactly as large as the screen passes, and the size line comes before
// those of the walk.
std::vector<std::string> clipped_parts(const QWidget& window, QSize screen) {
    std::vector<std::string> out;
    // The frame is the window manager's: the window's own size is what it asks for.
    const QSize size = window.size();
    if (size.width() > screen.width() || size.height() > screen.height())
        out.push_back(name_of(window) + ": window " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                      " is larger than the screen (" + std::to_string(screen.width()) + "x" +
                      std::to_string(screen.height()) + ")");
    walk(window, out, window);
    return out;
}

void settle(QWidget& window) {
    // Handling one layout request can post further ones, for instance from an inner layout to the
    // one around it, so a single round may leave sizes out of date.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
    (void)window;
}

// `name` becomes the screenshot's file name, so it must be usable as one.
std::vector<std::string> check_window(QWidget& window, const std::string& name) {
    settle(window);
    // Pictures are taken only with the variable set and not empty, and before the checks, so they
    // show the window as it was measured.
    if (const char* dir = std::getenv("VARNOK_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name) + ".png"));
    }
    std::vector<std::string> problems = clipped_parts(window);
    // The parts are checked even then, since visibility is tested relative to the window. This
    // line goes first, as it puts the others in perspective.
    if (!window.isVisible()) problems.insert(problems.begin(), "the window is not shown");
    return problems;
}

// check.open() runs the dialog's own event loop, and the timer works inside it: it waits for the
// dialog, checks it, closes it, and so lets open() return. `open` must be set, while the other
// callbacks may be empty. Without `accept` the first visible modal window is taken as the one to
// check.
std::vector<std::string> check_modal(const ModalCheck& check, const std::string& name) {
    std::vector<std::string> problems;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* up = QApplication::activeModalWidget();
        if (!up || !up->isVisible()) return;
        auto* dialog = qobject_cast<QDialog*>(up);
        // Reached for modal windows found after the check, and also for the checked dialog itself
        // if `close` left it up. `then` returns true when it has dealt with the window.
        if (seen) {
            if (check.then && check.then(up)) return;
            // What the program shows on its way back (R's list again after its window closed)
            // is closed as Escape closes it.
            if (dialog) dialog->reject();
            else up->close();
            return;
        }
        // A dialog that is not the expected one is no problem if `answer` deals with it. Otherwise
        // it is noted and closed, and polling goes on for the right one.
        if (check.accept && !check.accept(up)) {
            if (check.answer && check.answer(up)) return;
            problems.push_back("another dialog came up: " + name_of(*up));
            if (dialog) dialog->reject();
            else up->close();
            return;
        }
        seen = true;
        // The dialogs it opens in turn are the business of `prepare` and `after`.
        poll.stop();
        if (check.prepare) check.prepare(up);
        const std::vector<std::string> found = check_window(*up, name);
        problems.insert(problems.end(), found.begin(), found.end());
        // Runs while the dialog is still up, and its findings follow those of the window check.
        if (check.after) {
            const std::vector<std::string> more = check.after(up);
            problems.insert(problems.end(), more.begin(), more.end());
        }
        if (check.close) check.close(up);
        else if (dialog) dialog->reject();
        else up->close();
        // Started again only after the closing call has returned, to deal with what comes up
        // before open() ends.
        poll.start();
    });
    poll.start();
    check.open();
    poll.stop();
    if (!seen) problems.insert(problems.begin(), "the dialog never came up");
    return problems;
}

// Runs a blocking step and answers the modal windows that come up meanwhile, returning their names
// in order. A window that `answer` does not handle is accepted, whereas check_modal rejects.
std::vector<std::string> answer_modals_while(const std::function<void()>& step,
                                             const std::function<bool(QWidget*)>& answer) {
    std::vector<std::string> answered;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* up = QApplication::activeModalWidget();
        if (!up || !up->isVisible()) return;
        // Noted at each tick before answering, so a window still up at the next tick is listed
        // again.
        answered.push_back(name_of(*up));
        if (answer && answer(up)) return;
        if (auto* dialog = qobject_cast<QDialog*>(up)) dialog->accept();
        else up->close();
    });
    poll.start();
    step();
    return answered;
}

// Matches derived classes too. Top-level windows are preferred over those inside others, and null
// means no visible one was found.
QWidget* shown_window(const char* window_class) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(window_class)) return w;
    // A window inside another (a sub-window of an MDI area).
    for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && w->inherits(window_class)) return w;
    return nullptr;
}

// Looks at hidden top-level windows as well as visible ones. The set keeps each class name once
// and in sorted order, so two windows of one class give one entry.
std::vector<std::string> unchecked_windows(const std::set<std::string>& checked) {
    std::set<std::string> missing;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A class without Q_OBJECT carries the name of its nearest base that has it, so a plain
        // QDialog subclass counts as QDialog and is skipped below.
        const std::string name = w->metaObject()->className();
        // Qt's own windows (menus, pop-ups, message and file boxes) lay themselves out.
        if (name.rfind("Q", 0) == 0) continue;
        bool covered = false;
        // A checked base class covers the classes derived from it.
        for (const std::string& c : checked) covered = covered || w->inherits(c.c_str());
        if (!covered) missing.insert(name);
    }
    return {missing.begin(), missing.end()};
}

// Each line starts with a line break, so the list can follow a test's message directly; no
// problems give an empty string.
std::string describe(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& line : problems) text += "\n  " + line;
    return text;
}

}  // namespace varnok::test::layout
