/*
 * Shows the unsecure model in a window and puts the model's questions to the user, or to standard
 * error and prepared answers when unattended. A change in a control goes to the model first;
 * refresh() then copies the model's state back into the widgets. While it does so, filling_
 * silences the combo box handlers, so the copy doesn't return as user input. During a run the
 * model calls its repaint hook, which brings the messages and the button up to date.
 */
#include "utilities/ui/unsecure_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

#include "probe/interface/ui/link_label.h"

namespace varnok::utilities::ui {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Unattended answers are taken from the front, one per question: with {true} the first question
// gets Yes and the second No. On screen, No is the default button, so pressing Enter by reflex
// does not agree.
bool QtUnsecurePrompts::ask_yes_no(std::string_view text) {
    if (unattended_) {
        bool yes = false;
        if (!scripted_.empty()) {
            yes = scripted_.front();
            scripted_.pop_front();
        }
        std::cerr << "Rudmere: " << text << (yes ? " Yes" : " No") << std::endl;
        return yes;
    }
    return QMessageBox::question(parent_, qs(kUnsecureCaption), qs(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// True means the user confirmed with OK. Unattended it returns false, since nobody can switch the
// power. An empty caption falls back to the program's own.
bool QtUnsecurePrompts::power_cycle(std::string_view caption, std::string_view text) {
    if (unattended_) {
        std::cerr << "Rudmere: " << caption << ": " << text << " Not done: nobody at the screen." << std::endl;
        return false;
    }
    return QMessageBox::information(parent_, qs(caption.empty() ? kUnsecureCaption : caption), qs(text),
                                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

void QtUnsecurePrompts::warning(std::string_view text) {
    if (unattended_) {
        std::cerr << "Rudmere: " << text << std::endl;
        return;
    }
    QMessageBox::warning(parent_, qs(kUnsecureCaption), qs(text), QMessageBox::Ok);
}

UnsecureWindow::UnsecureWindow(UnsecureModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("TMainform");
    setWindowTitle(qs(kUnsecureCaption));

    architecture_ = new QComboBox(this);
    architecture_->setObjectName("ComboBox1");
    architecture_->setPlaceholderText(qs(kSelectArchitecture));
    for (auto a : kArchitectures) architecture_->addItem(qs(a));
    // Index -1 means no choice, and the placeholder text shows only in that state.
    architecture_->setCurrentIndex(-1);
    unsecure_ = new QPushButton(this);
    unsecure_->setObjectName("Button1");

    interface_ = new QComboBox(this);
    interface_->setObjectName("DebugInterfaceType");
    // Rows keep the order of interface_types(), and the row index is what the model later
    // receives.
    for (const CableKind* t : interface_types()) interface_->addItem(qs(t->library_name));
    port_ = new QComboBox(this);
    port_->setObjectName("PCPort");
    port_->setMinimumContentsLength(30);
    port_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    refresh_ = new QPushButton(QStringLiteral("Refresh List"), this);
    refresh_->setObjectName("Button5");

    messages_ = new QListWidget(this);
    messages_->setObjectName("ListBox1");

    auto* image2 = new LinkLabel(QStringLiteral("<b>VARNOK</b>"), kMakerUrl, "Image2", LinkLabel::Look::logo, this);
    auto* image4 = new LinkLabel(QStringLiteral("<b>ZIRARE</b>"), kChipMakerUrl, "Image4", LinkLabel::Look::logo, this);
    auto* link = new LinkLabel(qs(kLinkText), kUtilitiesUrl, "Label6", LinkLabel::Look::text_link, this);

    auto* grid = new QGridLayout;
    grid->addWidget(architecture_, 0, 0, 1, 2);
    grid->addWidget(unsecure_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Interface:"), this), 1, 0);
    grid->addWidget(interface_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), this), 2, 0);
    grid->addWidget(port_, 2, 1);
    grid->addWidget(refresh_, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(image2);
    bottom->addWidget(image4);
    bottom->addStretch(1);
    bottom->addWidget(link);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(messages_, 1);
    top->addLayout(bottom);
    resize(560, 420);

    // The handlers are connected after the fixed items were added, so filling those boxes above
    // calls nothing in the model.
    connect(architecture_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_) return;
        model_.architecture_change(index);
        refresh();
    });
    connect(interface_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_) return;
        model_.interface_type_change(index);
        refresh();
    });
    connect(port_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing the port box in refresh() emits index -1. Without the guard that would reach
        // the model before refresh() has read port_index.
        if (!filling_) model_.select_port(index);
    });
    connect(refresh_, &QPushButton::clicked, this, [this] {
        model_.refresh_list_click();
        refresh();
    });
    connect(unsecure_, &QPushButton::clicked, this, [this] {
        model_.unsecure_click();
        refresh();
    });
    // Lines appear while the run goes on, each scrolled into view at once.
    model_.repaint = [this] {
        show_messages();
        unsecure_->setEnabled(model_.button_enabled);
        // Lets the new line be painted during the run but holds back mouse and key input, so a
        // click can't start a second run inside the first.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    refresh();
}

// Appends only what is new while the shown rows still match the start of the model's messages, and
// otherwise starts over. With A, B shown and A, B, C in the model, only C is added; with A, X in
// the model, row 1 differs, so the list is cleared and both are added.
void UnsecureWindow::show_messages() {
    // This comes first so that the loop below can't index past the end of a shorter message
    // vector.
    if (messages_->count() > static_cast<int>(model_.messages.size())) messages_->clear();
    for (int i = 0; i < messages_->count(); ++i)
        if (messages_->item(i)->text() != qs(model_.messages[static_cast<std::size_t>(i)])) {
            messages_->clear();
            break;
        }
    // After a clear the count is 0, so the same loop then refills the whole list.
    for (std::size_t i = static_cast<std::size_t>(messages_->count()); i < model_.messages.size(); ++i)
        messages_->addItem(qs(model_.messages[i]));
    if (messages_->count() > 0) messages_->scrollToItem(messages_->item(messages_->count() - 1));
}

void UnsecureWindow::refresh() {
    // Must stay set until the last combo box is filled, because each index change below emits a
    // signal.
    filling_ = true;
    architecture_->setCurrentIndex(model_.architecture);
    unsecure_->setText(qs(model_.button_caption));
    unsecure_->setEnabled(model_.button_enabled);
    interface_->setCurrentIndex(model_.interface_index);
    port_->clear();
    for (const std::string& p : model_.ports) port_->addItem(qs(p));
    // The index is set after the items are in, since a combo box has no row to select before that.
    port_->setCurrentIndex(model_.port_index);
    // A port's name ends with the cable's serial number: the box (and the window) widens to
    // show all of it.
    port_->setMinimumWidth(port_->sizeHint().width());
    filling_ = false;
    show_messages();
}

// form_show() runs once per opening: later show events, such as a restore after minimising, find
// shown_ set. The refresh then displays what the model loaded.
void UnsecureWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    model_.form_show();
    refresh();
}

void UnsecureWindow::closeEvent(QCloseEvent* event) {
    // Pairs each form_close() with an earlier form_show(): closing a window that was never shown
    // leaves the model alone. Resetting the flag lets a reopened window start again.
    if (shown_) model_.form_close();
    shown_ = false;
    event->accept();
}

}  // namespace varnok::utilities::ui
