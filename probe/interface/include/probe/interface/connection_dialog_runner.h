#pragma once
// How the connection dialog is put to the user (the Qt window, or without a display a console
// stand-in), and the loop every packet layer reconnects through: show the dialog until the
// user gets a port whose target answers, or ends the session.
#include <functional>
#include <iosfwd>
#include <memory>

#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_model.h"
#include "probe/interface/modal_result.h"
#include "probe/interface/probe_context.h"

namespace varnok {

class ConnectionDialogRunner {
public:
    virtual ~ConnectionDialogRunner() = default;
    // Shows the dialog modally; `port` is the port chosen on Connect or Hotsync.
    ModalResult run(int& port) {
        if (opening) opening();
        last_ = show(port);
        if (closed) closed(last_);
        return last_;
    }
    // Called after every show with how the dialog was closed: the program takes over what
    // the dialog changed in the settings (frequency, speeds) wherever it was shown from.
    std::function<void(ModalResult)> closed;
    // Called before every show: the program puts into the settings what it uses now where that
    // may differ from what was stored (a reset delay the command line gave), so the dialog
    // shows it and Connect keeps it.
    std::function<void()> opening;
    virtual bool visible() const { return false; }
    // How the dialog was last closed (Hotsync: reconnect without a reset).
    ModalResult last_result() const { return last_; }
    // A connection came back after the dialog was shown.
    virtual void connected() {}
    // What identifies the cable while the dialog is up (may be null: the cable then shows as
    // not answering). Must outlive the runner's dialog.
    void set_probe(CableProbe* probe) { probe_ = probe; }

protected:
    virtual ModalResult show(int& port) = 0;
    CableProbe* probe() const { return probe_; }

private:
    CableProbe* probe_ = nullptr;
    ModalResult last_ = ModalResult::none;
};

// Without a display nobody can press a button: the dialog's text goes to the error stream
// and Connect is taken for the port already chosen, a few times in a row; then Abort, so a
// run that has lost its target for good ends instead of waiting for ever. Given the port
// list, it identifies the cable as the window would (there is no start-up prompt to spare
// it) and prints what the cable reports; a cable that does not answer is named as the
// window names it. One that never answered in this session ends it at once (nobody can plug
// it in); one that answered before gets the list refreshed, as the window asks its user to.
class ConsoleConnectionDialog final : public ConnectionDialogRunner {
public:
    static constexpr int kConnectAnswers = 3;
    ConsoleConnectionDialog(std::ostream& err, ConnectionSettings& settings, PortList* ports = nullptr);
    ~ConsoleConnectionDialog() override;
    // The next loss gets its answers afresh.
    void connected() override { answers_ = 0; }

protected:
    ModalResult show(int& port) override;

private:
    std::ostream& err_;
    ConnectionSettings& settings_;
    PortList* ports_;
    std::unique_ptr<ConnectionDialogModel> model_;
    int answers_ = 0;
};

// Shows `dialog` until the link works again: Abort or closing the window ends the session;
// Connect and Hotsync open the port the dialog chose ("Unable to open specified port." when it
// does not open) and hand its link to `connect`, which answers whether the target answers
// through it. A link lost again while connecting (LinkLost) brings the dialog back.
void reconnect_through_dialog(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener,
                              const std::function<bool(const CableLink&)>& connect);

} // namespace varnok
