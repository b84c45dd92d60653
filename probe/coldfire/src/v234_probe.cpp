/*
 * Holds the parts of a ColdFire V2/V3/V4 probe in one heap object and hands out references into
 * it, and recovers a lost cable link through a dialog. Each link tried is set on the extension,
 * checked by detection when the escape path is in use, and then proved by a target reset.
 */
#include "probe/coldfire/v234_probe.h"

#include "probe/coldfire/v234_parts.h"

namespace varnok::coldfire {

// packets_ is built from the stored options_, so options_ must be declared before it.
Cfv234Parts::Cfv234Parts(CableLayer& cable, V234Options options, Cfv234Host& host, TraceFile* trace)
    : options_(options), packets_(cable, options_, host, trace) {}

Cfv234Probe::Cfv234Probe(CableLayer& cable, V234Options options, Cfv234Host& host, TraceFile* trace)
    : cable_(cable), parts_(std::make_unique<Cfv234Parts>(cable, options, host, trace)) {}

Cfv234Probe::~Cfv234Probe() = default;

const V234Options& Cfv234Probe::options() const { return parts_->options(); }
CableLayer& Cfv234Probe::cable() { return cable_; }
ColdFireOperations& Cfv234Probe::target() { return parts_->core(); }
Cfv234Extension& Cfv234Probe::extension() { return parts_->extension(); }
CfProgrammerTarget& Cfv234Probe::programmer_target() { return parts_->programmer_target(); }

void Cfv234ReconnectOnLinkDown::link_down(CableLayer& cable) {
    // A link lost again while the dialog is up goes back to that dialog.
    if (!layer_ || recovering_ || dialog_.visible())
        throw LinkLost();
    recovering_ = true;
    context_.link_lost();
    // Clears the flag on an exception too; left set, it would make every later link loss throw at
    // once.
    struct Recovering {
        bool& flag;
        ~Recovering() { flag = false; }
    } guard{recovering_};
    reconnect_through_dialog(context_, dialog_, opener_, [this, &cable](const CableLink& link) {
        Cfv234Extension& extension = layer_->extension();
        extension.set_link(link);
        if (extension.escape_path()) {
            extension.cfz_detect_interface();
            if (!cable.link_good())
                return false;
        }
        return layer_->target().reset();
    });
}

} // namespace varnok::coldfire
