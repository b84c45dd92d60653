#pragma once
// The Qt connection dialog as a ConnectionDialogRunner, and the runner a program shows: the
// window, or without a display the console stand-in.
#include <iosfwd>
#include <memory>

#include "probe/interface/cable_stack.h"
#include "probe/interface/connection_dialog_runner.h"

class QWidget;

namespace varnok {

// The window over its model (made when first shown).
class QtConnectionDialogRunner final : public ConnectionDialogRunner {
public:
    QtConnectionDialogRunner(PortList& ports, ConnectionSettings& settings, QWidget* parent);
    ~QtConnectionDialogRunner() override;
    bool visible() const override { return visible_; }
    // The model, once the dialog was shown.
    ConnectionDialogModel* model() const { return model_.get(); }
    // The flash programmers' variant of the dialog (set before it is first shown).
    bool programmer_build = false;

protected:
    ModalResult show(int& port) override;

private:
    PortList& ports_;
    ConnectionSettings& settings_;
    QWidget* parent_;
    std::unique_ptr<ConnectionDialogModel> model_;
    bool visible_ = false;
};

// The console dialog (writing to `err`) when `headless`, else the window over `parent`.
std::unique_ptr<ConnectionDialogRunner> make_connection_dialog_runner(CableStack& cables, bool headless,
                                                                      std::ostream& err, QWidget* parent);

} // namespace varnok
