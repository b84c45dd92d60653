// The stand-alone programmer's replies reach the packet layer damaged: each request goes to
// the simulated programmer, and its reply bytes pass through the damage. Whatever comes
// back, the layer ends each command or reports the failure.
#include <cstdint>

#include "reply_rig.h"
#include "sim/cable/simulator.h"
#include "fuzz_input.h"

using namespace varnok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::cable::SimulatorConfig config;
    config.interfaces = {.usb = false, .usb_hs = false, .parallel = false,
                         .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
    fuzz::Board board(config);
    fuzz::ReplyDamage damage(fuzz::as_text(data, size));
    fuzz::DamagedProgrammer programmer(board.sim.programmer(), damage);
    CableLink link;
    link.transport = TransportKind::usb_programmer;
    link.programmer = &programmer;
    board.run(link, damage);
    return 0;
}
