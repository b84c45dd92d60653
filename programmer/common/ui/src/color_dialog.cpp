/*
 * Lets the user choose text and background colours for each listed element from a sixteen-cell
 * palette, with check boxes that fall back to the defaults. The widgets keep no colour state of
 * their own: a click or row change is handed to `editor_`, and refresh() then reads the editor's
 * state back into the check boxes, the sample text and the error line. OK and Cancel reach the
 * editor before the dialog closes.
 */
#include "programmer/common/ui/color_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"

namespace varnok::programmer::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
// Red is the lowest byte and blue the third, so 0xFF8000 gives red 0, green 128 and blue 255;
// higher bits are dropped.
QColor qcolor(ColorValue c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
}
} // namespace

ColorDialog::ColorDialog(WindowColors& colors, Clock& clock, QWidget* parent)
    : QDialog(parent), editor_(colors, clock) {
    setObjectName("TChangeColor1");
    setWindowTitle("Change Colors");
    editor_.beep = [] { QApplication::beep(); };
    list_ = new QListWidget(this);
    for (int i = 0; i < static_cast<int>(colors.entries().size()); ++i) list_->addItem(qs(editor_.item_text(i, 50)));
    // Every element's name shows whole.
    varnok::ui::fit_list_to_rows(*list_);
    auto* grid = new QGridLayout;
    for (int n = 0; n < 16; ++n) {
        auto* b = new QPushButton(this);
        b->setFixedSize(28, 22);
        b->setStyleSheet("background-color: " + qcolor(kColorPalette[static_cast<std::size_t>(n)]).name());
        // Makes a right click arrive as customContextMenuRequested, since clicked answers only the
        // left button.
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QPushButton::clicked, this, [this, n] {
            editor_.grid_left_click(n);
            refresh();
        });
        connect(b, &QPushButton::customContextMenuRequested, this, [this, n] {
            editor_.grid_right_click(n);
            refresh();
        });
        // Two rows of eight: cell 10 lands in row 1, column 2.
        grid->addWidget(b, n / 8, n % 8);
        cells_[static_cast<std::size_t>(n)] = b;
    }
    fg_default_ = new QCheckBox("Foreground", this);
    bg_default_ = new QCheckBox("Background", this);
    // Uses clicked rather than toggled because setChecked() in refresh() does not emit it, so
    // redrawing never feeds back into the editor.
    connect(fg_default_, &QCheckBox::clicked, this, [this](bool on) {
        editor_.set_foreground_default(on);
        refresh();
    });
    connect(bg_default_, &QCheckBox::clicked, this, [this](bool on) {
        editor_.set_background_default(on);
        refresh();
    });
    preview_ = new QLabel(" Sample Text ", this);
    // Without this the label would not paint the Window colour that refresh() puts in its palette.
    preview_->setAutoFillBackground(true);
    error_ = new QLabel(this);
    ok_ = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    connect(ok_, &QPushButton::clicked, this, [this] {
        editor_.ok();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        editor_.cancel();
        reject();
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        editor_.select(row);
        refresh();
    });

    auto* defaults = new QHBoxLayout;
    defaults->addWidget(new QLabel("Use Defaults For:", this));
    defaults->addWidget(fg_default_);
    defaults->addWidget(bg_default_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(error_, 1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(grid);
    layout->addLayout(defaults);
    layout->addWidget(preview_);
    layout->addLayout(buttons);
    editor_.show();
    // Fires currentRowChanged, which selects element 0 in the editor; with an empty list nothing
    // fires, and the refresh() below still sets the widgets.
    if (list_->count() > 0) list_->setCurrentRow(0);
    refresh();
}

void ColorDialog::refresh() {
    fg_default_->setEnabled(editor_.foreground_enabled());
    bg_default_->setEnabled(editor_.background_enabled());
    fg_default_->setChecked(editor_.foreground_default_checked());
    bg_default_->setChecked(editor_.background_default_checked());
    const ColorEditor::Preview p = editor_.preview();
    QPalette palette = preview_->palette();
    palette.setColor(QPalette::Window, qcolor(p.panel));
    palette.setColor(QPalette::WindowText, qcolor(p.text));
    preview_->setPalette(palette);
    error_->setText(qs(editor_.error_text()));
}

} // namespace varnok::programmer::ui
