/*
 * Puts the ColdFire window models on screen with Qt: a CPU register window, the symbol list
 * dialogs, and the set that owns them beside the code, data, trace and assembler views. Widgets
 * read their texts from the models and report user actions through callbacks, which
 * ColdFireWindows ties to its own methods. The CPU window is made with the set, while the
 * assembler, trace, symbol list and load dialogs are made on first use and kept for later
 * openings.
 */
#include "debugger/coldfire/ui/coldfire_windows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "session/command/command_loop.h"
#include "session/hcs08/load_dialog.h"
#include "session/hcs08/ui/load_dialog_view.h"
#include "windows/ui/desktop_commands.h"
#include "windows/ui/status_window.h"
#include "windows/ui/window_widgets.h"

namespace varnok::coldfire {

namespace {

// The length is passed along because a string_view need not end in a zero byte. The bytes are read
// in the system's local 8-bit encoding.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// Grid places of the CPU window's registers: tag, row, column pair (0 left, 1 right).
struct FieldPlace {
    int tag;
    int row;
    int side;
};

// Relies on the D and A tags being eight consecutive numbers each: n = 3 puts D3 at the left of
// row 3 and A3 at its right. Nothing is placed to the right of SR in row 8, which leaves that
// space for its wide value.
std::vector<FieldPlace> field_places() {
    std::vector<FieldPlace> places;
    for (int n = 0; n < 8; ++n) {
        places.push_back({cpu_tag::kD0 + n, n, 0});
        places.push_back({cpu_tag::kA0 + n, n, 1});
    }
    places.push_back({cpu_tag::kSr, 8, 0});
    places.push_back({cpu_tag::kPc, 9, 0});
    places.push_back({cpu_tag::kVb, 9, 1});
    return places;
}

}  // namespace

// ---- CPU window ----

CfCpuWindow::CfCpuWindow(CfCpuWindowModel& model, ColorRoleSet& colors, QWidget* parent)
    : QWidget(parent), model_(model), colors_(colors), no_ints_(new QCheckBox(qs(kNoIntsCaption), this)) {
    setObjectName(QStringLiteral("TCPUWin"));
    setWindowTitle(qs(kCpuWindowCaption));
    auto* grid = new QGridLayout(this);
    const QFont font = varnok::ui::window_list_font();
    // Each side takes two grid columns, name then value: side 0 uses columns 0 and 1, side 1 uses
    // columns 2 and 3.
    for (const FieldPlace& place : field_places()) {
        const int tag = place.tag;
        auto* name = new varnok::ui::ClickLabel(qs(model.name_text(tag)), this);
        auto* value = new varnok::ui::ClickLabel(qs(model.value_text(tag)), this);
        name->setFont(font);
        value->setFont(font);
        value->setObjectName(qs(model.name_text(tag)).trimmed() + QStringLiteral("Str"));
        // The SR row has no edit: SR is changed with the CCR or SR command.
        if (tag != cpu_tag::kSr) {
            // on_edit is looked up at the double-click, not now, because the owner sets it only
            // after this constructor has returned.
            const auto edit = [this, tag] {
                if (on_edit) on_edit(tag);
            };
            name->on_double_click = edit;
            value->on_double_click = edit;
        }
        // The SR field spans the row: its 16 letters are wider than a value.
        grid->addWidget(name, place.row, place.side * 2);
        if (tag == cpu_tag::kSr) grid->addWidget(value, place.row, 1, 1, 3);
        else grid->addWidget(value, place.row, place.side * 2 + 1);
        names_[tag] = name;
        values_[tag] = value;
        name_list_.push_back(name);
        value_list_.push_back(value);
    }
    // Set before the signal is connected, so showing the initial state does not write it back to
    // the model.
    no_ints_->setChecked(model.no_ints_during_step());
    grid->addWidget(no_ints_, 10, 0, 1, 4);
    connect(no_ints_, &QCheckBox::toggled, this, [this](bool on) { model_.set_no_ints_during_step(on); });
    // The fields stay together at the left; room to spare goes to an empty last column.
    grid->setColumnStretch(4, 1);
    colors_.on_changed = [this] { apply_colors(); };
    apply_colors();
    resize(300, 260);
}

// Gives null for a tag that has no field in this window; value_label() does the same.
QLabel* CfCpuWindow::name_label(int tag) const {
    const auto it = names_.find(tag);
    return it == names_.end() ? nullptr : it->second;
}

QLabel* CfCpuWindow::value_label(int tag) const {
    const auto it = values_.find(tag);
    return it == values_.end() ? nullptr : it->second;
}

void CfCpuWindow::apply_colors() { varnok::ui::apply_register_colors(*this, name_list_, value_list_, colors_); }

void CfCpuWindow::fields_changed() {
    for (const auto& [tag, label] : values_) label->setText(qs(model_.value_text(tag)));
    // If this flips the box, toggled fires and hands the model the value just read from it, so the
    // two stay in step.
    no_ints_->setChecked(model_.no_ints_during_step());
}

// A typed character goes to on_key, which ColdFireWindows ties to the command box, so a command
// can be started from this window. Other keys, and all keys while on_key is unset, take Qt's
// normal route.
void CfCpuWindow::keyPressEvent(QKeyEvent* event) {
    if (const char c = varnok::ui::typed_char(*event); c && on_key) {
        on_key(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- symbol lists ----

SymbolListDialog::SymbolListDialog(const CfSymbolListModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      grid_(new QTableWidget(this)),
      done_(new QPushButton(qs(CfSymbolListModel::kDoneCaption), this)),
      row_button_(new QPushButton(qs(model.button_caption()), this)) {
    setWindowTitle(qs(model.caption()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_->setColumnCount(4);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setShowGrid(true);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(grid_, 1);
    auto* panel = new QHBoxLayout;
    panel->setContentsMargins(6, 6, 6, 6);
    panel->addStretch(1);
    panel->addWidget(done_);
    panel->addWidget(row_button_);
    layout->addLayout(panel);
    row_button_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    // Table rows are the model's rows below its header row.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (on_double_click) on_double_click(column, row + 1);
    });
    connect(row_button_, &QPushButton::clicked, this, [this] {
        // With no current row the grid reports -1 and 0 is passed on. Model row 0 is the header,
        // so it cannot be mistaken for a symbol; grid row 4 is passed as 5.
        if (on_row_button) on_row_button(grid_->currentRow() < 0 ? 0 : grid_->currentRow() + 1);
    });
    resize(500, 500);
    load();
}

// The model must hold at least its header row, since front() is read without a check, and each row
// below it needs four cells. Six model rows give five grid rows, model row 1 landing in grid row
// 0; a header alone gives an empty list. A repeated call replaces the items already there.
void SymbolListDialog::load() {
    const auto& rows = model_.rows();
    QStringList header;
    for (const auto& cell : rows.front()) header << qs(cell);
    grid_->setHorizontalHeaderLabels(header);
    grid_->setRowCount(static_cast<int>(rows.size()) - 1);
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (int c = 0; c < 4; ++c)
            grid_->setItem(static_cast<int>(r) - 1, c, new QTableWidgetItem(qs(rows[r][static_cast<std::size_t>(c)])));
    // Clears the current cell, so after a refill the row button reports 0 until a row is picked.
    grid_->setCurrentCell(-1, -1);
    // The grid is at least as wide as its cells need (as far as the screen allows): it never
    // scrolls sideways to show a whole row.
    const int bar = grid_->verticalScrollBar()->sizeHint().width();
    const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    // The limit is nine tenths of the screen's usable width, 1728 pixels on a 1920-pixel screen,
    // or a fixed 920 when no screen is known.
    const int room = shown_on ? shown_on->availableGeometry().width() * 9 / 10 : 920;
    grid_->setMinimumWidth(std::min(content_width() + bar + 2 * grid_->frameWidth(), room));
}

// Measures by actually resizing each column to its contents, so the grid's widths have changed on
// return although the method is const. A caller wanting other widths must set them afterwards, as
// set_widths() does.
std::array<int, 4> SymbolListDialog::content_widths() const {
    std::array<int, 4> widths{};
    for (int c = 0; c < 4; ++c) {
        grid_->resizeColumnToContents(c);
        widths[static_cast<std::size_t>(c)] = grid_->columnWidth(c);
    }
    return widths;
}

int SymbolListDialog::content_width() const {
    const auto widths = content_widths();
    return widths[0] + widths[1] + widths[2] + widths[3];
}

void SymbolListDialog::set_widths() {
    // Each column as wide as its longest cell; the room left over goes to the columns in the
    // form's proportions (30:20:30:40), so the grid fills its client area without a scroll bar.
    const auto shares = CfSymbolListModel::column_widths(100);
    const int share_total = shares[0] + shares[1] + shares[2] + shares[3];
    const auto widths = content_widths();
    // Spare room is never negative: when the contents are wider than the viewport, the columns
    // keep their content widths and the grid can scroll.
    const int spare = std::max(0, grid_->viewport()->width() - (widths[0] + widths[1] + widths[2] + widths[3]));
    // With shares of 30:20:30:40, a spare of 240 pixels adds 60, 40, 60 and 80. The division
    // rounds down, so up to three pixels may stay unused, but the total never exceeds the viewport
    // and brings up a scroll bar.
    for (std::size_t c = 0; c < 4; ++c)
        grid_->setColumnWidth(static_cast<int>(c), widths[c] + spare * shares[c] / share_total);
}

void SymbolListDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // load() may have raised the grid's minimum width since the dialog was last sized, so it grows
    // first and is centred with its final size. The columns come last because they depend on the
    // viewport's width.
    resize(size().expandedTo(minimumSizeHint()));
    // Centred on the screen, as the form was.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    set_widths();
}

void SymbolListDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Starts again from the content widths, so a column width dragged by the user lasts only until
    // the next resize.
    set_widths();
}

// ---- the set ----

ColdFireWindows::ColdFireWindows(const ColdFireWindowParts& parts, WindowColors& colors, bool headless)
    : ColdFireWindowSet(parts),
      headless_(headless),
      code_views_(code_windows(), colors, [this] { return session().loop().state().command_running; }),
      cpu_colors_(varnok::ui::cpu_window_color_roles()),
      data_views_(*this, code_views_, colors, headless, on_dialog_shown) {
    cpu_view_ = std::make_unique<CfCpuWindow>(cpu(), cpu_colors_);
    // The callbacks only pass on the tag or the character. For example, a double-click on A7
    // answered with 1000 runs the command A7 1000.
    cpu_view_->on_edit = [this](int tag) { edit_register(tag); };
    cpu_view_->on_key = [this](char c) { actions().focus_command_box(c); };
    if (colors.list_exists()) cpu_colors_.register_with(colors);
}

// The load dialog over this session: no flash programmer, so no port to hand over and no
// reconnection; the form says where programming is done.
struct ColdFireWindows::LoadDialog final : hcs08::LoadDialogTarget, hcs08::LoadDialogHost {
    // Both views are constructed, but the presenter drives just one: the console when headless,
    // the Qt form otherwise. The cast gives both branches the common view type. presenter_ is
    // declared last because it takes a reference to one of the views.
    LoadDialog(TargetSession& session, QWidget* parent, bool headless)
        : session_(session),
          console_(session.loop().status()),
          qt_(parent),
          presenter_(*this, *this, headless ? static_cast<hcs08::LoadDialogView&>(console_) : qt_,
                     hcs08::kColdFireLoadDialog) {}
    // ---- LoadDialogTarget ----
    CommandLoop& loop() override { return session_.loop(); }
    // No delay is needed, as reconnect() does nothing here.
    std::uint32_t reset_delay_ms() const override { return 0; }
    void reconnect() override {}
    // ---- LoadDialogHost: no programmer beside the debugger ----
    std::filesystem::path programmer_path() const override { return {}; }
    hcs08::ProgrammerPort programmer_port() override { return {}; }
    void release_port() override {}
    void reacquire_port() override {}

    TargetSession& session_;
    hcs08::ConsoleLoadDialogView console_;
    hcs08::ui::QtLoadDialogView qt_;
    hcs08::Hcs08LoadDialog presenter_;
};

// Defined here, after LoadDialog's body, because destroying load_dialog_ needs the complete type.
ColdFireWindows::~ColdFireWindows() = default;

// The dialog is made over code window 1 at the first call and the same presenter serves later
// calls. The result is true however the dialog ended.
bool ColdFireWindows::open_load_dialog() {
    if (!load_dialog_) load_dialog_ = std::make_unique<LoadDialog>(session(), code_views_.window(1), headless_);
    load_dialog_->presenter_.cmd_load_dialog();
    return true;
}

void ColdFireWindows::show_trace_window() {
    varnok::ui::TraceWindow& view = trace_view();
    // The lines are passed as a function, so the view supplies the padding that trace_lines()
    // works with. The flag is true only with a display and no on_dialog_shown hook.
    view.show_lines([this](int pad_to) { return trace_lines(pad_to); }, !headless_ && !on_dialog_shown);
    if (on_dialog_shown) on_dialog_shown(view);
}

void ColdFireWindows::close_windows() { data_views_.close_windows(session().loop().state()); }

void ColdFireWindows::add_desktop_windows(varnok::ui::DesktopCommands& desktop) {
    data_views_.add_desktop_windows(desktop);
    desktop.add_window({30, "CPU", cpu_view_.get(), {}, {}});
    code_views_.add_desktop_windows(desktop);
}

void ColdFireWindows::create_windows() {
    SessionState& state = session().loop().state();
    code_views_.create_windows(state);
    data_views_.create_windows(state);
    // The fields keep their design-time texts until the first refresh after a stop: the
    // target may not be connected yet.
    varnok::ui::read_layout(state, *cpu_view_, "CPU", true);
}

// Answers true for the three ids handled here; for any other id the data views decide whether it
// was theirs.
bool ColdFireWindows::toggle_window(varnok::ui::WindowId id) {
    switch (id) {
    case varnok::ui::WindowId::code1: code_views_.toggle(1); return true;
    case varnok::ui::WindowId::code2: code_views_.toggle(2); return true;
    case varnok::ui::WindowId::cpu: cpu_view_->setVisible(!cpu_view_->isVisible()); return true;
    default: return data_views_.toggle(id);
    }
}

bool ColdFireWindows::show_hidden_code_windows() { return code_views_.show_hidden(); }

void ColdFireWindows::cpu_window_changed() { cpu_view_->fields_changed(); }

AsmWindow& ColdFireWindows::asm_view() {
    if (!asm_view_) asm_view_ = std::make_unique<AsmWindow>(asm_window());
    return *asm_view_;
}

varnok::ui::TraceWindow& ColdFireWindows::trace_view() {
    if (!trace_view_) trace_view_ = std::make_unique<varnok::ui::TraceWindow>();
    return *trace_view_;
}

void ColdFireWindows::show_asm_window() {
    AsmWindow& view = asm_view();
    // The view is kept between calls, so it is loaded each time: ASM 800200 after ASM 800100 has
    // to show $00800200, not the earlier address.
    view.load();
    if (headless_) {
        // Without a display the window only exists offscreen; a macro file drives the
        // assembler instead.
        view.show();
        return;
    }
    varnok::ui::exec_dialog(view, on_dialog_shown);
}

SymbolListDialog* ColdFireWindows::symbol_dialog(CfSymbolListKind kind) {
    // The kind's numeric value is the slot index, so list_views_ needs a slot for each kind.
    auto& view = list_views_[static_cast<std::size_t>(kind)];
    if (!view) {
        view = std::make_unique<SymbolListDialog>(symbol_list(kind));
        // The callbacks capture kind because the same two methods serve each list and must know
        // which model the row belongs to. The widget reports column before row, while
        // double_click_symbol() takes them in the same order after the kind.
        view->on_double_click = [this, kind](int column, int row) { double_click_symbol(kind, column, row); };
        view->on_row_button = [this, kind](int row) { run_symbol_row(kind, row); };
    }
    return view.get();
}

// A dialog already made is refilled in place. A functions list opened for one program with scale
// at $0000043C can thus show it at $40100028 once another program is loaded.
void ColdFireWindows::symbol_list_changed(CfSymbolListKind kind) {
    // A list not made yet gets the rows when it is made.
    if (const auto& view = list_views_[static_cast<std::size_t>(kind)]) view->load();
}

void ColdFireWindows::show_symbol_list_window(CfSymbolListKind kind) {
    SymbolListDialog& view = *symbol_dialog(kind);
    // Headless, the list is only shown and the call returns at once, without waiting for a user to
    // close it.
    if (headless_) {
        view.show();
        return;
    }
    varnok::ui::exec_dialog(view, on_dialog_shown);
}

}  // namespace varnok::coldfire
