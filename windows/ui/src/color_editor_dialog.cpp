/*
 * Lets the user choose foreground and background colours for the entries of the window colour
 * list. Clicks on the grid, the list and the check boxes go to the ColorEditor, and sync() then
 * reads the whole state back into the widgets, so the editor alone decides what is enabled,
 * checked and previewed. edit() runs the dialog and reports whether the colours changed; OK and
 * Cancel tell the editor before the dialog closes.
 */
#include "windows/ui/color_editor_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "windows/ui/code_window.h"

namespace varnok::ui {

// The 4 x 4 palette; the chosen foreground and background cells are marked.
class ColorGrid final : public QWidget {
public:
    ColorGrid(ColorEditor& editor, std::function<void()> changed, QWidget* parent)
        : QWidget(parent), editor_(editor), changed_(std::move(changed)) {
        setFixedSize(4 * kCell, 4 * kCell);
    }
    static constexpr int kCell = 28;

    // Every click ends in changed_(), so the preview, check boxes and error text follow even when
    // the editor refuses the click.
    void click(int cell, bool right) {
        if (right) editor_.grid_right_click(cell);
        else editor_.grid_left_click(cell);
        changed_();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int i = 0; i < 16; ++i) {
            // Cells run left to right, then down: cell 6 is column 2 of row 1, so it starts at x
            // 56, y 28.
            const QRect r((i % 4) * kCell, (i / 4) * kCell, kCell, kCell);
            p.fillRect(r.adjusted(2, 2, -2, -2), qt_color(kColorPalette[static_cast<std::size_t>(i)]));
            if (editor_.foreground_cell() == i) p.drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("FG"));
            if (editor_.background_cell() == i) p.drawText(r, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("BG"));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The row is truncated before it is multiplied by 4. A press at x 60, y 30 gives row 1 and
        // column 2, so cell 6.
        const int cell = static_cast<int>(e->position().y()) / kCell * 4 + static_cast<int>(e->position().x()) / kCell;
        // Keeps the index inside the 16 palette entries.
        if (cell < 0 || cell > 15) return;
        // Any button other than the right one counts as a left click.
        click(cell, e->button() == Qt::RightButton);
    }

private:
    ColorEditor& editor_;
    std::function<void()> changed_;
};

ColorEditorDialog::ColorEditorDialog(WindowColors& colors, Clock& clock, QWidget* parent)
    : QDialog(parent), colors_(colors), editor_(colors, clock) {
    setWindowTitle(QStringLiteral("Change Window Colors ..."));
    list_ = new QListWidget(this);
    list_->setMinimumWidth(300);
    // The grid keeps a reference to editor_, a member of the dialog, and so must not outlive the
    // dialog.
    grid_ = new ColorGrid(editor_, [this] { sync(); }, this);
    grid_->setObjectName(QStringLiteral("ColorGrid1"));
    fg_default_ = new QCheckBox(QStringLiteral("Foreground"), this);
    bg_default_ = new QCheckBox(QStringLiteral("Background"), this);
    preview_ = new QLabel(QStringLiteral("This is a sample of what the text in the window will look like."), this);
    preview_->setObjectName(QStringLiteral("Panel1"));
    // Without this the label would not paint the background colour that sync() puts into its
    // palette.
    preview_->setAutoFillBackground(true);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setMinimumHeight(48);
    preview_->setMaximumWidth(4 * ColorGrid::kCell * 2);
    error_ = new QLabel(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    help_ = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    QObject::connect(help_, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });

    auto* right = new QVBoxLayout;
    right->addWidget(grid_);
    right->addWidget(new QLabel(QStringLiteral("Use Defaults For:"), this));
    right->addWidget(fg_default_);
    right->addWidget(bg_default_);
    right->addWidget(preview_);
    right->addWidget(error_);
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing a list that has a current row reports row -1, which is no entry to select.
        if (row < 0) return;
        editor_.select(row);
        sync();
    });
    // clicked comes from the user and not from setChecked(), so sync() can set the boxes without
    // coming back here.
    QObject::connect(fg_default_, &QCheckBox::clicked, this, [this](bool on) {
        editor_.set_foreground_default(on);
        sync();
    });
    QObject::connect(bg_default_, &QCheckBox::clicked, this, [this](bool on) {
        editor_.set_background_default(on);
        sync();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        editor_.ok();
        accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        editor_.cancel();
        reject();
    });
    // The wrong-button message goes after its time.
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this] { error_->setText(QString::fromStdString(editor_.error_text())); });
    timer->start(250);
}

void ColorEditorDialog::sync() {
    fg_default_->setEnabled(editor_.foreground_enabled());
    bg_default_->setEnabled(editor_.background_enabled());
    fg_default_->setChecked(editor_.foreground_default_checked());
    bg_default_->setChecked(editor_.background_default_checked());
    // System colours (the default window colour, the button face) as this window shows them.
    QPalette p = preview_->palette();
    // System colours are looked up in the dialog's palette, not in the preview's, whose entries
    // are overwritten below.
    const QPalette system = palette();
    p.setColor(QPalette::Window, qt_color(editor_.preview().panel, system));
    p.setColor(QPalette::WindowText, qt_color(editor_.preview().text, system));
    preview_->setPalette(p);
    error_->setText(QString::fromStdString(editor_.error_text()));
    grid_->update();
}

bool ColorEditorDialog::edit() {
    // Cleared first, so that the value returned at the end speaks for this run alone and not for
    // an earlier one.
    colors_.changed = false;
    editor_.show();
    list_->clear();
    for (int i = 0; i < static_cast<int>(colors_.entries().size()); ++i)
        list_->addItem(QString::fromStdString(editor_.item_text(i, 40)));
    // Making row 0 current also selects it in the editor, through the list's currentRowChanged
    // handler.
    if (list_->count() > 0) list_->setCurrentRow(0);
    // With an empty list no row change is reported, so the widgets are brought up to date here.
    sync();
    exec();
    return colors_.changed;
}

}  // namespace varnok::ui
