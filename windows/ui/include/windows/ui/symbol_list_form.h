#pragma once
// The "List Variables" form: the loaded map's symbols, sorted, with their addresses; a double
// click or "Add to Variables Window" watches the chosen symbol, "Done" hides the form.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace varnok::ui {

class SymbolListForm final : public QDialog {
    Q_OBJECT
public:
    // `watch` runs the command that watches a symbol ("var " + name).
    explicit SymbolListForm(std::function<void(const std::string&)> watch, QWidget* parent = nullptr);
    // Rows as shown and the symbol name behind each row; then the form is shown.
    void show_symbols(const std::vector<std::string>& rows, const std::vector<std::string>& names);

    QListWidget* list() const { return list_; }
    QPushButton* done_button() const { return done_; }
    QPushButton* add_button() const { return add_; }

private:
    void watch_selected();
    std::function<void(const std::string&)> watch_;
    QListWidget* list_;
    QPushButton* done_;
    QPushButton* add_;
};

} // namespace varnok::ui
