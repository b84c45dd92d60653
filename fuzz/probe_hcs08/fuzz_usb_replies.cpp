// The USB cable's replies reach the host damaged at the device: what the simulated cable's
// FTDI-style chip (full speed, inputs of even length) or bulk pipe (high speed, odd) hands
// to the real USB back ends passes through the damage first, so the back ends' framing and
// the cable's identification are read from damaged bytes as well as the packet layer's
// status bytes and reply words. Whatever comes back, every command ends or reports the
// failure; nothing reads outside what it was given.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "probe/usb/usb_cable_backends.h"
#include "reply_damage.h"
#include "reply_rig.h"

using namespace varnok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool bulk = size % 2 == 1;
    sim::cable::SimulatorConfig config;
    config.transport = bulk ? sim::cable::CableTransport::UsbHighSpeed : sim::cable::CableTransport::Usb;
    config.interfaces = {.usb = !bulk, .usb_hs = bulk, .parallel = false,
                         .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
    config.cable.high_speed = bulk;
    fuzz::Board board(config);
    fuzz::ReplyDamage damage(fuzz::as_text(data, size));
    fuzz::DamagedFtdiProvider ftdi(board.sim.ftdi(), damage);
    fuzz::DamagedBulkProvider pipes(board.sim.usb_bulk(), damage);
    UsbCableBackends usb(ftdi, pipes, board.clock);
    usb.refresh();
    if (!usb.open_cable(1)) {
        // Only a damaged identification may hide the simulated cable.
        if (!damage.damaged()) std::abort();
        return 0;
    }
    UsbBackendsCableLink link(usb);
    CableLink cable;
    cable.transport = TransportKind::usb_cable;
    cable.usb = &link;
    board.run(cable, damage);
    return 0;
}
