/*
 * Runs the connection dialog on demand and connects its model to the secondary windows it can
 * open. The runner keeps one model for its lifetime but builds a new dialog for each show(), so
 * state in the model carries over between showings. A factory picks this runner or a console one.
 */
#include "probe/interface/ui/connection_dialog_runner.h"

#include "platform/paths.h"
#include "probe/interface/adapter_notes.h"
#include "probe/interface/ui/adapter_notes_window.h"
#include "probe/interface/ui/address_dialogs.h"
#include "probe/interface/ui/connection_dialog.h"
#include "probe/interface/ui/qt_prompts.h"

namespace varnok {

QtConnectionDialogRunner::QtConnectionDialogRunner(PortList& ports, ConnectionSettings& settings, QWidget* parent)
    : ports_(ports), settings_(settings), parent_(parent) {}

QtConnectionDialogRunner::~QtConnectionDialogRunner() {
    // The model is the port box host only while it exists.
    if (ports_.port_box_host() == model_.get()) ports_.set_port_box_host(nullptr);
}

ModalResult QtConnectionDialogRunner::show(int& port) {
    // Made on the first show() only, so programmer_build is taken over once and a later change to
    // it does not reach the model.
    if (!model_) {
        model_ = std::make_unique<ConnectionDialogModel>(ports_, settings_, probe());
        model_->programmer_build = programmer_build;
        ports_.set_port_box_host(model_.get());
    }
    ConnectionDialog dialog(*model_, parent_);
    // "Add LPT Port" and "Specify IP" open their address dialogs over this one.
    model_->show_parallel_address_dialog = [this, &dialog] {
        ParallelAddressDialogModel model(ports_);
        ParallelAddressDialog(model, &dialog).run();
    };
    model_->show_ip_list_dialog = [this, &dialog] {
        QtUserPrompt prompt(&dialog);
        EthernetAddressDialogModel model(ports_.registry(), prompt);
        EthernetAddressDialog(model, &dialog).run();
    };
    // "Socket Programming Adapter Settings ..." shows the adapter wiring notes, or says why not.
    model_->show_adapter_notes = [&dialog] {
        QtUserPrompt prompt(&dialog);
        const AppPaths paths = AppPaths::from_environment();
        AdapterNotesModel notes(paths, prompt);
        if (notes.show_adapter_notes()) AdapterNotesWindow(notes, &dialog).run();
    };
    visible_ = true;
    const ModalResult result = dialog.run();
    visible_ = false;
    // These lambdas refer to the local dialog, while the model lives on after this call, so they
    // are cleared before the dialog goes away.
    model_->show_parallel_address_dialog = nullptr;
    model_->show_ip_list_dialog = nullptr;
    model_->show_adapter_notes = nullptr;
    // Handed out whatever the result, so after an abort too the caller gets the port in the
    // settings.
    port = settings_.port;
    return result;
}

std::unique_ptr<ConnectionDialogRunner> make_connection_dialog_runner(CableStack& cables, bool headless,
                                                                      std::ostream& err, QWidget* parent) {
    // The console runner takes no parent, so parent is ignored here.
    if (headless) return std::make_unique<ConsoleConnectionDialog>(err, cables.settings(), &cables.ports());
    return std::make_unique<QtConnectionDialogRunner>(cables.ports(), cables.settings(), parent);
}

} // namespace varnok
