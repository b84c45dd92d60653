#pragma once
// What the HCS08 target command set asks of the program beyond the shared commands' windows:
// the connection dialog of the start-up connect and the link recovery, and the bus-state
// analyzer's set-up. Every method has a quiet default.
#include "session/target_commands/session_ui.h"

namespace varnok::hcs08 {

using varnok::RunButton;

// The connection dialog's answers (the "&Hotsync" and "&Connect (Reset)" buttons both
// count as connect here; hot_sync_mode tells which).
enum class ConnectionChoice { retry, connect, abort, cancel };

class Hcs08SessionUi : public TargetSessionUi {
public:
    // ---- connection dialog ----
    // Shows the dialog modally; it may change the selected port.
    virtual ConnectionChoice show_connection_dialog(int& /*port_number*/) { return ConnectionChoice::cancel; }
    virtual bool connection_dialog_visible() const { return false; }
    // "Show this dialog before attempting to contact target (Otherwise only display on Error)".
    virtual bool show_dialog_before_contacting() const { return false; }
    // The dialog's mode: hot-sync to a running target instead of connect with reset.
    virtual bool hot_sync_mode() const { return false; }

    virtual void show_bsa_setup() {}
};

}  // namespace varnok::hcs08
