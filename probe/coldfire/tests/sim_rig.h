/*
 * Runs the real link code against a simulated part, so a command passes from the probe through the
 * cable layer, a session object and the USB back ends or serial link into the simulator, and its
 * reply comes back the same way. The constructor turns a SimSetup into the simulator's
 * configuration, builds the links on the simulator's ports, creates the probe and calls open(),
 * which attaches the chosen link. Everything shares one virtual clock, and status lines from the
 * links end up in the same recording host as those of the layer.
 */
#pragma once
// The ColdFire V1 layer against the simulated part: the real USB back ends over the
// simulator's FTDI-style or bulk-pipe cable, or the real programmer link over its serial line.
#include <filesystem>
#include <memory>
#include <string>

#include "fake_cable.h"
#include "platform/clock.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/sap_link.h"
#include "probe/interface/serial_holder.h"
#include "probe/interface/udp_link.h"
#include "probe/usb/usb_cable_backends.h"
#include "sim/coldfire/simulator.h"

namespace varnok::coldfire::testing {

enum class Link { ftdi, bulk, programmer };

struct SimSetup {
    Link link = Link::ftdi;
    Cfv1Options options = Cfv1Options::debugger();
    bool secured = false;
    bool powered = true;
    unsigned major = 4, minor = 8;
    std::string hs_description = "CFV1 SIM HS";
};

// Refuses every confirmation and drops messages, so a link that asks something gets a no instead
// of waiting for a user.
class NoPrompt final : public UserPrompt {
public:
    bool confirm(std::string_view, std::string_view) override { return false; }
    void inform(std::string_view, std::string_view) override {}
};

struct SimRig {
    explicit SimRig(SimSetup s = {}) : setup(s) {
        auto config = sim::coldfire::coldfire_defaults(sim::cable::SimulatorFamily::cfv1);
        config.secured = s.secured;
        config.powered = s.powered;
        config.usb_cable.major = s.major;
        config.usb_cable.minor = s.minor;
        config.hs_description = s.hs_description;
        // At most one USB interface is switched on, so cable number 1 in open() is the one the
        // setup chose. For the programmer both stay off.
        config.interfaces.usb = s.link == Link::ftdi;
        config.interfaces.usb_hs = s.link == Link::bulk;
        // Has to exist before the links below, which take their ports from it.
        sim = std::make_unique<sim::coldfire::ColdFireSimulator>(config, clock);
        usb = std::make_unique<UsbCableBackends>(sim->ftdi(), sim->usb_bulk(), clock);
        serial = std::make_unique<SerialHolder>(sim->serial(), clock, nullptr, status_fn);
        udp = std::make_unique<UdpLink>(sim->udp(), clock, UdpLinkSettings{}, status_fn, 0xFFFE);
        sap = std::make_unique<SapLink>(*serial, *udp, no_usb_interfaces(), prompt, clock, status_fn);
        probe = std::make_unique<Cfv1Probe>(cable, s.options, host);
        open();
    }

    // What opening the port does: attach the link to the cable layer.
    bool open() {
        if (setup.link == Link::programmer) {
            if (sap->sap_open_serial(1) != sap_result::ok)
                return false;
            // Held in a member because the cable layer goes on using the session after open()
            // returns.
            programmer_io = std::make_unique<SapProgrammerSession>(*sap);
            cable.attach_programmer(*programmer_io);
            return true;
        }
        // The device list is refreshed before a cable is picked from it by number.
        usb->refresh();
        if (!usb->open_cable(1))
            return false;
        usb_io = std::make_unique<UsbBackendsCableLink>(*usb);
        cable.attach_usb(*usb_io);
        return true;
    }

    Cfv1Parts& parts() { return probe->parts(); }
    sim::coldfire::Cfv1Target& part() { return *sim->v1(); }
    sim::coldfire::Cfv1CableFirmware& firmware() {
        auto& fw = setup.link == Link::ftdi   ? sim->usb_cable()
                   : setup.link == Link::bulk ? sim->hs_cable()
                                              : sim->programmer_cable();
        // static_cast checks nothing at run time. It relies on the cfv1 family given in the
        // constructor.
        return static_cast<sim::coldfire::Cfv1CableFirmware&>(fw);
    }
    sim::cable::UsbPacketLink& packet_link() { return setup.link == Link::bulk ? sim->hs_link() : sim->usb_link(); }
    void load_reference(const std::vector<std::uint8_t>& image) { part().load(0, image); }

    SimSetup setup;
    VirtualClock clock;
    HiresTimer timer{clock};
    RecordingHost host;
    FailExportOnLinkDown fail;
    CableLayer cable{timer, fail, host};
    // The lambda holds this, so the rig must stay where it was built.
    std::function<void(std::string_view)> status_fn = [this](std::string_view l) { host.lines.emplace_back(l); };
    NoPrompt prompt;
    // Destruction runs from the bottom up: the probe, sessions and links go before the simulator
    // whose ports they use. Keep the simulator above them.
    std::unique_ptr<sim::coldfire::ColdFireSimulator> sim;
    std::unique_ptr<UsbCableBackends> usb;
    std::unique_ptr<SerialHolder> serial;
    std::unique_ptr<UdpLink> udp;
    std::unique_ptr<SapLink> sap;
    std::unique_ptr<UsbBackendsCableLink> usb_io;
    std::unique_ptr<SapProgrammerSession> programmer_io;
    std::unique_ptr<Cfv1Probe> probe;
};

} // namespace varnok::coldfire::testing
