#pragma once
// The debugger's pick list ("Pick Window"): a modal list sized to its rows, chosen with the
// mouse, the arrow keys or by typing the first one or two letters of a row (the letters show
// above the list); rows the caller refuses are greyed and cannot be chosen.
#include <QDialog>

#include <memory>
#include <optional>

#include "shell/pick_list.h"
#include "windows/color_roles.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace varnok::ui {

class PickListDialog final : public QDialog {
    Q_OBJECT
public:
    // `colors`: the roles of pick_list_color_roles() (none: the system's, disabled rows grey
    // on red).
    PickListDialog(PickItemText item_text, int count, const std::string& caption, std::uint16_t selected,
                   QWidget* parent = nullptr, const ColorRoleSet* colors = nullptr);
    ~PickListDialog() override;
    // Modal: the chosen position (from 1), or nothing (Cancel, closed).
    std::optional<std::uint16_t> choose();

    QListWidget* list() const { return list_; }
    QLabel* hot_key_label() const { return hot_key_; }
    QPushButton* ok_button() const { return ok_; }
    const PickList& model() const { return *model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void accept_selected();
    void show_selection();

    std::unique_ptr<PickList> model_;
    QListWidget* list_;
    QLabel* hot_key_;
    QPushButton* ok_;
};

// ask_pick's rows as a pick list: every row available.
std::optional<std::size_t> pick_row(QWidget* parent, std::string_view caption, const std::vector<std::string>& rows,
                                    const ColorRoleSet* colors = nullptr);

} // namespace varnok::ui
