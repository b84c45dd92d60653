/*
 * Builds the Qt views of the HCS08 windows and dialogs and joins them to models that hold the
 * contents and rules. User actions go back as callbacks, model setters or command lines run
 * through the shell's actions, so a register edit ends in a command and not in a direct write from
 * here. Hcs08Windows owns the lasting views, creates the assembler and trace ones on first use,
 * and checks the headless flag where a modal dialog would wait for a person. Dialogs run through
 * exec_dialog with the on_dialog_shown hook, and their result counts once they were accepted.
 */
#include "debugger/hcs08/ui/hcs08_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/ini_access.h"
#include "windows/ui/desktop_commands.h"
#include "windows/ui/status_window.h"
#include "windows/ui/window_widgets.h"
#include "windows/ui/windows.h"

namespace varnok::hcs08 {

namespace {

// The view need not end in a zero byte, so its length is passed along. The bytes are read in the
// local 8-bit encoding.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

std::string text_of(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

// ---- CPU window ----

CpuWindow::CpuWindow(CpuWindowModel& model, ColorRoleSet& colors, QWidget* parent)
    : QWidget(parent), model_(model), colors_(colors) {
    setObjectName(QStringLiteral("TCpuWin"));
    setWindowTitle(qs(model.caption()));
    auto* grid = new QGridLayout(this);
    const QFont font = varnok::ui::window_list_font();
    int row = 0;
    // Labels are stored by the field's enum value but laid out in the order of kCpuFields, so the
    // row is counted apart from the index.
    for (CpuField f : kCpuFields) {
        const auto i = static_cast<std::size_t>(f);
        names_[i] = new QLabel(qs(model.name_text(f)), this);
        auto* value = new varnok::ui::ClickLabel(qs(model.value_text(f)), this);
        value->on_click = [this, f] {
            // The owner assigns on_edit after this constructor has run, so it is tested at the
            // click.
            if (on_edit) on_edit(f);
        };
        values_[i] = value;
        names_[i]->setFont(font);
        values_[i]->setFont(font);
        values_[i]->setObjectName(qs(model.name_text(f)) + QStringLiteral("_value"));
        grid->addWidget(names_[i], row, 0);
        grid->addWidget(values_[i], row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // Later colour changes come in through this callback; the direct call after it applies the
    // colours in force now.
    colors_.on_changed = [this] { apply_colors(); };
    apply_colors();
    resize(220, 150);
}

void CpuWindow::apply_colors() { varnok::ui::apply_register_colors(*this, names_, values_, colors_); }

// Redraws just the named fields. Their text is read from the model, which must already hold the
// new values.
void CpuWindow::fields_changed(const std::vector<CpuField>& fields) {
    for (CpuField f : fields) value_label(f)->setText(qs(model_.value_text(f)));
}

void CpuWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    for (const CpuMenuItem& item : cpu_menu_items()) {
        // Copied because the handler runs later, inside exec, when this loop has ended.
        const CpuField f = item.field;
        connect(menu.addAction(qs(item.caption)), &QAction::triggered, this, [this, f] {
            if (on_edit) on_edit(f);
        });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("&Help...")), &QAction::triggered, this, [this] {
        if (on_help) on_help();
    });
    menu.exec(event->globalPos());
}

void CpuWindow::keyPressEvent(QKeyEvent* event) {
    // A typed character goes to the owner, which passes it to the command box. Other keys, and a
    // window without on_key, get Qt's default handling.
    if (const char c = varnok::ui::typed_char(*event); c && on_key) {
        on_key(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- CCR editor ----

CcrEditorDialog::CcrEditorDialog(CcrEditorModel& model, QWidget* parent)
    : QDialog(parent), model_(model), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("TCCREdit"));
    setWindowTitle(qs(kCcrEditorCaption));
    auto* layout = new QVBoxLayout(this);
    label_->setFont(varnok::ui::window_list_font());
    layout->addWidget(label_);
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < CcrEditorModel::kBits.size(); ++i) {
        // The position in kBits sets both the grid row and the toggles_ slot, which toggle() and
        // update_texts() rely on.
        const std::uint8_t bit = CcrEditorModel::kBits[i];
        grid->addWidget(new QLabel(qs(CcrEditorModel::bit_label(bit)), this), static_cast<int>(i), 0);
        toggles_[i] = new QPushButton(this);
        // In a QDialog a focused auto-default button takes the Enter key. Turning that off leaves
        // Enter to the OK button.
        toggles_[i]->setAutoDefault(false);
        grid->addWidget(toggles_[i], static_cast<int>(i), 1);
        connect(toggles_[i], &QPushButton::clicked, this, [this, bit] {
            // A click changes the model and nothing on the target; edit_register runs the
            // resulting command after OK.
            model_.toggle(bit);
            update_texts();
        });
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setEnabled(false);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    update_texts();
}

QPushButton* CcrEditorDialog::toggle(std::uint8_t bit) const {
    for (std::size_t i = 0; i < CcrEditorModel::kBits.size(); ++i)
        if (CcrEditorModel::kBits[i] == bit) return toggles_[i];
    return nullptr;
}

void CcrEditorDialog::update_texts() {
    label_->setText(qs(model_.label_text()));
    for (std::size_t i = 0; i < CcrEditorModel::kBits.size(); ++i)
        toggles_[i]->setText(qs(model_.button_caption(CcrEditorModel::kBits[i])));
}

// ---- debug module setup ----

BsaSetupDialog::BsaSetupDialog(BsaSetupModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      address_a_(new QLineEdit(qs(model.address_a()), this)),
      address_b_(new QLineEdit(qs(model.address_b()), this)),
      data_(new QLineEdit(qs(model.data()), this)),
      rw_a_(new QComboBox(this)),
      rw_b_(new QComboBox(this)),
      tag_force_(new QComboBox(this)),
      stop_(new QCheckBox(qs(kStopExecutionCaption), this)),
      execute_(new QPushButton(QStringLiteral("&Execute"), this)) {
    setObjectName(QStringLiteral("TBSA_Setup"));
    setWindowTitle(qs(kBsaSetupCaption));
    auto* layout = new QVBoxLayout(this);

    auto* mode_box = new QGroupBox(QStringLiteral("Mode"), this);
    auto* mode_layout = new QVBoxLayout(mode_box);
    auto* mode_group = new QButtonGroup(this);
    // The loop number is the AnalyzerMode value, the array slot and the button id at once, so the
    // click handler can cast the id straight back. Slot 0 gets no button.
    for (int m = 1; m <= 6; ++m) {
        const auto mode = static_cast<AnalyzerMode>(m);
        modes_[static_cast<std::size_t>(m)] = new QRadioButton(qs(analyzer_mode_caption(mode)), mode_box);
        mode_group->addButton(modes_[static_cast<std::size_t>(m)], m);
        mode_layout->addWidget(modes_[static_cast<std::size_t>(m)]);
    }
    layout->addWidget(mode_box);

    auto* trigger_box = new QGroupBox(QStringLiteral("Trigger"), this);
    auto* trigger_layout = new QVBoxLayout(trigger_box);
    auto* trigger_group = new QButtonGroup(this);
    // Triggers are numbered 1 to 9 in the same way, in a button group of their own so that
    // choosing one does not clear the mode.
    for (int t = 1; t <= 9; ++t) {
        triggers_[static_cast<std::size_t>(t)] = new QRadioButton(qs(trigger_caption(t)), trigger_box);
        trigger_group->addButton(triggers_[static_cast<std::size_t>(t)], t);
        trigger_layout->addWidget(triggers_[static_cast<std::size_t>(t)]);
    }
    layout->addWidget(trigger_box);

    auto* terms = new QGridLayout;
    // The lists must be filled before the stored choices are set further down: on an empty combo
    // box setCurrentIndex has nothing to select.
    for (auto* combo : {rw_a_, rw_b_})
        for (auto caption : kReadWriteCaptions) combo->addItem(qs(caption));
    for (auto caption : kTagForceCaptions) tag_force_->addItem(qs(caption));
    address_a_->setMaxLength(4);
    address_b_->setMaxLength(4);
    data_->setMaxLength(2);
    terms->addWidget(new QLabel(QStringLiteral("Term A Address"), this), 0, 0);
    terms->addWidget(address_a_, 0, 1);
    terms->addWidget(rw_a_, 0, 2);
    terms->addWidget(new QLabel(QStringLiteral("Term B Address"), this), 1, 0);
    terms->addWidget(address_b_, 1, 1);
    terms->addWidget(rw_b_, 1, 2);
    terms->addWidget(new QLabel(QStringLiteral("Term B Data"), this), 2, 0);
    terms->addWidget(data_, 2, 1);
    layout->addLayout(terms);
    layout->addWidget(tag_force_);
    layout->addWidget(stop_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(execute_);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cancel);
    for (auto caption : kDisabledButtons) {
        auto* b = new QPushButton(qs(caption), this);
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // The mode is used as an index unchecked, so the model must hold 1 to 6. The trigger is
    // checked first, and one outside 1 to 9 leaves its group without a choice.
    modes_[static_cast<std::size_t>(model.mode())]->setChecked(true);
    if (model.trigger() >= 1 && model.trigger() <= 9) triggers_[static_cast<std::size_t>(model.trigger())]->setChecked(true);
    rw_a_->setCurrentIndex(model.read_write_a());
    rw_b_->setCurrentIndex(model.read_write_b());
    tag_force_->setCurrentIndex(model.tag_or_force());
    stop_->setChecked(model.stop_execution());

    connect(mode_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Mode and trigger reach the model at once, because update_enables takes its rules from
        // there. The remaining fields are copied at Execute.
        model_.set_mode(static_cast<AnalyzerMode>(id));
        update_enables();
    });
    connect(trigger_group, &QButtonGroup::idClicked, this, [this](int id) {
        model_.set_trigger(id);
        update_enables();
    });
    connect(execute_, &QPushButton::clicked, this, [this] {
        // The model has to be complete before accept() ends the dialog, since run_bsa_setup then
        // reports success to its caller. Disabled fields are copied as well.
        model_.set_address_a(text_of(address_a_));
        model_.set_address_b(text_of(address_b_));
        model_.set_data(text_of(data_));
        model_.set_read_write_a(rw_a_->currentIndex());
        model_.set_read_write_b(rw_b_->currentIndex());
        model_.set_tag_or_force(tag_force_->currentIndex());
        model_.set_stop_execution(stop_->isChecked());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // No click has happened yet, so the first enabled states are set here from the model.
    update_enables();
}

QRadioButton* BsaSetupDialog::mode_button(AnalyzerMode mode) const { return modes_[static_cast<std::size_t>(mode)]; }

QRadioButton* BsaSetupDialog::trigger_button(int trigger) const {
    return trigger >= 1 && trigger <= 9 ? triggers_[static_cast<std::size_t>(trigger)] : nullptr;
}

void BsaSetupDialog::update_enables() {
    const SetupDialogRules r = model_.rules();
    for (int t = 1; t <= 9; ++t) triggers_[static_cast<std::size_t>(t)]->setEnabled(r.trigger_enabled[static_cast<std::size_t>(t)]);
    // The button follows the model again in case the trigger moved along with the mode. setChecked
    // does not emit idClicked, so this does not run the click handlers a second time.
    if (model_.trigger() >= 1 && model_.trigger() <= 9) triggers_[static_cast<std::size_t>(model_.trigger())]->setChecked(true);
    address_a_->setEnabled(r.address_a);
    address_b_->setEnabled(r.address_b);
    data_->setEnabled(r.data);
    rw_a_->setEnabled(r.read_write_a);
    rw_b_->setEnabled(r.read_write_b);
    tag_force_->setEnabled(r.tag_or_force);
    stop_->setEnabled(r.stop_execution);
}

// ---- the set ----

Hcs08Windows::Hcs08Windows(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader,
                           WindowColors& colors, bool headless)
    : Hcs08WindowSet(commands, map, loader),
      headless_(headless),
      code_views_(code_windows(), colors, [this] { return this->commands().loop().state().command_running; }),
      cpu_colors_(varnok::ui::cpu_window_color_roles()),
      data_views_(*this, code_views_, colors, headless, on_dialog_shown) {
    cpu_view_ = std::make_unique<CpuWindow>(cpu(), cpu_colors_);
    cpu_view_->on_edit = [this](CpuField f) { edit_register(f); };
    cpu_view_->on_key = [this](char c) { actions().focus_command_box(c); };
    cpu_view_->on_help = [this] {
        if (!actions().open_help("CPU_Window")) actions().status_line("Error opening Help File");
    };

    // Done after the CPU window has set on_changed, so that a colour change from the shared list
    // reaches it.
    if (colors.list_exists()) cpu_colors_.register_with(colors);
}

Hcs08Windows::~Hcs08Windows() = default;

void Hcs08Windows::close_windows() { data_views_.close_windows(commands().loop().state()); }

void Hcs08Windows::add_desktop_windows(varnok::ui::DesktopCommands& desktop) {
    data_views_.add_desktop_windows(desktop);
    desktop.add_window({30, "CPU", cpu_view_.get(), {}, {}});
    code_views_.add_desktop_windows(desktop);
}

void Hcs08Windows::create_windows() {
    SessionState& state = commands().loop().state();
    code_views_.create_windows(state);
    data_views_.create_windows(state);
    // The CPU window exists since the constructor, so its layout is restored here and the redraw
    // then brings its contents up to date.
    varnok::ui::read_layout(state, *cpu_view_, "CPU", true);
    redraw_cpu_window();
}

bool Hcs08Windows::toggle_window(varnok::ui::WindowId id) {
    switch (id) {
    case varnok::ui::WindowId::code1: code_views_.toggle(1); return true;
    case varnok::ui::WindowId::code2: code_views_.toggle(2); return true;
    case varnok::ui::WindowId::cpu: cpu_view_->setVisible(!cpu_view_->isVisible()); return true;
    // The code and CPU windows are handled above; for other ids the result is whatever the data
    // windows report.
    default: return data_views_.toggle(id);
    }
}

std::optional<bool> Hcs08Windows::window_shown(varnok::ui::WindowId id) {
    return data_views_.window_shown(id, cpu_view_.get());
}

bool Hcs08Windows::show_hidden_code_windows() { return code_views_.show_hidden(); }

void Hcs08Windows::cpu_window_changed(const std::vector<CpuField>& fields) { cpu_view_->fields_changed(fields); }

void Hcs08Windows::edit_register(CpuField field) {
    int error = 0;
    const bool running = commands().loop().state().target_running;
    // begin_edit is told whether the target is running and can refuse the edit. A nonzero error is
    // shown and nothing is asked.
    const auto edit = cpu().begin_edit(field, running, error);
    if (error != 0) {
        actions().report_error(static_cast<ErrorMessage>(error));
        return;
    }
    // The condition codes have a dialog of their own instead of a typed value. The editor starts
    // from the register's present value and works on its model, so Cancel leaves the register
    // alone.
    if (field == CpuField::ccr) {
        CcrEditorModel model(commands().registers().GetCCR());
        if (headless_) return;  // nobody could answer the editor
        CcrEditorDialog dialog(model, cpu_view_.get());
        if (varnok::ui::exec_dialog(dialog, on_dialog_shown) == QDialog::Accepted) actions().execute_command(model.ok_command());
        return;
    }
    if (!edit) return;
    // The answer is appended as typed, so edit->command must already end with whatever separates
    // it from the value. Without an answer no command runs.
    if (const auto answer = actions().input_box(edit->caption, edit->prompt))
        actions().execute_command(edit->command + *answer);
}

AsmWindow& Hcs08Windows::asm_view() {
    if (!asm_view_) asm_view_ = std::make_unique<AsmWindow>(asm_window());
    return *asm_view_;
}

varnok::ui::TraceWindow& Hcs08Windows::trace_view() {
    if (!trace_view_) trace_view_ = std::make_unique<varnok::ui::TraceWindow>();
    return *trace_view_;
}

void Hcs08Windows::show_asm_window() {
    AsmWindow& view = asm_view();
    // The view is kept between uses, so it is loaded afresh at each opening.
    view.load();
    if (headless_) {
        // Without a display the window only exists offscreen; a macro file drives the
        // assembler instead.
        view.show();
        return;
    }
    varnok::ui::exec_dialog(view, on_dialog_shown);
}

void Hcs08Windows::show_trace_window() {
    varnok::ui::TraceWindow& view = trace_view();
    // The view gets a function instead of finished lines, so that the padding width comes from its
    // side. The flag is true just with a display and without a hook; a hook is handed the window
    // afterwards.
    view.show_lines([this](int pad_to) { return trace_lines(pad_to); }, !headless_ && !on_dialog_shown);
    if (on_dialog_shown) on_dialog_shown(view);
}

// Shows a snapshot: the strings are copied into the list and the labels and the StackView is not
// kept, so later changes of the stack do not appear.
StackViewDialog::StackViewDialog(const StackView& view, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TStackWin"));
    setWindowTitle(qs(view.caption));
    auto* layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setFont(varnok::ui::window_list_font());
    for (const auto& line : view.lines) list_->addItem(qs(line));
    // A selection past the end is passed over: with 3 lines, 0 to 2 select a row and 3 leaves the
    // list as it is.
    if (view.selected < list_->count()) list_->setCurrentRow(view.selected);
    layout->addWidget(list_);
    auto* frames = new QVBoxLayout;
    auto add = [&](const QString& name, const std::string& value, QVBoxLayout* into) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(qs(value), this);
        row->addWidget(new QLabel(name, this));
        row->addWidget(label);
        into->addLayout(row);
        // The name is kept exactly as shown and label() compares it whole, blanks included: "A = "
        // ends in a blank and "X =" does not.
        labels_.emplace_back(name, label);
    };
    add(QStringLiteral("SP = "), view.sp, frames);
    auto* rts = new QGroupBox(QStringLiteral("RTS Return"), this);
    auto* rts_layout = new QVBoxLayout(rts);
    add(QStringLiteral("RTS PC = "), view.rts_pc, rts_layout);
    frames->addWidget(rts);
    auto* rti = new QGroupBox(QStringLiteral("RTI Return"), this);
    auto* rti_layout = new QVBoxLayout(rti);
    add(QStringLiteral("RTI PC = "), view.rti_pc, rti_layout);
    add(QStringLiteral("A = "), view.rti_a, rti_layout);
    add(QStringLiteral("X ="), view.rti_x, rti_layout);
    add(QStringLiteral("CCR = "), view.rti_ccr, rti_layout);
    frames->addWidget(rti);
    layout->addLayout(frames);
}

QLabel* StackViewDialog::label(const QString& name) const {
    for (const auto& [n, l] : labels_)
        if (n == name) return l;
    return nullptr;
}

void Hcs08Windows::show_stack_view(const StackView& view) {
    // A hook can deal with the dialog even without a display, so headless alone is not reason
    // enough to return.
    if (headless_ && !on_dialog_shown) return;  // nobody could close it
    StackViewDialog dialog(view, cpu_view_.get());
    varnok::ui::exec_dialog(dialog, on_dialog_shown);
}

bool Hcs08Windows::run_bsa_setup(BsaSetupModel& model) {
    // False tells the caller that the setup was not executed, the same as Cancel. Here a hook
    // makes no difference.
    if (headless_) return false;
    BsaSetupDialog dialog(model);
    return varnok::ui::exec_dialog(dialog, on_dialog_shown) == QDialog::Accepted;
}

}  // namespace varnok::hcs08
