/*
 * Builds the settings dialogs, many of whose controls are bound to the caller's own settings, so
 * that a field changes during editing and not at OK. Cancel works through run_with_settings_copy,
 * which puts a saved copy back, so a dialog that writes settings directly must be run through it.
 * EnvironmentDialog opens the option dialogs that way and reloads its controls when one is
 * cancelled. Binder pairs each control with a writer and a loader; its load() must run once the
 * controls exist, and the bound fields must outlive the dialog.
 */
#include "editor/ui/settings_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/kstring.h"
#include "editor/build_command.h"
#include "editor/frame.h"
#include "editor/settings_dialogs.h"
#include "editor/ui/dialogs.h"

namespace varnok::editor::ui {

namespace {

// Description and pattern, split by a bar. The file choices in these dialogs all use it.
constexpr const char* kAllFilesFilter = "All files (*.*)|*.*";

// Controls bound to settings fields: every change writes the field; load() shows the fields.
class Binder {
public:
    // The signal handlers capture the bound field and not the Binder, so a Binder local to a
    // constructor may die after load(). It has to be kept only where load() is run again later.
    // The owner is also the context of the connections, which end with it.
    explicit Binder(QWidget* owner) : owner_(owner) {}

    // The box keeps a reference to value, not a copy. The optional callback runs after the field
    // is written, so it can read the new state.
    QCheckBox* check(QLayout* layout, const QString& caption, bool& value, std::function<void()> changed = {}) {
        auto* box = new QCheckBox(caption, owner_);
        layout->addWidget(box);
        // Signals are blocked while the field is shown; otherwise loading would write the field
        // back and run the callback in the middle of a load.
        loaders_.push_back([box, &value] {
            box->blockSignals(true);
            box->setChecked(value);
            box->blockSignals(false);
        });
        QObject::connect(box, &QCheckBox::toggled, owner_, [&value, changed](bool on) {
            value = on;
            if (changed) changed();
        });
        return box;
    }

    // A label above an edit box, with a "Select" button when `choose` is given.
    QLineEdit* edit(QLayout* layout, const QString& label, std::string& value,
                    std::function<std::optional<std::string>()> choose = {}, std::function<void()> changed = {},
                    bool append = false) {
        // An empty label adds no widget, which suits a field that belongs to the check box above
        // it.
        if (!label.isEmpty()) layout->addWidget(new QLabel(label, owner_));
        auto* row = new QHBoxLayout;
        auto* e = new QLineEdit(owner_);
        row->addWidget(e, 1);
        if (choose) {
            auto* select = new QPushButton("Select", owner_);
            row->addWidget(select);
            QObject::connect(select, &QPushButton::clicked, owner_, [e, choose, append] {
                // The new text is set with signals on, so it reaches the field through the
                // textChanged handler below, just like typed text. With append the choice is added
                // to the folders already in the box; without it the old text is replaced.
                if (auto chosen = choose())
                    e->setText(append ? qs(append_search_folder(ss(e->text()), *chosen)) : qs(*chosen));
            });
        }
        // Only a box layout can take the row. With another kind of layout the row would have no
        // parent and the edit box no place, so callers pass box layouts.
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->addLayout(row);
        loaders_.push_back([e, &value] {
            e->blockSignals(true);
            e->setText(qs(value));
            e->blockSignals(false);
        });
        // Fires on each keystroke, so the field can hold half-typed text. A value that must be
        // well formed has to be checked when the dialog is accepted.
        QObject::connect(e, &QLineEdit::textChanged, owner_, [&value, changed](const QString& text) {
            value = ss(text);
            if (changed) changed();
        });
        return e;
    }

    // For controls that check() and edit() do not cover, such as a pair of radio buttons. The
    // loaders run in the order in which they were added.
    void add_loader(std::function<void()> loader) { loaders_.push_back(std::move(loader)); }
    void load() const {
        for (const auto& l : loaders_) l();
    }

private:
    QWidget* owner_;
    // These hold plain pointers to the controls, so they must not run once the owning dialog is
    // gone.
    std::vector<std::function<void()>> loaders_;
};

QDialogButtonBox* ok_cancel(QDialog* dialog, QLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    // accept() and reject() are virtual, so a dialog with its own accept(), like ProOptionsDialog
    // or BuildFilesDialog, gets its check or write-back run by this button.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

std::function<std::optional<std::string>()> file_chooser(QWidget*, EditorDialogs& dialogs, std::string title,
                                                         const std::string& source_dir) {
    // The title is copied but the folder is captured by reference: a folder changed later, as
    // BuildFilesDialog does, is where the next choice starts. The string must therefore outlive
    // the returned function.
    return [&dialogs, title, &source_dir]() -> std::optional<std::string> {
        OpenFileRequest r;
        r.title = title;
        r.filter = kAllFilesFilter;
        r.start_dir = source_dir;
        auto files = dialogs.open_files(r);
        // An empty list is handled like a cancel, because front() needs an element.
        if (!files || files->empty()) return std::nullopt;
        return files->front();
    };
}

}  // namespace

// Covers the whole settings object, not only the part a dialog shows. Calls may be nested, each
// with its own copy: cancelling the paths dialog inside the compile options undoes only the path
// edits, while cancelling the outer dialog afterwards undoes both.
bool run_with_settings_copy(EditorSettings& settings, QDialog& dialog) {
    const EditorSettings copy = settings;
    if (dialog.exec() == QDialog::Accepted) return true;
    // Assigned in place, so references that open dialogs hold to the settings object stay valid.
    settings = copy;
    return false;
}

// ---- Professional assembler options -------------------------------------------------------

ProOptionsDialog::ProOptionsDialog(QWidget* parent, ProAssemblerOptions& o, EditorDialogs& dialogs)
    : QDialog(parent), o_(o), dialogs_(dialogs) {
    setWindowTitle(qs(kProOptionsCaption));
    // Local on purpose: this dialog loads its controls once, and the handlers do not need the
    // Binder afterwards.
    Binder b(this);
    auto* layout = new QVBoxLayout(this);
    auto group = [&](const char* title) {
        auto* g = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(g);
        layout->addWidget(g);
        return l;
    };
    // Given only to the MAP and listing boxes, the two that other controls depend on.
    auto rules = [this] { apply_rules(); };
    auto* assembly = group("Assembly Options");
    b.check(assembly, "Eliminate Screen Writes, Except On Error", o.no_screen_writes);
    b.check(assembly, "Do Not Wait to Display Error; Exit Immediately", o.exit_immediately);
    b.check(assembly, "Allow Assembly to Continue with Errors", o.ignore_errors);
    auto* output = group("Output Options");
    b.check(output, "Generate Freescale S19 Object File", o.s19);
    map_ = b.check(output, "Generate VNK Debug MAP File", o.map, rules);
    trunc_map_ = b.check(output, "Truncate MAP Labels to", o.trunc_map_labels);
    // The number fields are bound as text, so any input gets into the options at first. accept()
    // does the checking.
    trunc_map_num_ = b.edit(output, "", o.trunc_map_labels_num);
    output->addWidget(new QLabel("Characters", this));
    listing_ = b.check(output, "Generate Listing File", o.listing, rules);
    cycles_ = b.check(output, "Show Cycle Counts in Listing File", o.show_cycles);
    includes_ = b.check(output, "Expand Include Files in Listing File", o.expand_includes);
    macros_ = b.check(output, "Expand Macros in Listing File", o.expand_macros);
    xref_ = b.check(output, "Generate Label Cross Reference in Listing", o.cross_reference);
    auto* source = group("Source Code Options");
    b.check(source, "Allow Case Sensitivity", o.case_sensitive);
    detab_ = b.check(source, "Detab Source to", o.detab);
    detab_num_ = b.edit(source, "", o.detab_num);
    source->addWidget(new QLabel("Character Boundaries", this));
    radix_ = b.check(source, "Set Default Base to Radix", o.radix);
    radix_num_ = b.edit(source, "", o.radix_num);
    trunc_labels_ = b.check(source, "Truncate Labels to", o.trunc_labels);
    trunc_labels_num_ = b.edit(source, "", o.trunc_labels_num);
    source->addWidget(new QLabel("Characters", this));
    ok_cancel(this, layout);
    // Loading blocks the signals and so does not run the rules; they are applied by hand to give
    // the dependent controls their first state.
    b.load();
    apply_rules();
}

// Only enables or disables; it never clears a value. With the MAP file switched off, the label
// limit turns grey but keeps its tick and number for when the file is wanted again.
void ProOptionsDialog::apply_rules() {
    trunc_map_->setEnabled(map_->isChecked());
    trunc_map_num_->setEnabled(map_->isChecked());
    // These four only shape the listing, so they follow the listing box together.
    for (QCheckBox* box : {cycles_, includes_, macros_, xref_}) box->setEnabled(listing_->isChecked());
}

void ProOptionsDialog::accept() {
    // The options already hold the typed text, so the check reads them and not the edit boxes. On
    // a bad number the dialog stays open with that field selected, ready to be typed over. OK
    // copies nothing, since there is nothing left to write.
    if (auto bad = first_invalid_pro_field(o_)) {
        dialogs_.message(MessageKind::error, kUsePositiveInteger, Buttons::retry);
        // The last branch takes each value not named before it, so a new ProNumberField needs its
        // own case or the wrong box gets the focus.
        QLineEdit* field = *bad == ProNumberField::trunc_map_labels ? trunc_map_num_
                           : *bad == ProNumberField::detab          ? detab_num_
                           : *bad == ProNumberField::radix          ? radix_num_
                                                                    : trunc_labels_num_;
        field->setFocus();
        field->selectAll();
        return;
    }
    QDialog::accept();
}

// ---- gcc error options ------------------------------------------------------------------

ErrorOptionsDialog::ErrorOptionsDialog(QWidget* parent, GccToolchainSettings& t, EditorDialogs& dialogs,
                                       std::string source_dir)
    : QDialog(parent), t_(t) {
    setWindowTitle("Scrivel Error Options");
    Binder b(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Error Format", this));
    auto* format = new QComboBox(this);
    for (auto item : kErrorFormatItems) format->addItem(qs(item));
    // Display only: the entry is fixed, the box is disabled and no setting is bound to it. The
    // item list must hold at least four entries for this index to show one.
    format->setCurrentIndex(3);
    format->setEnabled(false);
    layout->addWidget(format);
    // The chooser runs long after the constructor has returned, so it shares ownership of the
    // folder instead of referring to the parameter.
    auto dir = std::make_shared<std::string>(std::move(source_dir));
    b.edit(layout, "Error Filename", t.error_file_name,
           [&dialogs, dir]() -> std::optional<std::string> {
               OpenFileRequest r{"Error File Name", kAllFilesFilter, *dir, {}, false, false};
               auto f = dialogs.open_files(r);
               if (!f || f->empty()) return std::nullopt;
               return f->front();
           });
    // Both boxes are shown on and disabled: a build with this dialog used recovers the error
    // and opens the log.
    auto* get = new QCheckBox("Recover Error from Compiler", this);
    auto* open = new QCheckBox("Automatically Open Error Log", this);
    for (QCheckBox* box : {get, open}) {
        box->setChecked(true);
        box->setEnabled(false);
        layout->addWidget(box);
    }
    ok_cancel(this, layout);
    b.load();
}

// OK, Cancel and closing the window all pass through done(), so the call below runs in each case.
// It comes before exec() returns, so after a Cancel run_with_settings_copy also undoes what it
// wrote to the settings.
void ErrorOptionsDialog::done(int result) {
    error_options_closed(t_);
    QDialog::done(result);
}

// ---- gcc paths -------------------------------------------------------------------------------

PathsDialog::PathsDialog(QWidget* parent, GccToolchainSettings& t, bool ppc, EditorDialogs& dialogs,
                         std::string source_dir, int focus)
    : QDialog(parent) {
    setWindowTitle(ppc ? "GNU POWERPC-EABI Compiler Paths" : "GNU M68K-ELF Compiler Paths");
    Binder b(this);
    auto* layout = new QVBoxLayout(this);
    auto dir = std::make_shared<std::string>(std::move(source_dir));
    // Adds one labelled path with a file chooser and records it under a short name, by which
    // field() finds it. The title is captured as a plain pointer, so it must be a string that
    // lasts, as the literals below do.
    auto file = [&](const char* name, const char* label, std::string& value, const char* title) {
        fields_.push_back({name, b.edit(layout, label, value, [&dialogs, dir, title]() -> std::optional<std::string> {
                               OpenFileRequest r{title, kAllFilesFilter, *dir, {}, false, false};
                               auto f = dialogs.open_files(r);
                               if (!f || f->empty()) return std::nullopt;
                               return f->front();
                           })});
    };
    // The search paths can hold several folders. The final true makes a chosen folder join the
    // text already there instead of replacing it.
    auto folder = [&](const char* name, const char* label, std::string& value) {
        fields_.push_back({name, b.edit(layout, label, value,
                                        [&dialogs, dir, label] { return dialogs.folder(label, *dir); }, {}, true)});
    };
    file("genlistname", "GNU Assembler Listing File (*.lst)", t.gen_list_name, "Assembler Listing File");
    file("gens19name", "Output S19 File (*.s19)", t.gen_s19_name, "Output S19 File");
    file("outputfilename", "Output ELF/DWARF File (*.elf)", t.out_file, "Output ELF/DWARF File");
    file("linkername", "Linker Script (*.ld)", t.linker, "Linker Script");
    folder("pathbox", "Executable Search Path", t.path);
    folder("includepath", "Include File Search Path", t.include);
    folder("libpath", "Library Search Path", t.lib);
    file("readelf_outname", "READELF Output File (*.txt)", t.readelf_out_name, "READELF Output File");
    file("readelf_inname", "READELF Input File (*.elf, *.o)", t.readelf_in_name, "READELF Input File");
    if (ppc) {
        // The libgcc folder is only used without the SPE tools; the chosen folder is appended.
        QLineEdit* ecrt = b.edit(layout, "Path to libgcc.a", t.ecrt, [&dialogs, dir]() -> std::optional<std::string> {
            return dialogs.folder("Path to libgcc.a", *dir);
        });
        fields_.push_back({"ecrt", ecrt});
        // Read once, when the dialog is built. The box that changes it sits in the environment
        // dialog, which cannot be used while this one is open.
        ecrt->setEnabled(!t.use_spe);
    }
    auto* buttons = ok_cancel(this, layout);
    b.load();
    // Turns the caller's focus number into a field name. The "S19 File Name" button passes 2, for
    // example, and so lands in "gens19name". A number without an entry gives null.
    const char* focus_field = focus == 1 ? "genlistname" : focus == 2 ? "gens19name" : focus == 4 ? "linkername"
                              : focus == 5 ? "readelf_inname" : focus == 6 ? "readelf_outname" : nullptr;
    // Comes after load(), because selectAll() can only mark text that is already in the box. 0 is
    // the general opening and puts the focus on OK; another number without a field leaves the
    // focus to Qt.
    if (QLineEdit* e = focus_field ? field(focus_field) : nullptr) {
        e->setFocus();
        e->selectAll();
    } else if (focus == 0) {
        buttons->button(QDialogButtonBox::Ok)->setFocus();
    }
}

// Returns null for a name that was not recorded, such as "ecrt" when the dialog is built for the
// other toolchain.
QLineEdit* PathsDialog::field(const std::string& name) const {
    for (const auto& [n, e] : fields_)
        if (n == name) return e;
    return nullptr;
}

// ---- gcc compile options -------------------------------------------------------------------

CompileOptionsDialog::CompileOptionsDialog(QWidget* parent, EditorSettings& settings, bool ppc, EditorDialogs& dialogs,
                                           std::string source_dir)
    : QDialog(parent), settings_(settings), t_(ppc ? settings.ppc : settings.m68k) {
    // The dialog keeps the whole settings as well as its toolchain: t_ is what the boxes write,
    // while settings_ is what the nested paths dialog needs for its copy.
    setWindowTitle(ppc ? "GNU POWERPC-EABI Compiler Options" : "GNU M68K-ELF Compiler Options");
    Binder b(this);
    auto* layout = new QVBoxLayout(this);
    // Passed only to the boxes whose change calls for the rules to be worked out again; the others
    // just write their field.
    auto rules = [this] { apply_rules(); };
    layout->addWidget(new QLabel("Debug Information", this));
    // The names recorded here are the keys that apply_rules uses to find the boxes again.
    boxes_.push_back({"gendebug", b.check(layout, "Generate DWARF 2.0", t_.debug)});
    auto* group = new QGroupBox("Optimization", this);
    auto* gl = new QVBoxLayout(group);
    auto* buttons_group = new QButtonGroup(group);
    const char* levels[] = {"No Optimization", "Optimize for Size", "Optimize Level 1 (Less)", "Optimize Level 2",
                            "Optimize Level 3 (More)"};
    // The button's id is the level itself, 0 to 4 in the order of the texts, and is stored as it
    // is in t_.optimize. Reordering the texts would change what saved settings mean.
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(levels[i], group);
        buttons_group->addButton(r, i);
        gl->addWidget(r);
    }
    // A stored level outside 0 to 4 has no button. None is then marked, and the field keeps its
    // value until the user clicks one.
    if (auto* current = buttons_group->button(t_.optimize)) current->setChecked(true);
    // idClicked comes only from a user's click, so marking the stored level above does not write
    // the field.
    connect(buttons_group, &QButtonGroup::idClicked, this, [this](int id) { t_.optimize = id; });
    optimize_ = group;
    layout->addWidget(group);
    boxes_.push_back({"nowarn", b.check(layout, "Inhibit Warnings", t_.no_warn, rules)});
    boxes_.push_back({"warnall", b.check(layout, "Generate Extra Warnings", t_.warn_all, rules)});
    boxes_.push_back({"verbose", b.check(layout, "Verbose", t_.verbose)});
    boxes_.push_back({"readelf", b.check(layout, "Process ELF/DWARF File with READELF", t_.readelf)});
    boxes_.push_back({"readelfonly", b.check(layout, "Run READELF Only (Do Not Build)", t_.readelf_only, rules)});
    // The file buttons open the paths dialog with its own settings copy.
    auto paths_button = [&, ppc](const char* caption, int focus) {
        auto* button = new QPushButton(caption, this);
        layout->addWidget(button);
        // Each button gets its own copy of the folder, since the constructor's parameter is gone
        // when the click comes.
        auto dir = std::make_shared<std::string>(source_dir);
        connect(button, &QPushButton::clicked, this, [this, ppc, &dialogs, dir, focus] {
            // The toolchain is picked from settings_ at the time of the click. An accepted paths
            // dialog has already written there, so its result needs no further step.
            PathsDialog paths(this, ppc ? settings_.ppc : settings_.m68k, ppc, dialogs, *dir, focus);
            run_with_settings_copy(settings_, paths);
        });
    };
    paths_button("READELF Output File", 6);
    paths_button("READELF Input File", 5);
    auto* linking = new QGroupBox("When linking", this);
    auto* ll = new QVBoxLayout(linking);
    boxes_.push_back({"gens19", b.check(ll, "Generate S19 File", t_.gen_s19)});
    layout->addWidget(linking);
    paths_button("S19 File Name", 2);
    auto* compiling = new QGroupBox("When compiling", this);
    auto* cl = new QVBoxLayout(compiling);
    boxes_.push_back({"genlist", b.check(cl, "Generate GNU Assembler Listing File", t_.gen_list)});
    boxes_.push_back({"genobject", b.check(cl, "Produce Object Files Only (Do Not Link)", t_.gen_obj, rules)});
    layout->addWidget(compiling);
    paths_button("Listing File Name", 1);
    ok_cancel(this, layout);
    // load() shows the stored values without running the rules, so they have to be applied once
    // afterwards.
    b.load();
    apply_rules();
}

// Searches by the recorded name and returns null when there is none.
QCheckBox* CompileOptionsDialog::box(const std::string& name) const {
    for (const auto& [n, b] : boxes_)
        if (n == name) return b;
    return nullptr;
}

void CompileOptionsDialog::apply_rules() {
    // The rules work on the settings, not on the widgets. The boxes are then redrawn from t_, so a
    // field the rules changed shows its new value.
    const CompileOptionStates s = apply_compile_option_rules(t_);
    // Signals are blocked around setChecked() because several boxes call apply_rules when toggled,
    // and it would otherwise start again from within itself. Each name used here must have been
    // recorded by the constructor, as the box is used without a null test.
    auto set = [this](const char* name, bool enabled, bool checked) {
        QCheckBox* b = box(name);
        b->blockSignals(true);
        b->setChecked(checked);
        b->blockSignals(false);
        b->setEnabled(enabled);
    };
    set("readelf", s.readelf_enabled, t_.readelf);
    set("readelfonly", s.readelf_only_enabled, t_.readelf_only);
    set("verbose", s.verbose_enabled, t_.verbose);
    set("gendebug", s.debug_enabled, t_.debug);
    set("nowarn", s.nowarn_enabled, t_.no_warn);
    set("warnall", s.warnall_enabled, t_.warn_all);
    set("genlist", s.genlist_enabled, t_.gen_list);
    set("gens19", s.gens19_enabled, t_.gen_s19);
    set("genobject", s.genobj_enabled, t_.gen_obj);
    // The optimization buttons have no entry in boxes_; the whole group is switched at once.
    optimize_->setEnabled(s.optimize_enabled);
}

// ---- Build files --------------------------------------------------------------------------

BuildFilesDialog::BuildFilesDialog(QWidget* parent, GccToolchainSettings& t, bool ppc, EditorDialogs& dialogs,
                                   std::string& source_dir)
    : QDialog(parent), t_(t), model_(t.build_files) {
    setWindowTitle(qs(build_files_caption(ppc ? Toolchain::powerpc_eabi : Toolchain::m68k_elf)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("GNU tools will compile and link the following files", this));
    layout->addWidget(new QLabel("Use arrows to change compile/link order", this));
    layout->addWidget(new QLabel("Filename", this));
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton("Add File ", this);
    add->setToolTip("Add file to compile/link list");
    // Makes Enter add a file while the dialog is open, rather than confirm it.
    add->setDefault(true);
    auto* remove = new QPushButton("Remove File", this);
    remove->setToolTip("Remove file from compile/link list");
    auto* up = new QPushButton(QString::fromUtf8("\u2191"), this);
    up->setToolTip("Move file up in list");
    auto* down = new QPushButton(QString::fromUtf8("\u2193"), this);
    down->setToolTip("Move file down in list");
    for (auto* w : {add, remove, up, down}) row->addWidget(w);
    layout->addLayout(row);
    ok_cancel(this, layout);
    // The user selects rows in the widget, but the model does the removing and moving. Each of
    // those buttons therefore copies the selection over first; without it the model would act on
    // an older one.
    auto sync_selection = [this] {
        model_.clear_selection();
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected()) model_.select(static_cast<std::size_t>(i));
    };
    connect(add, &QPushButton::clicked, this, [this, &dialogs, &source_dir] {
        // source_dir belongs to the caller and is captured by reference. After "/work/src/a.c" is
        // chosen it becomes "/work/src", so the next file dialog that uses it starts there.
        OpenFileRequest r{"Choose a source file or object file", kAllFilesFilter, source_dir, {}, false, false};
        if (auto f = dialogs.open_files(r); f && !f->empty()) {
            source_dir = std::filesystem::path(f->front()).parent_path().string();
            model_.add(f->front());
        }
        refresh();
    });
    connect(remove, &QPushButton::clicked, this, [this, sync_selection] {
        sync_selection();
        model_.remove_selected();
        refresh();
    });
    connect(up, &QPushButton::clicked, this, [this, sync_selection] {
        sync_selection();
        // The model moves the selected files and keeps track of their new places, which refresh()
        // reads to mark rows again. That lets the user press the arrow repeatedly.
        model_.move_up();
        refresh();
    });
    connect(down, &QPushButton::clicked, this, [this, sync_selection] {
        sync_selection();
        model_.move_down();
        refresh();
    });
    refresh();
}

void BuildFilesDialog::refresh() {
    // Rebuilds the list entirely from the model, which also discards the widget's selection; it is
    // restored row by row from the model's.
    list_->clear();
    for (std::size_t i = 0; i < model_.files().size(); ++i) {
        list_->addItem(qs(model_.files()[i].file));
        if (model_.selection().count(i)) list_->item(static_cast<int>(i))->setSelected(true);
    }
}

void BuildFilesDialog::accept() {
    // The only place where the edited list reaches the settings. Cancel skips it and leaves the
    // stored list as it was.
    t_.build_files = model_.files();
    QDialog::accept();
}

// ---- Environment settings --------------------------------------------------------------------

EnvironmentDialog::EnvironmentDialog(QWidget* parent, EditorSettings& s, EditorDialogs& dialogs, std::string& source_dir)
    : QDialog(parent), s_(s), dialogs_(dialogs), source_dir_(source_dir) {
    setWindowTitle(qs(kEnvironmentCaption));
    // Shared, because load() runs the binder again after a cancelled sub-dialog, long after this
    // constructor. The entry in loaders_ keeps it alive, and b stays valid through it.
    auto binder = std::make_shared<Binder>(this);
    Binder& b = *binder;
    loaders_.push_back([binder] { binder->load(); });
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    // Every page's tab shows: the dialog is as wide as the tabs need.
    pages_->tabBar()->setUsesScrollButtons(false);
    layout->addWidget(pages_, 1);

    // Assembler/Compiler.
    auto* page0 = new QWidget(pages_);
    auto* p0 = new QVBoxLayout(page0);
    type_ = new QComboBox(page0);
    type_->setToolTip("Assembler/compiler type");
    for (auto t : kCompilerTypes) type_->addItem(qs(t));
    p0->addWidget(type_);
    path_label_ = new QLabel("EXE Path", page0);
    p0->addWidget(path_label_);
    // The chooser refers to the caller's folder string, so it follows a folder picked in the build
    // files dialog.
    b.edit(p0, "", s.compiler.name, file_chooser(this, dialogs, "EXE Path", source_dir_))
        ->setToolTip("Path to assembler/compiler/batch file build script");
    // The pages are found by number in type_changed(): 0 classic, 1 professional, 2 other, then
    // the two gcc toolchains. The blocks below must add them in that order.
    panels_ = new QStackedWidget(page0);
    p0->addWidget(panels_, 1);

    auto panel = [&] {
        auto* w = new QWidget(panels_);
        auto* l = new QVBoxLayout(w);
        panels_->addWidget(w);
        return std::pair{w, l};
    };
    {  // classic
        auto [w, l] = panel();
        // The names are captured with initializers because a structured binding cannot be captured
        // directly in C++17.
        auto group = [&, w = w, l = l](const char* title) {
            auto* g = new QGroupBox(title, w);
            auto* gl = new QVBoxLayout(g);
            l->addWidget(g);
            return gl;
        };
        auto* listing = group("Listing Options");
        b.check(listing, "Show Cycles in Listing", s.compiler.show_cycles);
        b.check(listing, "Expand Includes in Listing", s.compiler.expand_includes);
        b.check(listing, "Expand Macros in Listing", s.compiler.expand_macros);
        auto* output = group("Output Control");
        b.check(output, "Output S19 Object", s.compiler.output_s19);
        b.check(output, "Output MAP Debug File", s.compiler.output_debug);
        b.check(output, "Output Listing File", s.compiler.output_listing);
        // This box and the next show the stored value but are disabled, so the user cannot change
        // it here.
        b.check(output, "Output 695 Object/Debug", s.compiler.output_695)->setEnabled(false);
        b.check(output, "Output Dwarf Object/Debug", s.compiler.output_dwarf)->setEnabled(false);
        auto* prefs = group("Assembly Preferences");
        prefs->addWidget(new QLabel("Assembling (Don't Ask)", w));
        b.check(prefs, "Sound Bell on Error", s.compiler.sound_bell);
        b.check(prefs, "Wait for Assembler Result", s.compiler.wait_for);
        b.check(prefs, "Show Assembler Progress", s.compiler.show_assembler);
        b.check(prefs, "Auto-Save All Files Before", s.compiler.save_files_before);
        b.edit(l, "Additional Options Passed to QuorvelxxZ", s.compiler.quorvelz_additional_options);
    }
    {  // professional
        auto [w, l] = panel();
        auto* options = new QPushButton("Quorvelxx_Pro Options", w);
        options->setToolTip("Compiler Options (General)");
        l->addWidget(options);
        connect(options, &QPushButton::clicked, this, [this] {
            // The sub-dialog gets a reference into the live settings; open_sub() provides the copy
            // that Cancel needs.
            ProOptionsDialog d(this, s_.compiler.pro, dialogs_);
            open_sub(d);
        });
        b.edit(l, "Additional Options Passed to Quorvelxx_Pro", s.compiler.quorvelpro_additional_options);
        l->addStretch(1);
    }
    {  // other
        auto [w, l] = panel();
        b.edit(l, "Options", s.compiler.options);
        b.check(l, "Add double quotes around filename parameters", s.compiler.other_add_quotes);
        b.check(l, "Save files before Assembling", s.compiler.other_save_files);
        b.check(l, "Wait for compiler to finish", s.compiler.other_wait);
        b.check(l, "Confirm command line", s.compiler.other_confirm);
        auto* g = new QGroupBox("Recovering Compiler Error", w);
        auto* gl = new QVBoxLayout(g);
        b.check(gl, "Recover Error from Compiler", s.compiler.other_get_error);
        gl->addWidget(new QLabel("Error Format", g));
        auto* format = new QComboBox(g);
        format->setEditable(false);
        for (auto item : kErrorFormatItems) format->addItem(qs(item));
        gl->addWidget(format);
        // The format is stored as text. If it is not in the list, findText() gives -1 and the box
        // shows nothing; with the signals blocked the stored text survives until the user chooses
        // another.
        b.add_loader([format, &s] {
            format->blockSignals(true);
            const int i = format->findText(qs(s.compiler.other_error_format));
            format->setCurrentIndex(i);
            format->blockSignals(false);
        });
        connect(format, &QComboBox::currentTextChanged, this,
                [&s](const QString& text) { s.compiler.other_error_format = ss(text); });
        b.edit(gl, "Error Filename", s.compiler.other_error_filename,
               file_chooser(this, dialogs, "Error File Name", source_dir_));
        l->addWidget(g);
        // The rows stay together at the top (else the spare height parts each label from its box).
        l->addStretch(1);
    }
    // false comes first, which gives the m68k page number 3 and the powerpc page number 4, as
    // type_changed() expects.
    for (bool ppc : {false, true}) {  // the gcc toolchains
        auto [w, l] = panel();
        GccToolchainSettings& t = ppc ? s.ppc : s.m68k;
        // Takes the slot as a template parameter, so each button can bring its own lambda. The
        // slots capture ppc and pick the settings again when clicked.
        auto button = [&, w = w, l = l](const char* caption, auto open) {
            auto* pb = new QPushButton(caption, w);
            l->addWidget(pb);
            connect(pb, &QPushButton::clicked, this, open);
            return pb;
        };
        button("Scrivel Error Options", [this, ppc] {
            ErrorOptionsDialog d(this, ppc ? s_.ppc : s_.m68k, dialogs_, source_dir_);
            open_sub(d);
        });
        button("Compiler Options (General)", [this, ppc] {
            CompileOptionsDialog d(this, s_, ppc, dialogs_, source_dir_);
            open_sub(d);
        });
        button("Compiler Options (Paths)", [this, ppc] {
            // Focus 0: no single path was asked for, so the dialog opens with OK focused.
            PathsDialog d(this, ppc ? s_.ppc : s_.m68k, ppc, dialogs_, source_dir_, 0);
            open_sub(d);
        });
        button("Build Dialog", [this, ppc] {
            BuildFilesDialog d(this, ppc ? s_.ppc : s_.m68k, ppc, dialogs_, source_dir_);
            open_sub(d);
        })->setToolTip("Files to Build and Link");
        b.edit(l, "Additional Options Passed to GCC", t.compiler_options);
        b.check(l, "Save Files Before Compiling (Without Asking)", t.save_files);
        if (ppc) {
            b.check(l, "Use powerpc-eabispe GNU tools", t.use_spe);
            // This flag lies in the settings themselves and not in the toolchain's part, unlike
            // the box above it.
            b.check(l, "Add double quotes around batch file path", s.ppc_add_quotes);
        }
        auto* g = new QGroupBox("When building application...", w);
        auto* gl = new QVBoxLayout(g);
        auto* create = new QRadioButton("create and launch batch file build script", g);
        auto* launch = new QRadioButton("launch batch file build script (do not create)", g);
        gl->addWidget(create);
        gl->addWidget(launch);
        l->addWidget(g);
        // Each batch_option other than kBatchLaunchOnly is shown as "create". Signals are not
        // blocked here: the toggled handlers write back the value that the marked button stands
        // for.
        b.add_loader([create, launch, &t] {
            (t.batch_option == kBatchLaunchOnly ? launch : create)->setChecked(true);
        });
        // Choosing one button toggles both, on and off. Only the one that goes on may write, or
        // the order of the two signals would decide the result.
        connect(create, &QRadioButton::toggled, this, [&t](bool on) {
            if (on) t.batch_option = kBatchCreateAndLaunch;
        });
        connect(launch, &QRadioButton::toggled, this, [&t](bool on) {
            if (on) t.batch_option = kBatchLaunchOnly;
        });
        l->addStretch(1);
    }
    pages_->addTab(page0, "Assembler/Compiler");
    // Connected after the list has been filled. Adding the first item to an empty combo box
    // already makes it current and sends this signal, which would replace the stored type before
    // it was shown.
    connect(type_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        s_.compiler.type = ss(text);
        type_changed();
    });
    // Typed characters are discarded: the type is chosen from the list only.
    type_->setEditable(false);

    // General Environment.
    auto* page1 = new QWidget(pages_);
    auto* p1 = new QVBoxLayout(page1);
    auto* saving = new QGroupBox("Saving a file that already exists", page1);
    auto* sl = new QVBoxLayout(saving);
    b.check(sl, "Also creates a backup file", s.editor.create_backup_file);
    p1->addWidget(saving);
    auto* file_group = new QGroupBox("%FILE% Parameter passed to external programs is:", page1);
    auto* fl = new QVBoxLayout(file_group);
    auto* use_main = new QRadioButton("Main filename ------>", file_group);
    fl->addWidget(use_main);
    // The main file name can be edited whichever of the two buttons is marked.
    b.edit(fl, "", s.general.main_file_edit_name, file_chooser(this, dialogs, "Main File Name", source_dir_));
    auto* use_edit = new QRadioButton("Currently edited filename", file_group);
    fl->addWidget(use_edit);
    // Marking one button clears its neighbour, since radio buttons with the same parent exclude
    // each other.
    b.add_loader([use_main, use_edit, &s] {
        (s.general.file_choice == FileChoice::main_file ? use_main : use_edit)->setChecked(true);
    });
    connect(use_main, &QRadioButton::toggled, this, [&s](bool on) {
        if (on) s.general.file_choice = FileChoice::main_file;
    });
    connect(use_edit, &QRadioButton::toggled, this, [&s](bool on) {
        if (on) s.general.file_choice = FileChoice::edited_file;
    });
    p1->addWidget(file_group);
    auto* exiting = new QGroupBox("Upon Exiting Scrivel", page1);
    auto* el = new QVBoxLayout(exiting);
    b.check(el, "Auto-Save the current project (Without Asking)", s.general.exit_auto_save_project);
    b.check(el, "Auto-Save all files (Without Asking)", s.general.exit_auto_save_all_files);
    b.check(el, "Ask user \"Exit Application?\"", s.general.ask_exit_application);
    p1->addWidget(exiting);
    auto* modified = new QGroupBox("If modified files exist just prior to external program execution:", page1);
    auto* ml = new QVBoxLayout(modified);
    b.check(ml, "Give user option to save each file", s.general.modified_file_ask);
    p1->addWidget(modified);
    auto* project = new QGroupBox("Saving the project", page1);
    auto* pl = new QVBoxLayout(project);
    b.check(pl, "Also saves all open editor files (Without Asking)", s.general.save_project_saves_files);
    p1->addWidget(project);
    p1->addStretch(1);
    pages_->addTab(page1, "General Environment");

    // File Types.
    auto* page2 = new QWidget(pages_);
    auto* p2 = new QVBoxLayout(page2);
    auto* types = new QGroupBox("Filename Types", page2);
    auto* tl = new QVBoxLayout(types);
    tl->addWidget(new QLabel("Default File Type", types));
    default_type_ = new QComboBox(types);
    tl->addWidget(default_type_);
    tl->addWidget(new QLabel("New File Filter  (Example   *.doc   )", types));
    // Starts with an example that the user can overwrite; neither this box nor the description is
    // bound to a setting. Their text is read when the add button is pressed.
    auto* new_filter = new QLineEdit("*.doc", types);
    tl->addWidget(new_filter);
    tl->addWidget(new QLabel("New Filter Description (Ex. Documents)", types));
    auto* new_description = new QLineEdit("Documents", types);
    tl->addWidget(new_description);
    auto* add = new QPushButton("&Add New Filter", types);
    tl->addWidget(add);
    filters_ = new QListWidget(types);
    tl->addWidget(filters_, 1);
    auto* remove = new QPushButton("&Remove Selected Filter", types);
    tl->addWidget(remove);
    p2->addWidget(types);
    pages_->addTab(page2, "File Types");
    connect(add, &QPushButton::clicked, this,
            [this, new_filter, new_description] { add_filter(ss(new_filter->text()), ss(new_description->text())); });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = filters_->currentRow();
        // No row is selected, so there is nothing to remove; the cast below would turn -1 into a
        // huge index.
        if (row < 0) return;
        const auto next = remove_file_filter(s_.editor.file_filters, static_cast<std::size_t>(row));
        if (next) {
            rebuild_file_types(s_.editor.file_filters);
            refresh_filters();
            // Selected only after refresh_filters(), which empties the list and so loses its
            // current row. Having a new row selected lets the user remove several filters in turn.
            filters_->setCurrentRow(static_cast<int>(*next));
        } else {
            refresh_filters();
        }
    });
    connect(default_type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // refresh_filters() changes this box itself and sets rebuilding_ meanwhile. Row 0 stands
        // for the present default, so choosing it changes nothing, and -1 means an empty box.
        if (rebuilding_ || index <= 0) return;
        make_default_file_filter(s_.editor.file_filters, static_cast<std::size_t>(index));
        // The file types are rebuilt from the changed filters first and the widgets redrawn next,
        // as after adding or removing a filter. The box then shows row 0 again.
        rebuild_file_types(s_.editor.file_filters);
        refresh_filters();
    });

    // The four programs.
    for (std::size_t n = 0; n < 4; ++n) {
        // A reference into the settings: the controls of this page write to this one program's
        // entry.
        ExecutableSettings& e = s.executables[n];
        auto* page = new QWidget(pages_);
        auto* l = new QVBoxLayout(page);
        // Runs after a text field has been written, so the caption is made from the new value. The
        // tab is looked up by its page and not by a fixed number, which would break if tabs were
        // added before it. The signal lets the main window refresh its hints during typing.
        auto changed = [this, n, page] {
            pages_->setTabText(pages_->indexOf(page), qs(executable_page_caption(n, s_.executables[n])));
            emit executables_changed();
        };
        b.edit(l, "Type", e.type, {}, changed);
        b.edit(l, "EXE Path", e.name, file_chooser(this, dialogs, "EXE Path", source_dir_), changed);
        b.edit(l, "Options", e.options, {}, changed);
        b.check(l, "Confirm Command line before running", e.confirm);
        // The programs are never waited for: the box stays off and hidden.
        auto* wait = new QCheckBox("Wait for program completion (program must terminate)", page);
        wait->setChecked(false);
        wait->setEnabled(false);
        wait->hide();
        l->addWidget(wait);
        b.check(l, "Auto-Save all files before running (Don't Ask)", e.save_files);
        b.check(l, "Add double quotes around filename parameters", e.add_quotes);
        l->addStretch(1);
        pages_->addTab(page, qs(executable_page_caption(n, e)));
        // Loading blocks the edit boxes' signals, so the callback above does not run then. This
        // loader brings the tab's caption back in step, for instance after a cancelled sub-dialog.
        b.add_loader([this, n, page] {
            pages_->setTabText(pages_->indexOf(page), qs(executable_page_caption(n, s_.executables[n])));
        });
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { dialogs_.message(MessageKind::error, kNoHelpFile, Buttons::ok); });
    load();
    resize(620, 560);
}

// Shows the settings as they are now. It is used at the end of the constructor and again after a
// cancelled sub-dialog, so whatever it calls must stand being repeated.
void EnvironmentDialog::load() {
    for (const auto& l : loaders_) l();
    rebuild_file_types(s_.editor.file_filters);
    refresh_filters();
    // Comes last to choose the panel that fits the loaded type and to set the type box, which has
    // no loader of its own.
    type_changed();
}

void EnvironmentDialog::type_changed() {
    const PanelChoice c = panel_for_type(s_.compiler.type);
    // The type is stored again as panel_for_type() returns it, so the settings, the box and the
    // panel agree even where that differs from the text that came in.
    s_.compiler.type = c.type;
    // Without the block, setting the text could send currentTextChanged, whose handler calls this
    // method again.
    type_->blockSignals(true);
    type_->setCurrentText(qs(c.type));
    type_->blockSignals(false);
    path_label_->setText(qs(c.path_label));
    // These numbers are the order in which the constructor adds the panels; a new panel must be
    // entered in both places. A value not named here falls to 4, the powerpc page.
    const int index = c.panel == CompilerPanel::classic  ? 0
                      : c.panel == CompilerPanel::pro    ? 1
                      : c.panel == CompilerPanel::other  ? 2
                      : c.panel == CompilerPanel::m68k_elf ? 3
                                                           : 4;
    panels_->setCurrentIndex(index);
    classic_flag_ = c.classic_flag;
}

void EnvironmentDialog::refresh_filters() {
    // Clearing and refilling the default-type box changes its current index several times. The
    // flag keeps its handler from taking these for a user's choice and reordering the filters
    // while they are being read.
    rebuilding_ = true;
    filters_->clear();
    default_type_->clear();
    for (const auto& e : s_.editor.file_filters) {
        filters_->addItem(qs(file_filter_row(e)));
        default_type_->addItem(qs(e));
    }
    // Done while the flag is still set. Row 0 is shown as the default, or no row at all when there
    // are no filters.
    default_type_->setCurrentIndex(default_type_->count() > 0 ? 0 : -1);
    rebuilding_ = false;
}

void EnvironmentDialog::add_filter(const std::string& pattern, const std::string& description) {
    const AddFilterResult r = add_file_filter(s_.editor.file_filters, pattern, description);
    // The message and the result are independent: a filter may be refused or added with a message
    // or without one, so both are looked at.
    if (r.message) dialogs_.message(MessageKind::information, *r.message, Buttons::ok);
    if (!r.added) return;
    rebuild_file_types(s_.editor.file_filters);
    refresh_filters();
}

void EnvironmentDialog::open_sub(QDialog& dialog) {
    // After OK the sub-dialog's edits are already in s_. After Cancel the whole settings object
    // has been put back, so the controls here are loaded from it again.
    if (!run_with_settings_copy(s_, dialog)) load();
}

// ---- Syntax preferences -----------------------------------------------------------------------

SyntaxPreferencesDialog::SyntaxPreferencesDialog(QWidget* parent, SyntaxPreferences& p) : QDialog(parent), p_(p) {
    setWindowTitle("Syntax Preferences...");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Default Code Syntax:", this));
    combo_ = new QComboBox(this);
    for (const auto& n : p.names) combo_->addItem(qs(n));
    // The combo box only shows the preference and does not write it back; the choice is read
    // through combo_item().
    combo_->setCurrentIndex(p.combo_index());
    top->addWidget(combo_, 1);
    layout->addLayout(top);
    auto* tabs = new QTabWidget(this);
    list_ = new QTreeWidget(tabs);
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Code Syntax Style", "File extensions to apply to"});
    list_->setRootIsDecorated(false);
    // Names and filters are parallel lists, so filters needs at least as many entries as names.
    for (std::size_t i = 0; i < p.names.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_, {qs(p.names[i]), qs(p.filters[i])});
        // Qt's tree items cannot be edited unless this flag is set. It applies to the whole item,
        // but only a change in the second column is stored below.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    list_->header()->resizeSection(0, 200);
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    // Connected after the rows are filled, so building the list does not count as editing. An edit
    // goes into p_ at once, by the row's position, so the rows must keep the order of the names. A
    // caller that wants Cancel to undo edits has to keep a copy.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 1) p_.filters.at(static_cast<std::size_t>(list_->indexOfTopLevelItem(item))) = ss(item->text(1));
    });
    tabs->addTab(list_, "Filters");
    layout->addWidget(tabs, 1);
    ok_cancel(this, layout);
    resize(520, 320);
}

// Gives -1 when there is no syntax to choose from.
int SyntaxPreferencesDialog::combo_item() const { return combo_->currentIndex(); }

// ---- Remove files --------------------------------------------------------------------------------

RemoveFilesDialog::RemoveFilesDialog(QWidget* parent, const ProjectFileList& members) : QDialog(parent) {
    setWindowTitle("Remove Files From Project");
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels(qs(kRemoveDialogHeader).split('\t'));
    list_->setRootIsDecorated(false);
    // Each row is one string, split at its tabs into the columns, as the header is. The rows are
    // not sorted afterwards, because chosen() returns a position in this order.
    for (const auto& row : remove_dialog_rows(members)) new QTreeWidgetItem(list_, qs(row).split('\t'));
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(this);
    // The role makes this button send accepted(), so the caller learns through the dialog's result
    // that the removal was confirmed.
    auto* remove = buttons->addButton("&Remove File", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    remove->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 320);
}

std::optional<std::size_t> RemoveFilesDialog::chosen() const {
    QTreeWidgetItem* item = list_->currentItem();
    // A row can be current without being selected, for example when it only has the keyboard
    // focus. Nothing counts as chosen then, so no file is removed that was not highlighted.
    if (!item || !item->isSelected()) return std::nullopt;
    return static_cast<std::size_t>(list_->indexOfTopLevelItem(item));
}

// ---- About ------------------------------------------------------------------------------------

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Scrivel");
    // The window colour set below is painted only if the widget fills its own background.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 128, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("Scrivel", this);
    QFont f("Arial");
    // A size in pixels does not grow with the screen's font resolution, unlike one in points.
    f.setPixelSize(48);
    f.setBold(true);
    f.setItalic(true);
    title->setFont(f);
    // The labels take the white text from the dialog's palette. The title starts from its own
    // copy, so changing its colour leaves the other labels white.
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, QColor(0, 255, 0));
    title->setPalette(tp);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel("Version 2.29", this), 0, Qt::AlignCenter);
    layout->addWidget(new QLabel("For Linux", this), 0, Qt::AlignCenter);
    ok_ = new QPushButton("OK", this);
    layout->addWidget(ok_, 0, Qt::AlignCenter);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace varnok::editor::ui
