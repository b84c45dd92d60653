#pragma once
// What the HCS08 target command set asks of the program beyond the shared commands' windows:
// the connection dialog of the start-up connect and the link recovery, and the bus-state
// analyzer's set-up. Every method has a quiet default.
#include "session/target_commands/session_ui.h"

#include "probe/interface/modal_result.h"

namespace varnok::hcs08 {

using varnok::RunButton;

class Hcs08LoadDialog;

class Hcs08SessionUi : public TargetSessionUi {
public:
    // ---- connection dialog ----
    // Shows the dialog modally; it may change the selected port. Connect and Hotsync open the
    // port; Hotsync reconnects without a reset.
    virtual ModalResult show_connection_dialog(int& /*port_number*/) { return ModalResult::closed; }
    virtual bool connection_dialog_visible() const { return false; }
    // "Show this dialog before attempting to contact target (Otherwise only display on Error)".
    virtual bool show_dialog_before_contacting() const { return false; }
    // The dialog's mode: hot-sync to a running target instead of connect with reset.
    virtual bool hot_sync_mode() const { return false; }

    // TRIGGER: the bus-state analyzer's set-up window.
    virtual void show_bsa_setup() { not_available(); }
    // The object and debug file load dialog (HLOADDIALOG); null when the program has none.
    virtual Hcs08LoadDialog* load_dialog() { return nullptr; }
};

}  // namespace varnok::hcs08
