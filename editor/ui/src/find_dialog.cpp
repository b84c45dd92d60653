/*
 * Searches the text of an editor window and replaces matches in it, through one modeless dialog
 * class with a find form and a replace form. The replace box, prompt box and Replace All button
 * are created only for the replace form, so shared code tests their pointers. A search copies the
 * controls into model_, records the texts in the histories and then searches the view's bytes.
 * open_for has to run first, as it supplies the view and fills the model; done hands the model
 * back to the state.
 */
#include "editor/ui/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/kstring.h"
#include "editor/state_file.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/editor_view.h"

namespace varnok::editor::ui {

FindDialog::FindDialog(QWidget* parent, bool replace_dialog, EditorDialogs& dialogs, EditorStateFile& state)
    : QDialog(parent, Qt::Tool), replace_dialog_(replace_dialog), dialogs_(dialogs), state_(state) {
    setWindowTitle(qs(replace_dialog ? kReplaceCaption : kFindCaption));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // A label shows its "&" as a key (Alt+T) only with the box it leads to.
    auto* find_label = new QLabel("&Text to find", this);
    layout->addWidget(find_label);
    find_box_ = new QComboBox(this);
    find_box_->setEditable(true);
    // Without this, Enter in the box would add the typed text to the list; the lists come only
    // from the histories in model_.
    find_box_->setInsertPolicy(QComboBox::NoInsert);
    find_label->setBuddy(find_box_);
    layout->addWidget(find_box_);
    if (replace_dialog) {
        auto* replace_label = new QLabel("Replace with", this);
        layout->addWidget(replace_label);
        replace_box_ = new QComboBox(this);
        replace_box_->setEditable(true);
        replace_box_->setInsertPolicy(QComboBox::NoInsert);
        replace_label->setBuddy(replace_box_);
        layout->addWidget(replace_box_);
    }
    auto* row = new QHBoxLayout;
    auto* options = new QGroupBox("Options", this);
    auto* ol = new QVBoxLayout(options);
    case_box_ = new QCheckBox("&Case sensitive", options);
    regex_box_ = new QCheckBox("&Regular expressions", options);
    whole_box_ = new QCheckBox("&Whole words", options);
    ol->addWidget(case_box_);
    ol->addWidget(regex_box_);
    ol->addWidget(whole_box_);
    if (replace_dialog) {
        prompt_box_ = new QCheckBox("&Prompt on Replace", options);
        ol->addWidget(prompt_box_);
    }
    row->addWidget(options);
    auto* direction = new QGroupBox("Direction", this);
    auto* dl = new QVBoxLayout(direction);
    fwd_ = new QRadioButton("Forwar&d", direction);
    back_ = new QRadioButton("&Back", direction);
    dl->addWidget(fwd_);
    dl->addWidget(back_);
    // Radio buttons under one parent exclude each other, so read_controls needs to look at back_
    // alone.
    fwd_->setChecked(true);
    row->addWidget(direction);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    if (replace_dialog) replace_all_button_ = buttons->addButton("Replace &All", QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // The button box's accepted signal is not connected: OK searches and leaves the window open
    // for the next search.
    connect(ok_, &QPushButton::clicked, this, [this] { replace_dialog_ ? replace_once() : find(); });
    if (replace_all_button_) connect(replace_all_button_, &QPushButton::clicked, this, [this] { replace_all(); });
    // reject ends in done, which closes the model.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(find_box_, &QComboBox::editTextChanged, this, [this] { update_buttons(); });
}

// Fills the controls from the state and the proposed text, and shows the window. A window that is
// already open is refilled for the new view.
void FindDialog::open_for(EditorView* view, const std::string& initial_text, std::uint32_t options_word) {
    view_ = view;
    model_.open(state_, initial_text, options_word, replace_dialog_);
    find_box_->clear();
    for (const auto& item : model_.find_items) find_box_->addItem(qs(item));
    // Set after the items, because adding the first item to an empty box selects it and puts it
    // into the edit field.
    find_box_->setEditText(qs(model_.find_text));
    if (replace_box_) {
        replace_box_->clear();
        for (const auto& item : model_.replace_items) replace_box_->addItem(qs(item));
        replace_box_->setEditText(qs(model_.replace_text));
    }
    case_box_->setChecked(model_.options.case_sensitive);
    regex_box_->setChecked(model_.options.regular_expression);
    whole_box_->setChecked(model_.options.whole_words);
    (model_.options.backwards ? back_ : fwd_)->setChecked(true);
    // Called directly because editTextChanged does not fire when an empty box is set to an empty
    // text.
    update_buttons();
    show();
    raise();
    activateWindow();
    find_box_->setFocus();
    find_box_->lineEdit()->selectAll();
}

// Refills the drop-down lists and keeps the typed text. Signals are blocked because clear()
// empties the edit field for a moment, which would switch the buttons off and on again.
void FindDialog::sync_history_boxes() {
    auto fill = [](QComboBox* box, const std::vector<std::string>& items) {
        const QString text = box->currentText();
        box->blockSignals(true);
        box->clear();
        for (const auto& item : items) box->addItem(qs(item));
        box->setEditText(text);
        box->blockSignals(false);
    };
    fill(find_box_, model_.find_items);
    if (replace_box_) fill(replace_box_, model_.replace_items);
}

void FindDialog::update_buttons() {
    const bool any = !find_box_->currentText().isEmpty();
    ok_->setEnabled(any);
    if (replace_all_button_) replace_all_button_->setEnabled(any);
}

void FindDialog::read_controls() {
    model_.find_text = ss(find_box_->currentText());
    if (replace_box_) model_.replace_text = ss(replace_box_->currentText());
    model_.options.case_sensitive = case_box_->isChecked();
    model_.options.regular_expression = regex_box_->isChecked();
    model_.options.whole_words = whole_box_->isChecked();
    model_.options.backwards = back_->isChecked();
    // The find form has no prompt box, so there this is false.
    model_.prompt_on_replace = prompt_box_ && prompt_box_->isChecked();
}

// Shared first half of find and replace_once: takes over the controls, searches from a start that
// depends on the selection, and reports a miss or a bad pattern. The TextSearch is returned with
// the match because replace_once needs it to build the replacement.
FindDialog::Found FindDialog::search_from_selection(bool compare_exactly) {
    read_controls();
    const SearchOptions& o = model_.options;
    const auto [sel_start, sel_end] = view_->selection_range();
    // The last argument asks for a comparison of selection and search text that ignores case. With
    // the case option off, find passes true and replace_once, with compare_exactly set, passes
    // false.
    const std::size_t from =
        search_start(sel_start, view_->selected_bytes(), model_.find_text, o, !compare_exactly && !o.case_sensitive);
    model_.remember_texts();
    sync_history_boxes();
    Found found{TextSearch(model_.find_text, o), std::nullopt};
    found.match = found.search.find(view_->bytes(), from);
    if (!found.match)
        dialogs_.message(MessageKind::information,
                         found.search.valid() ? not_found_message(model_.find_text) : found.search.error(), Buttons::ok);
    return found;
}

void FindDialog::find() {
    if (!editor_alive()) return;
    const Found found = search_from_selection(false);
    // Stored even when nothing matched, so that find_next in the main window repeats this search.
    state_.set_last_search_text(model_.find_text);
    state_.set_last_search_options(model_.options.word() | kSearchDirect);
    if (found.match) view_->select_range(found.match->start, found.match->end);
}

void FindDialog::replace_once() {
    if (!editor_alive()) return;
    // Replace compares the selection exactly, whatever the case option says.
    const Found found = search_from_selection(true);
    if (!found.match) return;
    const TextMatch& match = *found.match;
    view_->select_range(match.start, match.end);
    // Built while the match positions still fit the view's bytes, before replace_range changes
    // them. A No or Cancel below leaves the match selected and the text unchanged.
    const std::string replacement = found.search.replacement_for(view_->bytes(), match, model_.replace_text);
    if (model_.prompt_on_replace &&
        dialogs_.message(MessageKind::confirmation, replace_prompt(model_.find_text, model_.replace_text),
                         Buttons::yes_no_cancel) != Reply::yes)
        return;
    view_->replace_range(match.start, match.end, replacement);
    // Selects the inserted text: a match at 10 to 13 with a replacement of 5 bytes gives 10 to 15.
    view_->select_range(match.start, match.start + replacement.size());
}

void FindDialog::replace_all() {
    if (!editor_alive()) return;
    read_controls();
    // A copy, so that the stored options keep the user's direction.
    SearchOptions o = model_.options;
    o.backwards = false;  // Replace All works from the start of the text to its end
    model_.remember_texts();
    sync_history_boxes();
    state_.set_last_search_text(model_.find_text);
    state_.set_last_search_options(model_.options.word() | kSearchDirect);
    const TextSearch search(model_.find_text, o);
    // Leaves before the undo group is opened and the prompt box is disabled; from here on the code
    // only breaks out of its loop, so both are always undone at the end.
    if (!search.valid()) return;
    if (prompt_box_) prompt_box_->setEnabled(false);
    view_->begin_undo_group();
    if (!model_.prompt_on_replace) {
        // Every match at once, the last first, so that the earlier positions stay valid.
        const std::string text(view_->bytes());
        // Positions and replacements both refer to the copy in text. With matches at 2 to 4 and 10
        // to 12 and a replacement of 5 bytes, doing the first one first would move the second to
        // 13 to 15.
        const auto matches = search.find_all(text);
        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            view_->replace_range(it->start, it->end, search.replacement_for(text, *it, model_.replace_text));
    } else {
        std::size_t position = 0;
        while (true) {
            const auto match = search.find(view_->bytes(), position);
            if (!match) break;
            view_->select_range(match->start, match->end);
            const Reply r = dialogs_.message(MessageKind::confirmation,
                                             replace_prompt(model_.find_text, model_.replace_text), Buttons::yes_no_cancel);
            // Cancel ends the run but keeps the replacements already made.
            if (r == Reply::cancel) break;
            std::size_t after = match->end;
            if (r == Reply::yes) {
                const std::string replacement = search.replacement_for(view_->bytes(), *match, model_.replace_text);
                view_->replace_range(match->start, match->end, replacement);
                // Going on behind the inserted text keeps a replacement that contains the search
                // text, such as "a" by "aa", from being found again without end.
                after = match->start + replacement.size();
            }
            // Moves on by at least one byte. A match of length zero at 5 that is declined gives
            // after = 5, so the next search starts at 6 instead of finding the same place again.
            position = after > match->start ? after : match->start + 1;
            view_->select_range(position, position);
        }
    }
    view_->end_undo_group();
    if (prompt_box_) prompt_box_->setEnabled(true);
}

void FindDialog::done(int result) {
    model_.close(state_);
    QDialog::done(result);
}

}  // namespace varnok::editor::ui
