/*
 * Fills a list with trace lines that a callback formats to the window's width, then shows it
 * modeless or modal with the last line selected and in view.
 */
#include "windows/ui/trace_window.h"

#include <QFontMetrics>
#include <QLayout>
#include <QVBoxLayout>

#include "windows/ui/code_window.h"

namespace varnok::ui {

TraceWindow::TraceWindow(QWidget* parent) : QDialog(parent), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("TTrace_window1"));
    setWindowTitle(QStringLiteral("Trace Window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setFont(window_list_font());
    list_->setUniformItemSizes(true);
    resize(640, 400);
}

int TraceWindow::pad_width() const {
    // The list has its final width only once the layout placed it.
    if (QLayout* l = layout()) l->activate();
    const int one = char_pitch(list_->font());
    // Width in characters less 10: 640 pixels at 8 a character give 70. A very narrow list gives 0
    // instead of a negative width.
    return std::max(0, list_->viewport()->width() / one - 10);
}

void TraceWindow::show_lines(const std::function<std::vector<std::string>(int)>& lines, bool modal) {
    list_->clear();
    for (const auto& line : lines(pad_width())) list_->addItem(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())));
    if (list_->count() > 0) {
        list_->setCurrentRow(list_->count() - 1);
        list_->scrollToBottom();
    }
    if (!modal) {
        show();
        return;
    }
    // Blocks until the dialog closes, then drops the lines; a modeless window keeps them until the
    // next call.
    exec();
    list_->clear();
}

} // namespace varnok::ui
