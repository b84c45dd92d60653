#include "probe/interface/ui/connection_dialog_runner.h"

#include "probe/interface/ui/connection_dialog.h"

namespace varnok {

QtConnectionDialogRunner::QtConnectionDialogRunner(PortList& ports, ConnectionSettings& settings, QWidget* parent)
    : ports_(ports), settings_(settings), parent_(parent) {}

QtConnectionDialogRunner::~QtConnectionDialogRunner() {
    // The model is the port box host only while it exists.
    if (ports_.port_box_host() == model_.get()) ports_.set_port_box_host(nullptr);
}

ModalResult QtConnectionDialogRunner::show(int& port) {
    if (!model_) {
        model_ = std::make_unique<ConnectionDialogModel>(ports_, settings_, probe());
        model_->programmer_build = programmer_build;
        ports_.set_port_box_host(model_.get());
    }
    ConnectionDialog dialog(*model_, parent_);
    visible_ = true;
    const ModalResult result = dialog.run();
    visible_ = false;
    port = settings_.port;
    return result;
}

std::unique_ptr<ConnectionDialogRunner> make_connection_dialog_runner(CableStack& cables, bool headless,
                                                                      std::ostream& err, QWidget* parent) {
    if (headless) return std::make_unique<ConsoleConnectionDialog>(err, cables.settings(), &cables.ports());
    return std::make_unique<QtConnectionDialogRunner>(cables.ports(), cables.settings(), parent);
}

} // namespace varnok
