#pragma once
// Rudmere's window `TMainform` over the unsecure model, and the Yes/No question, power
// cycle and warning boxes the model asks for.
#include <QWidget>

#include <deque>

#include "utilities/unsecure.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace varnok::utilities::ui {

class QtUnsecurePrompts final : public UnsecurePrompts {
public:
    void set_parent(QWidget* parent) { parent_ = parent; }
    // Unattended (a run without anyone at the screen): boxes go to standard error, every
    // question is answered No and no power is switched.
    void set_unattended(bool unattended) { unattended_ = unattended; }
    // Yes/No answers given in advance to an unattended run (a test rig), one per question in
    // order; a question past them is answered No. An attended run never takes them.
    void set_scripted_answers(std::deque<bool> answers) { scripted_ = std::move(answers); }
    bool ask_yes_no(std::string_view text) override;
    bool power_cycle(std::string_view caption, std::string_view text) override;
    void warning(std::string_view text) override;

private:
    QWidget* parent_ = nullptr;
    bool unattended_ = false;
    std::deque<bool> scripted_;
};

class UnsecureWindow final : public QWidget {
    Q_OBJECT
public:
    explicit UnsecureWindow(UnsecureModel& model, QWidget* parent = nullptr);

    // Everything shown, from the model.
    void refresh();

    QComboBox& architecture_box() { return *architecture_; }
    QComboBox& interface_box() { return *interface_; }
    QComboBox& port_box() { return *port_; }
    QPushButton& unsecure_button() { return *unsecure_; }
    QPushButton& refresh_button() { return *refresh_; }
    QListWidget& message_list() { return *messages_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void show_messages();

    UnsecureModel& model_;
    QComboBox* architecture_;
    QComboBox* interface_;
    QComboBox* port_;
    QPushButton* unsecure_;
    QPushButton* refresh_;
    QListWidget* messages_;
    bool shown_ = false;
    bool filling_ = false;
};

}  // namespace varnok::utilities::ui
