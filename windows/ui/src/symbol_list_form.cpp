/*
 * Lists symbols in a modeless dialog and passes the name of the chosen one to the watch callback,
 * from the Add button or a double click. Done hides the form, so one instance can be filled again
 * by show_symbols. The displayed row and the name handed over are separate texts, tied together by
 * the list item.
 */
#include "windows/ui/symbol_list_form.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"

namespace varnok::ui {

SymbolListForm::SymbolListForm(std::function<void(const std::string&)> watch, QWidget* parent)
    : QDialog(parent), watch_(std::move(watch)) {
    setObjectName("TGuiMap");
    setWindowTitle("List Variables");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Symbol Name and Address", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    list_ = new QListWidget(this);
    list_->setObjectName("symbol_listbox");
    QFont fixed("Courier New");
    fixed.setStyleHint(QFont::TypeWriter);
    list_->setFont(fixed);
    // Sorting makes a list position differ from the index in the vectors, which is why the name is
    // stored on the item itself.
    list_->setSortingEnabled(true);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    done_ = new QPushButton("&Done", this);
    add_ = new QPushButton("&Add to Variables Window", this);
    buttons->addWidget(done_);
    buttons->addWidget(add_);
    layout->addLayout(buttons);
    connect(done_, &QPushButton::clicked, this, &QWidget::hide);
    connect(add_, &QPushButton::clicked, this, [this] { watch_selected(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { watch_selected(); });
    resize(500, 500);
}

void SymbolListForm::show_symbols(const std::vector<std::string>& rows, const std::vector<std::string>& names) {
    list_->clear();
    // Stops at the shorter vector, so a row without a name is left out.
    for (std::size_t i = 0; i < rows.size() && i < names.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromLocal8Bit(rows[i].c_str()));
        item->setData(Qt::UserRole, QString::fromLocal8Bit(names[i].c_str()));
        list_->addItem(item);
    }
    // Selects the first row in sorted order, so Add works without a click first.
    if (list_->count() > 0) list_->setCurrentRow(0);
    // As wide as the longest row (a long C name and its type).
    fit_list_to_rows(*list_);
    // The form grows but does not shrink: 500 x 500 with a minimum hint of 620 x 300 becomes 620 x
    // 500.
    resize(size().expandedTo(minimumSizeHint()));
    // Centred in the area left free by task bars: for 1920 x 1040 at the origin and a 500 x 500
    // form, (959, 519) - (249, 249) gives (710, 270).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void SymbolListForm::watch_selected() {
    const QListWidgetItem* item = list_->currentItem();
    if (!item || !watch_) return;
    watch_(item->data(Qt::UserRole).toString().toLocal8Bit().toStdString());
    // The callback may bring another window forward; taking the focus back lets the user add
    // several symbols in a row.
    activateWindow();
}

} // namespace varnok::ui
