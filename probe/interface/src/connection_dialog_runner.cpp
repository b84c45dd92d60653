#include "probe/interface/connection_dialog_runner.h"

#include <ostream>

namespace varnok {

ConsoleConnectionDialog::ConsoleConnectionDialog(std::ostream& err, ConnectionSettings& settings, PortList* ports)
    : err_(err), settings_(settings), ports_(ports) {}

ConsoleConnectionDialog::~ConsoleConnectionDialog() = default;

ModalResult ConsoleConnectionDialog::show(int& port) {
    if (ports_ && !model_) model_ = std::make_unique<ConnectionDialogModel>(*ports_, settings_, probe());
    bool silent_cable = false;
    if (model_) {
        model_->form_show();
        if (!model_->cable_identified && ports_->port_open()) model_->identify_cable();
        // Only a probe can tell: without one the model reports every cable as not detected.
        silent_cable = probe() && model_->cable_identified && model_->cable_detected_value.text == "No";
    }
    // What the window's heading says: the cable when it does not answer, else the target.
    err_ << connection_text::caption << ": " << (silent_cable ? connection_text::no_cable : connection_text::no_target)
         << std::endl;
    if (model_ && model_->cable_identified)
        err_ << connection_text::caption << ": " << cable_state_summary(*model_) << std::endl;
    // A cable that never answered stays silent however often Connect is taken, and nobody is
    // there to plug it in: the session gives up at once. One that answered before gets what
    // the window asks of its user: the list is refreshed (the port then opens afresh on
    // Connect, as a cable plugged back in needs) and a few Connects.
    const bool never_answered = silent_cable && !probe()->cable_seen();
    if (model_ && model_->cable_identified && model_->cable_detected_value.text == "No" && !never_answered)
        model_->button5_click();
    const ModalResult result =
        never_answered || answers_ >= kConnectAnswers ? ModalResult::abort : ModalResult::connect;
    // Closing stores the choices (and lets go of the background line) as the window does.
    if (model_) model_->form_close(result);
    if (result == ModalResult::abort) {
        err_ << connection_text::caption << ": no display to ask on - Abort." << std::endl;
        return ModalResult::abort;
    }
    ++answers_;
    port = settings_.port;
    err_ << connection_text::caption << ": no display to ask on - Connect (port " << port << ")." << std::endl;
    return ModalResult::connect;
}

void reconnect_through_dialog(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener,
                              const std::function<bool(const CableLink&)>& connect) {
    // The user ends this loop: Connect with a cable that answers, or Abort.
    for (;;) {
        if (context.terminating()) context.end_session();
        int port = 0;
        const ModalResult result = dialog.run(port);
        if (!opens_port(result)) context.end_session();
        CableLink link;
        if (!opener.open_port_number(port, link)) {
            context.write_status_line("Unable to open specified port.");
            continue;
        }
        try {
            if (connect(link)) {
                dialog.connected();
                return;
            }
        } catch (const LinkLost&) {
            // The cable failed again while connecting: ask again.
        }
    }
}

} // namespace varnok
