/*
 * Puts the editor's questions to the user, either through modal Qt windows or as lines on a
 * console stream. The Qt methods convert UTF-8 text to QString, run one dialog until it closes and
 * turn the result back into standard types; those returning an optional leave it empty on Cancel.
 * The second half builds the windows that some of these methods open: a constructor lays out the
 * widgets and connects the buttons to accept or reject, and the caller reads the answer from an
 * accessor once exec has returned. The console variant waits for no input and replies at once with
 * a fixed answer for the buttons asked for.
 */
#include "editor/ui/dialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdlib>
#include <system_error>

#include "platform/ui/text_room.h"

#include "editor/program_runner.h"
#include "editor/settings_dialogs.h"

namespace varnok::editor::ui {

// Tries UTF-8 first and reads the whole text as Latin-1 if any of it is not valid UTF-8, so text
// in an old encoding still shows. The single byte E9 is no complete UTF-8 sequence and becomes
// "é". The stateless flag makes a sequence cut off at the end count as an error instead of being
// held for a next call.
QString qs(std::string_view text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // The decoder works only when its result is converted to QString, so the error flag means
    // nothing before the line above has run.
    if (!utf8.hasError()) return s;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives UTF-8 whatever qs decoded from: a lone byte E9 read as Latin-1 comes back as the two bytes
// C3 A9.
std::string ss(const QString& text) { return text.toUtf8().toStdString(); }

// Turns "description|patterns" pairs into Qt's filter form. "C files (*.c)|*.c;*.h|All|*" becomes
// "C files (*.c *.h);;All (*)".
QString qt_filter(std::string_view filter) {
    const QStringList parts = qs(filter).split('|');
    QStringList entries;
    // Steps over pairs; a last part without a partner is dropped. An empty filter splits into one
    // empty part, so the loop adds nothing and the fallback below applies.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].trimmed().split(';', Qt::SkipEmptyParts);
        for (auto& p : patterns) p = p.trimmed();
        // The patterns are appended in parentheses below, so a list already written in the
        // description is cut off first and does not show twice.
        if (description.contains('(')) description = description.left(description.indexOf('(')).trimmed();
        entries << description + " (" + patterns.join(' ') + ")";
    }
    if (entries.isEmpty()) entries << "All files (*)";
    return entries.join(";;");
}

namespace {

constexpr const char* kCaption = "Scrivel";

}  // namespace

// Maps the kind to an icon and the button set to Qt's flags, then maps the pressed button back to
// a Reply.
Reply QtEditorDialogs::message(MessageKind kind, std::string_view text, Buttons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::error: icon = QMessageBox::Critical; break;
    case MessageKind::information: icon = QMessageBox::Information; break;
    case MessageKind::confirmation: icon = QMessageBox::Question; break;
    case MessageKind::warning: icon = QMessageBox::Warning; break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::ok: b = QMessageBox::Ok; break;
    case Buttons::ok_cancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::yes_no: b = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::yes_no_cancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::retry: b = QMessageBox::Retry; break;
    case Buttons::abort: b = QMessageBox::Abort; break;
    }
    QMessageBox box(icon, kCaption, qs(text), b, parent_);
    // Retry counts as ok; Cancel and Abort both end in the default case as cancel. When a box has
    // a single button, Qt reports that button for Escape too, so an Ok box gives ok however it is
    // closed.
    switch (box.exec()) {
    case QMessageBox::Ok:
    case QMessageBox::Retry: return Reply::ok;
    case QMessageBox::Yes: return Reply::yes;
    case QMessageBox::No: return Reply::no;
    default: return Reply::cancel;
    }
}

std::optional<std::string> QtEditorDialogs::input(std::string_view title, std::string_view prompt,
                                                  std::string_view initial) {
    // The flag tells Cancel from an accepted empty line: the first gives no value, the second an
    // empty string.
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, qs(title), qs(prompt), QLineEdit::Normal, qs(initial), &ok);
    if (!ok) return std::nullopt;
    return ss(text);
}

// Several files can be chosen only when must_exist is set as well; without it the dialog takes one
// name, which need not exist yet.
std::optional<std::vector<std::string>> QtEditorDialogs::open_files(const OpenFileRequest& request) {
    QFileDialog dialog(parent_, qs(request.title), qs(request.start_dir), qt_filter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.must_exist ? (request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                                          : QFileDialog::AnyFile);
    if (!request.proposed_name.empty()) dialog.selectFile(qs(request.proposed_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    std::vector<std::string> out;
    for (const QString& f : dialog.selectedFiles()) out.push_back(ss(f));
    return out;
}

// The must_exist and multiple fields of the request play no part here. In save mode QFileDialog
// itself asks before an existing file is taken.
std::optional<std::string> QtEditorDialogs::save_file(const OpenFileRequest& request) {
    QFileDialog dialog(parent_, qs(request.title), qs(request.start_dir), qt_filter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.proposed_name.empty()) dialog.selectFile(qs(request.proposed_name));
    // The list is checked for being empty because front() below needs an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ss(dialog.selectedFiles().front());
}

std::optional<std::string> QtEditorDialogs::folder(std::string_view title, std::string_view start) {
    const QString dir = QFileDialog::getExistingDirectory(parent_, qs(title), qs(start));
    // The static Qt function has no separate Cancel flag; an empty path is its only sign.
    if (dir.isEmpty()) return std::nullopt;
    return ss(dir);
}

// The result is empty in two cases: the dialog was cancelled, or it was accepted with no current
// row.
std::optional<std::size_t> QtEditorDialogs::pick(std::string_view title, const std::vector<std::string>& rows,
                                                 std::size_t start) {
    PickListDialog dialog(parent_, title, rows, start);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

std::optional<std::string> QtEditorDialogs::confirm_parameters(std::string_view program, std::string_view parameters) {
    ConfirmParametersDialog dialog(parent_, program, parameters);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.parameters();
}

// There is no third outcome: closing the window or pressing Escape gives the original paths, just
// like the second button.
ImportChoice QtEditorDialogs::confirm_import(const ImportPreview& preview) {
    ImportProjectDialog dialog(parent_, preview);
    return dialog.exec() == QDialog::Accepted ? ImportChoice::new_paths : ImportChoice::original_paths;
}

// One answer covers the whole list, so every program is named on a line of its own before the
// question.
bool QtEditorDialogs::allow_programs(std::string_view project, const std::vector<std::string>& programs) {
    std::string text = "The file " + std::string(project) +
                       " runs programs from outside the installed tools:\n";
    for (const auto& p : programs) text += "\n    " + p;
    text += "\n\nAllow it to run them?";
    // A key pressed by habit must not run what a received file names: No is the default.
    QMessageBox box(QMessageBox::Warning, kCaption, qs(text), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    // Escape and closing the window count as No, and the result is true for an explicit Yes alone.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Hands itself to the chooser so that errors from creating a folder appear through the same
// message method. The returned path is the text of the edit field, so it can name a folder that
// does not exist.
std::optional<std::string> QtEditorDialogs::choose_destination(std::string_view start) {
    FolderChooserDialog dialog(parent_, *this, start);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.path();
}

// A question gets its declining answer: no wherever No is offered, even if Cancel is too, and
// cancel for an Ok/Cancel pair. The endl flushes, so the text is out before the caller goes on.
Reply ConsoleEditorDialogs::message(MessageKind, std::string_view text, Buttons buttons) {
    out_ << "Scrivel: " << text << std::endl;
    switch (buttons) {
    case Buttons::yes_no:
    case Buttons::yes_no_cancel: return Reply::no;
    case Buttons::ok_cancel: return Reply::cancel;
    default: return Reply::ok;
    }
}

// ---- Pick list ----------------------------------------------------------------------------

PickListDialog::PickListDialog(QWidget* parent, std::string_view title, const std::vector<std::string>& rows,
                               std::size_t start)
    : QDialog(parent) {
    setWindowTitle(qs(title));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    QFont mono("Monospace");
    // Where no font named Monospace is installed, the hint makes Qt look for another typewriter
    // face, so rows padded with spaces still line up.
    mono.setStyleHint(QFont::TypeWriter);
    list_->setFont(mono);
    for (const auto& r : rows) list_->addItem(qs(r));
    // A start at or past the row count sets no current row here: with three rows, 2 selects the
    // last and 3 selects none.
    if (start < rows.size()) list_->setCurrentRow(static_cast<int>(start));
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row, by double click or Enter as the platform has it, ends the dialog like OK.
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
    resize(560, 360);
    // Every row (a long file name) shows whole.
    varnok::ui::fit_list_to_rows(*list_);
    // expandedTo takes the larger value in each direction, so the size set above is a lower bound:
    // a minimum of 700 by 200 gives a window of 700 by 360.
    resize(size().expandedTo(minimumSizeHint()));
}

// Qt reports -1 for no current row. It must be caught before the cast, which would turn it into a
// huge index.
std::optional<std::size_t> PickListDialog::chosen() const {
    const int row = list_->currentRow();
    if (row < 0) return std::nullopt;
    return static_cast<std::size_t>(row);
}

// ---- Confirm parameters --------------------------------------------------------------------

ConfirmParametersDialog::ConfirmParametersDialog(QWidget* parent, std::string_view program, std::string_view parameters)
    : QDialog(parent) {
    setWindowTitle(qs(kConfirmCaption));
    auto* layout = new QVBoxLayout(this);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel("Executable :", this));
    auto* name = new QLabel(this);
    // Without this a label guesses the format, and a program name containing markup could be drawn
    // as rich text instead of as written.
    name->setTextFormat(Qt::PlainText);
    name->setText(qs(program));
    row1->addWidget(name, 1);
    layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel("Parameters :", this));
    edit_ = new QLineEdit(qs(parameters), this);
    row2->addWidget(edit_, 1);
    layout->addLayout(row2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // The focus goes to OK and not to the edit field, so Enter at once confirms the parameters as
    // they were passed in.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    resize(520, 120);
    // The whole command line shows, as far as the screen allows.
    varnok::ui::fit_field_to(*edit_, edit_->text());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Four fifths of the usable width, or 800 when there is no screen: 1920 pixels give 1536. A
    // field minimum of 3000 is cut to 1536, one of 400 stays.
    const int room = screen ? screen->availableGeometry().width() * 4 / 5 : 800;
    edit_->setMinimumWidth(std::min(edit_->minimumWidth(), room));
    resize(size().expandedTo(minimumSizeHint()));
}

std::string ConfirmParametersDialog::parameters() const { return ss(edit_->text()); }

// ---- Import ------------------------------------------------------------------------------

ImportProjectDialog::ImportProjectDialog(QWidget* parent, const ImportPreview& preview) : QDialog(parent) {
    setWindowTitle("Import Project");
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel("Project location has changed", this));
    auto* area = new QScrollArea(this);
    auto* inner = new QWidget(area);
    auto* layout = new QVBoxLayout(inner);
    // Adds a caption and the path in a disabled field, for display only.
    auto location = [&](const char* label, const std::string& value) {
        layout->addWidget(new QLabel(label, inner));
        auto* edit = new QLineEdit(qs(value), inner);
        edit->setEnabled(false);
        layout->addWidget(edit);
    };
    location("Original project location", preview.old_location);
    location("New project location", preview.new_location);
    // The position ties each caption to preview.grids: the entry at g heads the grid at g. The
    // last group is also the one with a description column, so a change of order must be made
    // here, in the preview and in the test for 3 below.
    const char* labels[] = {"The following Scrivel project files have changed location",
                            "The following open Scrivel files have changed location",
                            "The following Build Dialog files have changed location",
                            "The following compiler settings have changed"};
    for (std::size_t g = 0; g < 4; ++g) {
        layout->addWidget(new QLabel(labels[g], inner));
        const bool described = g == 3;
        auto* grid = new QTableWidget(inner);
        grid->setColumnCount(described ? 3 : 2);
        grid->setHorizontalHeaderLabels(described ? QStringList{"Setting", "Original", "New"}
                                                  : QStringList{"Original path", "New path"});
        grid->verticalHeader()->hide();
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        const auto& rows = preview.grids[g];
        // An empty group keeps one row reading "none", so the user sees that nothing changed
        // there.
        grid->setRowCount(rows.empty() ? 1 : static_cast<int>(rows.size()));
        if (rows.empty()) grid->setItem(0, 0, new QTableWidgetItem("none"));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The counter shifts the two path columns when a description comes first: they land in
            // 1 and 2 in the described grid, in 0 and 1 in the others.
            int c = 0;
            if (described) grid->setItem(static_cast<int>(r), c++, new QTableWidgetItem(qs(rows[r].description)));
            grid->setItem(static_cast<int>(r), c++, new QTableWidgetItem(qs(rows[r].original)));
            grid->setItem(static_cast<int>(r), c, new QTableWidgetItem(qs(rows[r].replaced)));
        }
        grid->resizeColumnsToContents();
        if (described) {
            // A double click shows the whole cell text in a box of its own. The item can be null:
            // the "none" row fills only its first column.
            connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid](int row, int column) {
                if (auto* item = grid->item(row, column)) QMessageBox::information(this, "Import Project", item->text());
            });
        }
        layout->addWidget(grid);
        grids_.push_back(grid);
    }
    area->setWidget(inner);
    // Makes the inner widget follow the width of the scroll area instead of staying at its own
    // size hint.
    area->setWidgetResizable(true);
    outer->addWidget(area, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* yes = buttons->addButton("Open Project with &New Path Information", QDialogButtonBox::AcceptRole);
    // The reject role is what confirm_import reads as keeping the original paths; this button is a
    // choice and not a way to abandon the import.
    buttons->addButton("&Open Project with Original Path Information", QDialogButtonBox::RejectRole);
    yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    resize(900, 640);
}

// ---- Folder chooser -------------------------------------------------------------------------

FolderChooserDialog::FolderChooserDialog(QWidget* parent, EditorDialogs& dialogs, std::string_view start)
    : QDialog(parent), dialogs_(dialogs) {
    setWindowTitle(qs(kSelectDestinationCaption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Currently Selected Folder", this));
    model_ = new QFileSystemModel(this);
    // Folders only, hidden ones included, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // The model starts reading the file system only when it has a root path.
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    // Leaves the name column and hides the rest, such as size and date.
    for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
    layout->addWidget(tree_, 1);
    edit_ = new QLineEdit(qs(start), this);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* create = buttons->addButton("Create New Folder", QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, [this] { create_folder(); });
    // Must come after setModel, which gives the tree a new selection model. From here on the edit
    // field follows the tree; an index without a path leaves the typed text alone.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        const QString path = model_->filePath(index);
        if (!path.trimmed().isEmpty()) edit_->setText(path);
    });
    const QString dir = edit_->text().trimmed();
    // A start folder that does not exist stays in the edit field with nothing selected in the
    // tree. For one that exists, the connection above writes the model's form of the path back
    // into the field.
    if (!dir.isEmpty() && QDir(dir).exists()) tree_->setCurrentIndex(model_->index(dir));
    resize(520, 480);
}

std::string FolderChooserDialog::path() const { return ss(edit_->text()); }

// new_folder_for judges the typed text and gives one of three outcomes: a message to show, nothing
// to do, or a folder to create. The first two return before anything on disk or in the field
// changes.
void FolderChooserDialog::create_folder() {
    const NewFolderChoice choice = new_folder_for(ss(edit_->text()));
    if (choice.message) {
        dialogs_.message(MessageKind::error, *choice.message,
                         *choice.message == kUseFullPath ? Buttons::abort : Buttons::retry);
        return;
    }
    if (!choice.folder) return;
    std::error_code ec;
    // Set before the attempt, so after a failure the field still shows the folder that the message
    // names.
    edit_->setText(qs(choice.folder->string()));
    // create_directory also returns false, without an error, when the folder already exists, so
    // that case is reported as well. It makes one level only: a missing parent is an error.
    if (!std::filesystem::create_directory(*choice.folder, ec) || ec) {
        dialogs_.message(MessageKind::error, "Failed to create destination directory: " + choice.folder->string(),
                         Buttons::abort);
        return;
    }
    // Moves the tree to the new folder, which in turn updates the edit field through the
    // connection made in the constructor.
    tree_->setCurrentIndex(model_->index(qs(choice.folder->string())));
}

}  // namespace varnok::editor::ui
