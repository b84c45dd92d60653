#pragma once
// The find dialog ("Find text...") and the replace dialog ("Find and replace text..."): they
// stay open beside the editor while the user goes on working, search the editor window they
// were opened for, and keep their histories in the state file.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>

#include "editor/search.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace varnok::editor {
class EditorStateFile;
}

namespace varnok::editor::ui {

class EditorDialogs;
class EditorView;

class FindDialog final : public QDialog {
    Q_OBJECT
public:
    FindDialog(QWidget* parent, bool replace_dialog, EditorDialogs& dialogs, EditorStateFile& state);

    // Opening on the active editor window with the initial text and options word.
    void open_for(EditorView* view, const std::string& initial_text, std::uint32_t options_word);

    // The dialog's buttons.
    void find();         // "OK" of the find dialog
    void replace_once(); // "OK" of the replace dialog
    void replace_all();  // "Replace &All"

    const FindDialogModel& model() const { return model_; }
    QComboBox* find_box() const { return find_box_; }
    QComboBox* replace_box() const { return replace_box_; }
    QCheckBox* case_box() const { return case_box_; }
    QCheckBox* regex_box() const { return regex_box_; }
    QCheckBox* whole_box() const { return whole_box_; }
    QCheckBox* prompt_box() const { return prompt_box_; }
    QRadioButton* backwards_button() const { return back_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* replace_all_button() const { return replace_all_button_; }

protected:
    void done(int result) override;

private:
    struct Found {
        TextSearch search;
        std::optional<TextMatch> match;
    };
    // The steps Find and Replace share: the options, where the search starts (behind a
    // selection holding the find text), the histories; then the search, or "not found".
    Found search_from_selection(bool compare_exactly);
    void read_controls();
    void update_buttons();
    void sync_history_boxes();
    bool editor_alive() const { return !view_.isNull(); }

    bool replace_dialog_;
    EditorDialogs& dialogs_;
    EditorStateFile& state_;
    FindDialogModel model_;
    QPointer<EditorView> view_;
    QComboBox* find_box_;
    QComboBox* replace_box_ = nullptr;
    QCheckBox* case_box_;
    QCheckBox* regex_box_;
    QCheckBox* whole_box_;
    QCheckBox* prompt_box_ = nullptr;
    QRadioButton* fwd_;
    QRadioButton* back_;
    QPushButton* ok_;
    QPushButton* replace_all_button_ = nullptr;
};

}  // namespace varnok::editor::ui
