// The load dialog over the HCS08 command set; in a file of its own so that a program showing
// the dialog over another target does not link the HCS08 command set.
#include "session/hcs08/command_set.h"
#include "session/hcs08/load_dialog.h"

namespace varnok::hcs08 {

namespace {

class Hcs08DialogTarget final : public LoadDialogTarget {
public:
    explicit Hcs08DialogTarget(Hcs08CommandSet& commands) : commands_(commands) {}
    CommandLoop& loop() override { return commands_.loop(); }
    std::uint32_t reset_delay_ms() const override { return commands_.startup().reset_delay_ms; }
    void reconnect() override { commands_.reconnect(); }

private:
    Hcs08CommandSet& commands_;
};

}  // namespace

Hcs08LoadDialog::Hcs08LoadDialog(Hcs08CommandSet& target, LoadDialogHost& host, LoadDialogView& view)
    : owned_target_(std::make_unique<Hcs08DialogTarget>(target)),
      target_(*owned_target_),
      family_(),
      host_(host),
      view_(view) {}

}  // namespace varnok::hcs08
