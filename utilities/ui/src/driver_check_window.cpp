/*
 * Builds the driver check window and ties its controls to a model held by reference, which must
 * outlive the window. The tick box writes its state into the model, and the button runs the
 * model's check. Text flows only from the model to the widgets, copied again after each run. A
 * report failure goes to a replaceable callback.
 */
#include "utilities/ui/driver_check_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok::utilities::ui {

namespace {
// The length is passed explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

DriverCheckWindow::DriverCheckWindow(DriverCheckModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("TForm1");
    setWindowTitle(qs(kDriverCheckCaption));

    folder_ = new QLabel(qs(model_.folder_label), this);
    folder_->setObjectName("Label3");
    auto* text = new QLabel(tr("This utility checks where the libraries, the udev rule, the device access rights and "
                               "the kernel drivers the Varnok programs need are installed. It only looks for them; "
                               "it does not test that they work."),
                            this);
    text->setWordWrap(true);
    test_ = new QPushButton(QStringLiteral("Test Driver Installation"), this);
    test_->setObjectName("Button1");
    output_ = new QCheckBox(QStringLiteral("Generate Output File"), this);
    output_->setObjectName("output");
    list_ = new QPlainTextEdit(this);
    list_->setObjectName("Memo1");
    list_->setReadOnly(true);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Install Folder:"), this), 0, 0);
    grid->addWidget(folder_, 0, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test_);
    buttons->addWidget(output_);
    buttons->addStretch(1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(text);
    top->addLayout(buttons);
    top->addWidget(list_, 1);
    resize(760, 480);

    // This default box is modal. Being a public member, it can be replaced after construction and
    // before the button is pressed.
    show_error = [this](const QString& message) {
        QMessageBox::critical(this, qs(kDriverCheckCaption), message, QMessageBox::Ok);
    };
    connect(test_, &QPushButton::clicked, this, &DriverCheckWindow::run_test);
    connect(output_, &QCheckBox::toggled, this, [this](bool on) { model_.output = on; });
    // With the handler already connected, a true value comes back through toggled and stores the
    // same value again, so box and model start equal.
    output_->setChecked(model_.output);
}

// The emptied list is painted before the check blocks the event loop, so old results don't look
// current. User input stays excluded, or a second click could enter this method again. The new
// lines are shown before the error box opens.
void DriverCheckWindow::run_test() {
    list_->clear();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    model_.output = output_->isChecked();
    model_.test_click();
    refresh();
    // Calling an empty std::function throws, so a cleared callback simply means no box.
    if (!model_.report_error.empty() && show_error) show_error(qs(model_.report_error));
}

void DriverCheckWindow::refresh() {
    folder_->setText(qs(model_.folder_label));
    QStringList lines;
    for (const std::string& line : model_.lines) lines << qs(line);
    // Joining adds no final break, so three lines give two breaks and three rows.
    list_->setPlainText(lines.join(QLatin1Char('\n')));
}

}  // namespace varnok::utilities::ui
