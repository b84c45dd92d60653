// The cable stack on a simulated board: the link it hands over for each kind of port, the
// stored settings it starts from; the console stand-in of the connection dialog; and the
// reconnection loop every packet layer runs through the dialog.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "base/session_state.h"
#include "platform/ini_file.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/session_probe_context.h"
#include "sim/cable/simulator.h"
#include "test_support.h"

namespace varnok {
namespace {

// Runs the cable stack over simulated devices and a virtual clock, then the console dialog and the
// reconnection loop that use such links. The first tests open ports through a fresh stack and look
// at the link, the settings and the saved desktop. The dialog tests put a probe that never detects
// anything behind the console dialog and look at its answer and printed text. The loop tests
// replace both dialog and port opener with scripted ones, so each round's answer and port number
// are known beforehand.
struct Board {
    explicit Board(sim::cable::SimulatorConfig config = {}) : sim(config, clock), cables(options()) {}
    // Called while the members are still being constructed, so it may use only those declared
    // ahead of the stack: the folder, the clock and the simulator.
    CableStackOptions options() {
        CableStackOptions o;
        o.clock = &clock;
        o.devices = sim.devices();
        o.config_dir = folder.path();
        // The callback holds this board's address, so a board must not be copied or moved once
        // built.
        o.status = [this](std::string_view l) { lines.emplace_back(l); };
        return o;
    }
    test::TempDir folder;
    VirtualClock clock;
    sim::cable::Simulator sim;
    std::vector<std::string> lines;
    // Has to stay the last member: its options point at the clock and the simulator's devices, and
    // its status callback writes to the lines. Being last, it is also destroyed first, while all
    // of those still exist.
    CableStack cables;
};

TEST(CableStack, HandsOverTheLinkOfTheKindOfPortThatIsOpen) {
    struct Case {
        int port;
        TransportKind transport;
        InterfaceKind kind;
    } cases[] = {
        {1, TransportKind::parallel, InterfaceKind::parallel},
        {21, TransportKind::usb_cable, InterfaceKind::usb_cable},
        {22, TransportKind::usb_cable, InterfaceKind::usb_cable},
        {41, TransportKind::serial_programmer, InterfaceKind::programmer},
        {61, TransportKind::ethernet_programmer, InterfaceKind::programmer},
        {101, TransportKind::usb_programmer, InterfaceKind::programmer},
    };
    // One board serves all cases, so each open also has to replace the port left open by the case
    // before it, with no close in between.
    Board b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        CableLink link;
        ASSERT_TRUE(b.cables.open_port_number(c.port, link));
        EXPECT_EQ(b.cables.settings().port, c.port) << "the open port is the one the settings keep";
        EXPECT_EQ(link.transport, c.transport);
        EXPECT_EQ(link.kind().link, c.kind);
        // Together with the next two checks this shows that just the handle matching the kind is
        // set and the other two are null.
        EXPECT_EQ(link.port != nullptr, c.kind == InterfaceKind::parallel);
        EXPECT_EQ(link.usb, c.kind == InterfaceKind::usb_cable ? &b.cables.usb_link() : nullptr);
        EXPECT_EQ(link.programmer, c.kind == InterfaceKind::programmer ? &b.cables.programmer_session() : nullptr);
        EXPECT_FALSE(link.kind().card);
        EXPECT_EQ(link.pci, nullptr);
        // The guard keeps the USB handle from being dereferenced on the other kinds, where it is
        // null. Ports 21 and 22 share a transport and differ here only in speed.
        if (c.kind == InterfaceKind::usb_cable) {
            EXPECT_EQ(link.usb->high_speed(), c.port == 22);
        }
    }
    // Closed: the class stays, nothing is left to talk through.
    b.cables.close_port();
    const CableLink none = b.cables.link_for_open_port();
    // The last case opened port 101, which is why the USB programmer is the transport that
    // remains.
    EXPECT_EQ(none.transport, TransportKind::usb_programmer);
    EXPECT_EQ(none.port, nullptr);
    EXPECT_EQ(none.usb, nullptr);
    EXPECT_EQ(none.programmer, nullptr);
}

TEST(CableStack, APortThatDoesNotOpenLeavesTheOpenOneAsItWas) {
    Board b;
    CableLink link;
    ASSERT_TRUE(b.cables.open_port_number(21, link));
    for (int bad : {0, -1, 120, 3, 30}) {
        SCOPED_TRACE(bad);
        // A new link for each number, so the null check below speaks of this attempt alone and the
        // link of port 21 is not touched.
        CableLink other;
        EXPECT_FALSE(b.cables.open_port_number(bad, other));
        EXPECT_EQ(other.usb, nullptr);
    }
    EXPECT_EQ(b.cables.settings().port, 21);
    EXPECT_TRUE(b.cables.ports().port_open());
    EXPECT_EQ(b.cables.link_for_open_port().usb, &b.cables.usb_link());
}

TEST(CableStack, StartsFromTheDesktopsPortOrTheFirstUsbCable) {
    struct Case {
        const char* desktop;  // the [STARTUP] section, or nothing
        PortNumber port;
        InterfaceSelection selection;
    } cases[] = {
        {"", 21, InterfaceSelection::usb_cable},
        {"[STARTUP]\nPORT=41\ninterface_selection=2\n", 41, InterfaceSelection::serial_programmer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        Board b;
        const auto desktop = b.folder.path() / "TEST.dsk";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the stack loads it. The first case still creates a file, only an empty one.
        std::ofstream(desktop) << c.desktop;
        b.cables.scan_and_load(desktop);
        EXPECT_EQ(b.cables.settings().port, c.port);
        EXPECT_EQ(b.cables.settings().selection, c.selection);
        CableLink link;
        ASSERT_TRUE(b.cables.open_port_number(c.port, link));
        b.cables.save(desktop);
        // Reads the file back from disk. In the first case it held no port beforehand, so the 21
        // can only come from the save.
        EXPECT_EQ(IniFile::load(desktop).read_string("STARTUP", "PORT", ""), std::to_string(c.port));
    }
}

// ---- the console dialog ----

TEST(ConsoleConnectionDialog, ConnectsAFewTimesThenAbortsUntilAConnectionCameBack) {
    std::ostringstream err;
    ConnectionSettings settings;
    settings.port = 22;
    ConsoleConnectionDialog dialog(err, settings);
    for (int i = 0; i < ConsoleConnectionDialog::kConnectAnswers; ++i) {
        // Zeroed in each round, so the 22 has to come from the dialog's settings and not from the
        // round before.
        int port = 0;
        EXPECT_EQ(dialog.run(port), ModalResult::connect);
        EXPECT_EQ(port, 22);
        EXPECT_EQ(dialog.last_result(), ModalResult::connect);
    }
    int port = 0;
    EXPECT_EQ(dialog.run(port), ModalResult::abort);
    EXPECT_EQ(dialog.last_result(), ModalResult::abort);
    EXPECT_NE(err.str().find("no display to ask on - Connect (port 22)."), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("no display to ask on - Abort."), std::string::npos) << err.str();
    // Reporting a successful connection makes the dialog ready to answer Connect again after it
    // had turned to Abort.
    dialog.connected();
    EXPECT_EQ(dialog.run(port), ModalResult::connect);
}

// A cable that never answered in this session is named as the window names it, and without a
// display the session gives up at once: nobody can plug it in, and Connect again would only
// wait for it again.
TEST(ConsoleConnectionDialog, NamesASilentCableAndGivesUpAtOnce) {
    class DeadCable final : public CableProbe {
    public:
        int detections = 0;
        std::optional<CableReport> detect_interface() override {
            ++detections;
            return std::nullopt;
        }
        void cable_line_low() override {}
        void cable_line_release() override {}
        // This answer is what sets the case apart from the next test, whose probe is just as
        // silent but leaves the base class's answer in place.
        bool cable_seen() const override { return false; }
    } dead;
    VirtualClock clock;
    sim::cable::Simulator sim{sim::cable::SimulatorConfig{}, clock};
    CableStackOptions options;
    options.clock = &clock;
    options.devices = sim.devices();
    CableStack cables(options);
    CableLink link;
    ASSERT_TRUE(cables.open_port_number(21, link));
    std::ostringstream err;
    ConsoleConnectionDialog dialog(err, cables.settings(), &cables.ports());
    dialog.set_probe(&dead);
    int port = 0;
    EXPECT_EQ(dialog.run(port), ModalResult::abort);
    // Exactly one look at the cable: a second detection would mean that the dialog had waited for
    // it again before giving up.
    EXPECT_EQ(dead.detections, 1);
    const std::string text = err.str();
    EXPECT_NE(text.find("VARNOK Connection Manager: " + std::string(connection_text::no_cable)), std::string::npos)
        << text;
    EXPECT_NE(text.find("VARNOK Connection Manager: Cable Detected : No\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(connection_text::no_target), std::string::npos) << text;
    EXPECT_NE(text.find("no display to ask on - Abort."), std::string::npos) << text;
}

// A cable that answered before and stopped answering is looked at, and the port list refreshed, as the window
// asks a user to ("Disconnect/Connect USB cable. Click Refresh List."): the port then opens
// afresh, which is what brings a cable that was plugged back in to life.
TEST(ConsoleConnectionDialog, RefreshesTheListWhenTheCableDoesNotAnswer) {
    class DeadCable final : public CableProbe {
    public:
        std::optional<CableReport> detect_interface() override { return std::nullopt; }
        void cable_line_low() override {}
        void cable_line_release() override {}
    } dead;
    // Passes each call on to the wrapped provider and counts attempts to open a device, by serial
    // or by index; listing devices is not counted. It keeps only a reference, so the wrapped
    // provider has to outlive it.
    class CountingFtdi final : public FtdiProvider {
    public:
        explicit CountingFtdi(FtdiProvider& inner) : inner_(inner) {}
        int opens = 0;
        std::vector<FtdiDeviceInfo> list_devices() override { return inner_.list_devices(); }
        OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override {
            ++opens;
            return inner_.open_by_serial(serial);
        }
        OpenResult<FtdiDevice> open_by_index(int index) override {
            ++opens;
            return inner_.open_by_index(index);
        }

    private:
        FtdiProvider& inner_;
    };
    VirtualClock clock;
    sim::cable::Simulator sim{sim::cable::SimulatorConfig{}, clock};
    CountingFtdi ftdi{sim.ftdi()};
    CableStackOptions options;
    options.clock = &clock;
    options.devices = sim.devices();
    // Has to follow the assignment of the whole device set, which would otherwise put the
    // simulator's own provider back, and has to come before the stack is built.
    options.devices.ftdi = &ftdi;
    CableStack cables(options);
    CableLink link;
    ASSERT_TRUE(cables.open_port_number(21, link));
    // Opening port 21 has already gone through the counter, so the check at the end is made
    // against this starting value.
    const int opened = ftdi.opens;
    std::ostringstream err;
    ConsoleConnectionDialog dialog(err, cables.settings(), &cables.ports());
    dialog.set_probe(&dead);
    int port = 0;
    EXPECT_EQ(dialog.run(port), ModalResult::connect);
    EXPECT_EQ(port, 21);
    EXPECT_NE(err.str().find("VARNOK Connection Manager: Cable Detected : No\n"), std::string::npos) << err.str();
    EXPECT_TRUE(cables.ports().port_open());
    EXPECT_EQ(ftdi.opens, opened + 1) << "the cable was opened afresh";
}

// ---- the reconnection loop ----

class ScriptedDialog final : public ConnectionDialogRunner {
public:
    std::deque<ModalResult> answers;  // then Connect
    int shown = 0;
    int connected_calls = 0;
    void connected() override { ++connected_calls; }

protected:
    ModalResult show(int& port) override {
        ++shown;
        // Each showing offers the next port, beginning with 22, so a port number tells which round
        // it came from.
        port = 21 + shown;
        if (answers.empty()) return ModalResult::connect;
        // Copied out before the pop, which destroys the element at the front.
        const ModalResult a = answers.front();
        answers.pop_front();
        return a;
    }
};

class ListedOpener final : public PortOpener {
public:
    std::vector<int> refused;
    std::vector<int> opened;
    // A refused port is not recorded, so the opened list holds just the ports that reached the
    // connection attempt. The transport set here is what the loop test's callback checks.
    bool open_port_number(int port, CableLink& link) override {
        if (std::find(refused.begin(), refused.end(), port) != refused.end()) return false;
        opened.push_back(port);
        link.transport = TransportKind::usb_cable;
        return true;
    }
};

struct LoopRig {
    SessionState state;
    std::vector<std::string> lines;
    SessionProbeContext context{state};
    ScriptedDialog dialog;
    ListedOpener opener;
    // Records status lines for the tests and hands the questions about ending to the session's
    // context, so the session state changes as it would without the recording. It refers back to
    // its rig, which therefore must not be copied or moved.
    class Context final : public ProbeContext {
    public:
        explicit Context(LoopRig& rig) : rig_(rig) {}
        void write_status_line(std::string_view text) override { rig_.lines.emplace_back(text); }
        bool terminating() const override { return rig_.context.terminating(); }
        [[noreturn]] void end_session() override { rig_.context.end_session(); }

    private:
        LoopRig& rig_;
    } recording{*this};
};

TEST(ReconnectThroughDialog, AsksUntilAPortOpensAndItsTargetAnswers) {
    LoopRig r;
    r.opener.refused = {22};
    int attempts = 0;
    bool lost_once = false;
    // The four rounds run as follows: port 22 is refused and writes the one status line, 23 opens
    // but its target does not answer, 24 loses the link by an exception, and 25 succeeds. The
    // callback therefore runs three times while the dialog is shown four times.
    reconnect_through_dialog(r.recording, r.dialog, r.opener, [&](const CableLink& link) {
        EXPECT_EQ(link.transport, TransportKind::usb_cable);
        ++attempts;
        if (attempts == 1) return false;  // port 23: no answer
        if (!lost_once) {                 // port 24: lost again while connecting
            lost_once = true;
            throw LinkLost();
        }
        return true;  // port 25
    });
    EXPECT_EQ(r.dialog.shown, 4);
    EXPECT_EQ(r.opener.opened, (std::vector<int>{23, 24, 25}));
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Unable to open specified port."}));
    // Reported once, for port 25 only: neither the silent target nor the lost link counts as a
    // connection.
    EXPECT_EQ(r.dialog.connected_calls, 1);
    EXPECT_FALSE(r.state.abort_requested);
}

TEST(ReconnectThroughDialog, AbortOrClosingTheDialogEndsTheSession) {
    for (ModalResult answer : {ModalResult::abort, ModalResult::closed, ModalResult::none}) {
        LoopRig r;
        r.dialog.answers = {answer};
        // The callback would accept any port, so only the dialog's answer can end the loop here.
        EXPECT_THROW(reconnect_through_dialog(r.recording, r.dialog, r.opener, [](const CableLink&) { return true; }),
                     CommandException);
        EXPECT_TRUE(r.state.abort_requested);
        EXPECT_TRUE(r.opener.opened.empty());
        EXPECT_EQ(r.dialog.connected_calls, 0);
    }
    // A program that is already ending asks nothing.
    LoopRig r;
    // Set before the loop starts, so the loop has to check for termination ahead of its first
    // showing of the dialog.
    r.state.request_terminate();
    EXPECT_THROW(reconnect_through_dialog(r.recording, r.dialog, r.opener, [](const CableLink&) { return true; }),
                 CommandException);
    EXPECT_EQ(r.dialog.shown, 0);
}

} // namespace
} // namespace varnok
