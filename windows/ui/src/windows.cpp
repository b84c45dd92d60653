/*
 * Builds the main window, the MCU status and breakpoint windows and the About box, and keeps them
 * in step with their models. The main window makes its tool bar and menus from tables and files
 * each action under its tag; a click hands the tag to the model, and the update methods later copy
 * the model's state back onto the actions. A character typed in the main, status or breakpoint
 * window goes through the command loop to the command box.
 */
#include "windows/ui/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/program_identity.h"
#include "windows/ui/status_window.h"

#include "windows/ui/code_window.h"

namespace varnok::ui {

namespace {

// The size is passed along because a string_view need not end in a zero byte. The bytes are
// decoded in the system's local encoding.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
// The bits above those are ignored.
QColor qt_colour(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace

// ---- MainWindow ----

MainWindow::MainWindow(MainWindowModel& model, CommandLoop& loop, QWidget* parent)
    : QMainWindow(parent), model_(model), loop_(loop) {
    setObjectName("TMainWin1");
    setWindowTitle(qs(main_window_caption(loop.state().program)));
    bar_ = addToolBar("Tools");
    bar_->setMovable(false);
    bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ActionInfo& b : tool_buttons()) {
        QAction* a = bar_->addAction(qs(b.label));
        a->setToolTip(qs(b.text));
        // A hidden button is still filed under its tag, so show_source_level_buttons() can reveal
        // it later.
        a->setVisible(b.visible);
        const int tag = b.tag;
        // The tag is captured by value, since the lambda outlives this pass of the loop.
        connect(a, &QAction::triggered, this, [this, tag] { model_.button_clicked(tag); });
        buttons_.emplace(tag, a);
    }
    for (const MenuInfo& m : main_menus()) {
        QMenu* menu = menuBar()->addMenu(qs(m.title));
        menu->menuAction()->setVisible(m.visible);
        // LOADDESK may have changed the hint settings, and windows are shown and hidden in
        // many ways, since the ticks were set.
        connect(menu, &QMenu::aboutToShow, this, [this] {
            update_hint_items();
            update_window_items();
        });
        for (const ActionInfo& item : m.items) {
            // Tag 0 without text marks a separator. Tag 0 with text still becomes an action, but
            // stays hidden whatever its visible flag says.
            if (item.tag == 0 && item.text.empty()) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(qs(item.text));
            if (!item.shortcut.empty()) {
                a->setShortcut(QKeySequence(qs(item.shortcut)));
                // The program's keys work from each of its windows, not only the main window.
                a->setShortcutContext(Qt::ApplicationShortcut);
            }
            a->setVisible(item.visible && item.tag != 0);
            const int tag = item.tag;
            // Qt flips a checkable item by itself on a click; the aboutToShow handler sets the
            // tick from the model again before the menu is next seen.
            if (item.action == UiAction::toggle_hint || item.action == UiAction::toggle_window) a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, tag] { model_.menu_clicked(tag); });
            items_.emplace(tag, a);
        }
    }
    update_hint_items();
    update_run_controls();
    resize(1000, 80);
    // Installed on the application, the filter sees key presses meant for the program's other
    // windows as well, which is how their Alt+letter keys reach these menus.
    qApp->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Qt also sends key events to objects that are not widgets; the cast gives null for those
        // and they pass through. Keys pressed in this window are left to the menu bar's own
        // handling.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this && open_menu_by_letter(*static_cast<QKeyEvent*>(event))) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::open_menu_by_letter(const QKeyEvent& event) {
    // Alt must be the only modifier: Alt+W goes on, while Alt+Shift+W and Alt+1 are refused here.
    if (event.modifiers() != Qt::AltModifier || event.key() < Qt::Key_A || event.key() > Qt::Key_Z) return false;
    // A modal dialog or an open pop-up keeps its keys.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    for (QAction* menu : menuBar()->actions()) {
        // The letter comes from the ampersand in the title: "&Windows" has the mnemonic Alt+W and
        // so answers to W. Hidden and disabled menus are passed over, and the first match wins.
        if (!menu->isVisible() || !menu->isEnabled() ||
            QKeySequence::mnemonic(menu->text()) != QKeySequence(Qt::ALT | event.key()))
            continue;
        // The key may have been pressed in another window, so this one is restored and activated
        // before its menu is highlighted.
        bring_forward();
        menuBar()->setActiveAction(menu);
        return true;
    }
    return false;
}

void MainWindow::show_source_level_buttons() {
    // Goes through the application's top-level widgets, so each main window among them is changed
    // without the caller holding a pointer to it. Tags without a button are skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<MainWindow*>(w))
            for (int tag : button_tag::kSourceLevel)
                if (QAction* a = main->button_action(tag)) a->setVisible(true);
}

// Gives null for an unknown tag. Where buttons share a tag this yields just one of them, so code
// that must reach them all walks equal_range() instead.
QAction* MainWindow::button_action(int tag) const {
    auto it = buttons_.find(tag);
    return it == buttons_.end() ? nullptr : it->second;
}

QAction* MainWindow::menu_action(int tag) const {
    auto it = items_.find(tag);
    return it == items_.end() ? nullptr : it->second;
}

void MainWindow::update_controls(const GuiControlState& s) {
    auto range = buttons_.equal_range(button_tag::kLogfile);
    for (auto it = range.first; it != range.second; ++it) {
        // The two log buttons share their tag: the first starts, the second stops.
        const bool start = it->second->toolTip() == "Record Logfile";
        it->second->setEnabled(start ? s.record_logfile : s.stop_logfile);
    }
    // Tolerates null, so a program whose tables lack one of these tags needs no special case.
    auto enable = [](QAction* a, bool on) {
        if (a) a->setEnabled(on);
    };
    enable(button_action(button_tag::kRecordMacro), s.record_macro);
    enable(button_action(button_tag::kPlayMacro), s.play_macro);
    enable(button_action(button_tag::kStopMacro), s.stop_macro);
    enable(menu_action(menu_tag::kOpenLogfile), s.record_logfile);
    enable(menu_action(menu_tag::kCloseLogfile), s.stop_logfile);
    enable(menu_action(menu_tag::kRecordMacro), s.record_macro);
    enable(menu_action(menu_tag::kPlayMacro), s.play_macro);
    enable(menu_action(menu_tag::kStopMacro), s.stop_macro);
}

// Asks the model about each run-control tag and applies the answer to every action filed under it.
// A tag with no action gives an empty range and does nothing.
void MainWindow::update_run_controls() {
    for (const int tag : run_control_buttons()) {
        auto range = buttons_.equal_range(tag);
        for (auto it = range.first; it != range.second; ++it) it->second->setEnabled(model_.button_enabled(tag));
    }
    for (const int tag : run_control_items()) {
        auto range = items_.equal_range(tag);
        for (auto it = range.first; it != range.second; ++it) it->second->setEnabled(model_.menu_enabled(tag));
    }
}

void MainWindow::update_window_items() {
    // Items for which the model returns no value keep their state. setChecked() does not emit
    // triggered, so setting a tick never comes back to the model as a click.
    for (const auto& [tag, action] : items_)
        if (const auto shown = model_.window_item_checked(tag)) action->setChecked(*shown);
}

void MainWindow::update_hint_items() {
    const HintItemState h = model_.hint_items();
    if (QAction* a = menu_action(menu_tag::kHintsEnabled)) a->setChecked(h.enabled_checked);
    const std::pair<int, bool> shows[] = {{menu_tag::kHintPopup, h.popup_checked},
                                          {menu_tag::kHintStatusWindow, h.status_window_checked},
                                          {menu_tag::kHintCaption, h.caption_checked}};
    for (auto [tag, checked] : shows) {
        if (QAction* a = menu_action(tag)) {
            // The three items that choose where hints appear are greyed together, yet their ticks
            // are still set, so the choice stays readable while they are disabled.
            a->setEnabled(h.show_items_enabled);
            a->setChecked(checked);
        }
    }
}

void MainWindow::bring_forward() {
    // show() alone would leave a minimised window minimised.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The model may refuse, and the window then stays open. on_closed runs only once the close has
    // been accepted.
    if (!model_.close_requested()) {
        event->ignore();
        return;
    }
    event->accept();
    if (on_closed) on_closed();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // A zero from typed_char() means there is no character for the command box, and the key takes
    // Qt's usual path.
    if (const char c = typed_char(*event)) {
        loop_.focus_command_box(c);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---- McuStatusWindow ----

McuStatusWindow::McuStatusWindow(McuStatusModel& model, CommandLoop& loop, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), loop_(loop), update_(*this, [this] { show_model(); }) {
    setObjectName("Thcs08_Status1");
    setWindowTitle(qs(kMcuStatusCaption));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Status : ", this), 0, 0, Qt::AlignRight);
    state_value_ = new QLabel(this);
    grid->addWidget(state_value_, 0, 1);
    grid->addWidget(new QLabel("BDC Signals : ", this), 1, 0, Qt::AlignRight);
    signals_value_ = new QLabel(this);
    grid->addWidget(signals_value_, 1, 1);
    armed_ = new QLabel(this);
    // The armed text has no caption of its own and spans both columns.
    grid->addWidget(armed_, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // show_model() dereferences all three labels, so the first update has to come after they are
    // created.
    model_changed();
    resize(300, 100);
}

void McuStatusWindow::show_model() {
    if (state_value_->text() != qs(model_.state_text())) state_value_->setText(qs(model_.state_text()));
    // Only what changed: each change lays the window out again (the window follows every step).
    if (signals_value_->text() != qs(model_.signals_text())) signals_value_->setText(qs(model_.signals_text()));
    if (armed_->text() != qs(model_.armed_text())) armed_->setText(qs(model_.armed_text()));
    const QColor armed_colour = qt_colour(model_.armed_color());
    // The colour is compared apart from the text, as either may change without the other.
    if (armed_->palette().color(QPalette::WindowText) != armed_colour) {
        QPalette p = armed_->palette();
        p.setColor(QPalette::WindowText, armed_colour);
        armed_->setPalette(p);
    }
}

void McuStatusWindow::keyPressEvent(QKeyEvent* event) {
    if (const char c = typed_char(*event)) {
        loop_.focus_command_box(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- BreakpointWindow ----

BreakpointWindow::BreakpointWindow(BreakpointListModel& model, CommandLoop& loop, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), loop_(loop) {
    setObjectName("TBreakWin1");
    setWindowTitle(qs(kBreakpointCaption));
    list_ = new QListWidget(this);
    list_->setFont(window_list_font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    model_changed();
    resize(300, 200);
}

void BreakpointWindow::model_changed() {
    // The list is rebuilt whole, so rows stay in the order of the model's lines; the current row
    // and selection are lost with the old items.
    list_->clear();
    for (const auto& line : model_.lines()) list_->addItem(qs(line));
}

void BreakpointWindow::keyPressEvent(QKeyEvent* event) {
    if (const char c = typed_char(*event)) {
        loop_.focus_command_box(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- AboutBox ----

AboutBox::AboutBox(const ProgramIdentity& program, QWidget* parent) : QDialog(parent) {
    setObjectName("TAboutBox");
    setWindowTitle("About");
    auto* layout = new QVBoxLayout(this);
    // Each label belongs to the dialog, which deletes it. The returned pointer lets a caller
    // adjust the font or alignment of that one line.
    auto add = [&](std::string_view text, const char* name) {
        auto* l = new QLabel(qs(text), this);
        l->setObjectName(name);
        layout->addWidget(l);
        return l;
    };
    // A copy of the dialog's font, so the first title line differs from the others in weight only.
    QFont bold = font();
    bold.setBold(true);
    add(program.title, "ProductName")->setFont(bold);
    add(program.title, "ProductName2");
    add(program.version, "Version");
    add(program.about_purpose, "Comments");
    add(program.about_detail, "Copyright");
    add(kAboutPlatform, "OperatingSystem1")->setAlignment(Qt::AlignRight);
    auto* ok = new QPushButton("OK", this);
    // accept() ends a modal run with the Accepted result.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
}

} // namespace varnok::ui
