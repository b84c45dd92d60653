#pragma once
// "Register Window": the bit fields of one register, stepped with the arrow keys, typed as hex
// digits or chosen from their value lists; Enter writes the code line, Escape goes back.
#include <QDialog>

#include <functional>

#include "editor/register_viewer.h"

class QLabel;
class QTreeWidget;

namespace varnok::editor::ui {

class EditorDialogs;

class RegisterWindow final : public QDialog {
    Q_OBJECT
public:
    RegisterWindow(QWidget* parent, RegisterViewerModel& model, EditorDialogs& dialogs);

    QTreeWidget* fields() const { return list_; }
    QLabel* value_label() const { return value_; }
    QLabel* access_label() const { return access_; }
    // Space or a right click: the current field's value list.
    void show_value_list();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refresh_current();

    RegisterViewerModel& model_;
    EditorDialogs& dialogs_;
    QTreeWidget* list_;
    QLabel* value_;
    QLabel* access_;
    QLabel* description_;
};

// The register-block viewer's windows: the pick lists through the editor's dialogs, the
// register window by default through RegisterWindow.
class QtRegisterViewerUi final : public RegisterViewerUi {
public:
    QtRegisterViewerUi(QWidget* parent, EditorDialogs& dialogs) : parent_(parent), dialogs_(dialogs) {}
    std::optional<std::size_t> pick(std::string_view title, const std::vector<std::string>& rows,
                                    std::size_t start) override;
    bool edit_register(RegisterViewerModel& model) override;
    void error(std::string_view text) override;

private:
    QWidget* parent_;
    EditorDialogs& dialogs_;
};

}  // namespace varnok::editor::ui
