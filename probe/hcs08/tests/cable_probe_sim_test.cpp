// The connection dialog over the packet layer's cable probe, against the simulated board: what
// the cable on the open port reports, the background line held while the dialog is up, a
// cable that does not answer, and the dialog shown from inside the layer's own recovery.
// Also: a port that closes (or gives way, or a layer that ends) sends what is still batched.
#include <gtest/gtest.h>

#include <numeric>

#include "sim_board.h"
#include "sim_rig.h"
#include "probe/hcs08/cable_probe.h"
#include "probe/interface/connection_dialog_model.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Board;
using Bytes = std::vector<std::uint8_t>;

// A dialog model over the board's port list with the probe, opened on `port`.
struct ProbedDialog {
    explicit ProbedDialog(Board& b, PortNumber port, bool show_dialog = false) : board(b) {
        settings.selection = port == 1    ? InterfaceSelection::parallel
                             : port >= 101 ? InterfaceSelection::usb_programmer
                             : port >= 61  ? InterfaceSelection::ethernet_programmer
                             : port >= 41  ? InterfaceSelection::serial_programmer
                                           : InterfaceSelection::usb_cable;
        settings.show_dialog = show_dialog;
        open_ok = b.ports.open_port_number(port);
        model.form_create();
    }
    Board& board;
    ConnectionSettings settings;
    bool open_ok = false;
    Hcs08CableProbe probe{board.bdm, [this] { return board.link(); }};
    ConnectionDialogModel model{board.ports, settings, &probe};
};

TEST(CableProbe, TheDialogShowsWhatTheCableOnTheOpenPortReports) {
    struct Case {
        PortNumber port;
        const char* version;
        const char* voltage;  // the simulated target runs at 3.3 V
        const char* detected_line;
    };
    const Case cases[] = {
        {21, "4.08", " 3.29", "BDM ORVANE detected - Flash Version 4.08"},
        // The high-speed cable on the bulk-pipe back end only says whether there is power.
        {22, "5.25", "Vcc > 1.0V", "USB HCS08/HCS12 ORVANE detected - Flash Version 5.25"},
        {1, "3.31", " 3.29", "BDM ORVANE detected - Flash Version 3.31"},
        // A programmer measures nothing and always counts as powered.
        {41, "6.25", " 5.00", "VORTRA PRO detected - Flash Version 6.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        Board b;
        ProbedDialog d(b, c.port);
        ASSERT_TRUE(d.open_ok);
        d.model.form_show();
        EXPECT_TRUE(d.model.cable_identified);
        EXPECT_EQ(d.model.cable_detected_value.text, "Yes");
        EXPECT_EQ(d.model.cable_detected_value.color, TextColor::navy);
        EXPECT_EQ(d.model.cable_flash_version_value.text, c.version);
        EXPECT_EQ(d.model.mcu_voltage_value.text, c.voltage);
        EXPECT_EQ(d.model.mcu_voltage_value.color, TextColor::navy);
        EXPECT_EQ(d.model.mcu_reset_line_value.text, "High");
        EXPECT_TRUE(d.model.note_label.visible);
        EXPECT_EQ(d.model.error_label.text, connection_text::no_target_detected);
        EXPECT_TRUE(b.has_line(c.detected_line));
        EXPECT_EQ(d.probe.failures(), 0);
        // The background line is held low while the dialog is up, and let go when it closes.
        EXPECT_TRUE(d.model.line_held());
        EXPECT_TRUE(b.sim->target().bkgd_low());
        d.model.form_close(ModalResult::connect);
        EXPECT_FALSE(b.sim->target().bkgd_low());
        EXPECT_EQ(d.settings.port, c.port);
        EXPECT_EQ(b.dialog.shown, 0) << "the probe never starts the layer's recovery";
    }
}

TEST(CableProbe, AnUnpoweredTargetShowsAsSuch) {
    struct Case {
        PortNumber port;
        const char* voltage;
        const char* reset;
    };
    for (const Case& c : {Case{21, " 0.00", "Low"}, Case{22, "Unpowered", "Low"}}) {
        SCOPED_TRACE(c.port);
        sim::cable::SimulatorConfig config;
        config.powered = false;
        Board b(config);
        ProbedDialog d(b, c.port);
        ASSERT_TRUE(d.open_ok);
        d.model.form_show();
        EXPECT_EQ(d.model.cable_detected_value.text, "Yes");
        EXPECT_EQ(d.model.mcu_voltage_value.text, c.voltage);
        EXPECT_EQ(d.model.mcu_voltage_value.color, TextColor::maroon);
        EXPECT_EQ(d.model.mcu_reset_line_value.text, c.reset);
        EXPECT_FALSE(d.model.note_label.visible);
        EXPECT_EQ(cable_state_summary(d.model),
                  std::string("Cable Detected : Yes, Cable Flash Version : ") + d.model.cable_flash_version_value.text +
                      ", MCU Voltage : " + (c.port == 21 ? "0.00" : "Unpowered") + ", MCU Reset Line : Low");
        d.model.form_close(ModalResult::abort);
    }
}

TEST(CableProbe, ACableThatDoesNotAnswerShowsAsNoWithoutAReconnect) {
    Board b;
    ProbedDialog d(b, 21);
    ASSERT_TRUE(d.open_ok);
    b.sim->usb_link().faults().dead = true;
    d.model.form_show();
    EXPECT_TRUE(d.model.cable_identified);
    EXPECT_EQ(d.model.cable_detected_value.text, "No");
    EXPECT_EQ(d.model.cable_detected_value.color, TextColor::maroon);
    EXPECT_TRUE(d.model.cable_flash_version_value.text.empty());
    EXPECT_TRUE(d.model.mcu_voltage_value.text.empty());
    EXPECT_EQ(d.model.error_label.text, connection_text::no_cable);
    EXPECT_FALSE(d.model.line_held());
    EXPECT_EQ(cable_state_summary(d.model), "Cable Detected : No");
    EXPECT_TRUE(b.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
    EXPECT_EQ(b.dialog.shown, 0);
    // The layer's own failure handling is back in place: a command that fails now reaches
    // the recovery (whose dialog answers Abort here).
    EXPECT_EQ(&b.bdm.codec().policy(), &b.policy);
    EXPECT_THROW(b.bdm.bdc().bdm_read_byte(0x80), CommandException);
    EXPECT_EQ(b.dialog.shown, 1);
}

// The board's cable, unplugged after a number of transfers.
class UnpluggedAfter final : public UsbCableLink {
public:
    UnpluggedAfter(UsbCableLink& link, int writes) : link_(link), writes_left_(writes) {}
    bool write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) override {
        if (writes_left_ == 0) return false;
        --writes_left_;
        return link_.write(packets, timeout);
    }
    std::size_t rx_count() override { return link_.rx_count(); }
    std::size_t read(std::span<std::uint8_t> buffer) override { return link_.read(buffer); }
    void purge() override { link_.purge(); }
    std::uint32_t error_status() const override { return link_.error_status(); }
    bool high_speed() const override { return link_.high_speed(); }
    bool mini() const override { return link_.mini(); }
    std::string device_name() const override { return link_.device_name(); }

private:
    UsbCableLink& link_;
    int writes_left_;
};

// The version answers, the next command (one that the layer repeats after a reconnection)
// does not: the dialog says "No" and the layer's reconnection is not started from inside it.
TEST(CableProbe, ACableLostHalfwayThroughShowsAsNoWithoutAReconnect) {
    Board b;
    ConnectionSettings settings;
    settings.selection = InterfaceSelection::usb_cable;
    settings.show_dialog = false;
    ASSERT_TRUE(b.ports.open_port_number(21));
    UnpluggedAfter cable(b.cables.usb_link(), 1);
    Hcs08CableProbe probe(b.bdm, [&] {
        CableLink link = b.link();
        link.usb = &cable;
        return link;
    });
    ConnectionDialogModel model(b.ports, settings, &probe);
    model.form_show();
    EXPECT_EQ(model.cable_detected_value.text, "No");
    EXPECT_EQ(probe.failures(), 1);
    EXPECT_EQ(b.dialog.shown, 0);
    EXPECT_EQ(&b.bdm.codec().policy(), &b.policy);
}

TEST(CableProbe, TheFirstShowWithTheStartupPromptIdentifiesNothing) {
    Board b;
    ProbedDialog d(b, 21, /*show_dialog=*/true);
    ASSERT_TRUE(d.open_ok);
    d.model.form_show();
    EXPECT_FALSE(d.model.cable_identified);
    EXPECT_TRUE(d.model.cable_detected_value.text.empty());
    EXPECT_FALSE(b.has_line("detected - Flash Version"));
    // Every later show identifies.
    d.model.form_close(ModalResult::connect);
    d.model.form_show();
    EXPECT_EQ(d.model.cable_detected_value.text, "Yes");
    d.model.form_close(ModalResult::connect);
}

// The dialog as the program shows it: from the layer's recovery after the cable stopped
// answering in the middle of a command. The probe sees the dead cable without starting a
// second recovery; the user plugs the cable back in, Connect repeats the command.
TEST(CableProbe, TheRecoveryDialogShowsTheDeadCableThenReconnects) {
    Board b;
    ProbedDialog d(b, 21);
    ASSERT_TRUE(d.open_ok);
    b.bdm.codec().set_link(b.link());
    ASSERT_TRUE(b.bdm.connection().init_interface_after_open());
    b.bdm.bdc().bdm_write_byte(0x0090, 0x5A);
    std::vector<std::string> seen;
    b.dialog.answer = [&](int& port) {
        d.model.form_show();
        seen.push_back(d.model.cable_detected_value.text);
        if (seen.size() == 1) b.sim->usb_link().faults() = {};  // plugged back in
        d.model.form_close(ModalResult::connect);
        port = d.settings.port;
        return ModalResult::connect;
    };
    b.opener.open = [&](int port, CableLink& link) {
        if (!b.ports.open_port_number(static_cast<PortNumber>(port))) return false;
        link = b.link();
        return true;
    };
    b.sim->usb_link().faults().dead = true;
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0090), 0x5A);
    EXPECT_EQ(seen, std::vector<std::string>{"No"});
    EXPECT_EQ(b.bdm.codec().stats().recoveries, 1u) << "the probe's failure started no recovery of its own";
    EXPECT_EQ(&b.bdm.codec().policy(), &b.policy);
    EXPECT_FALSE(b.sim->target().bkgd_low());
}

// ---- batched packets and the end of a port ----

struct BatchingRig {
    BatchingRig() {
        EXPECT_TRUE(rig.usb_ok);
        EXPECT_TRUE(rig.bdm.connection().init_interface_after_open());
        rig.bdm.codec().set_batching(true);
    }
    // Reply-less writes: they wait in the batch.
    void queue_writes(std::uint16_t address, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            rig.bdm.bdc().bdm_write_byte(static_cast<std::uint16_t>(address + i), static_cast<std::uint8_t>(0xA0 + i));
    }
    bool written(std::uint16_t address, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (rig.target().peek(static_cast<std::uint16_t>(address + i)) != 0xA0 + i) return false;
        return true;
    }
    testing::SimRig rig;
};

TEST(BatchedPackets, ReleasingThePortSendsThemFirst) {
    BatchingRig r;
    r.queue_writes(0x0100, 12);
    EXPECT_FALSE(r.written(0x0100, 12)) << "still batched";
    const auto writes = r.rig.bdm.codec().stats().usb_writes;
    EXPECT_TRUE(r.rig.bdm.codec().release_link());
    EXPECT_TRUE(r.written(0x0100, 12));
    EXPECT_EQ(r.rig.bdm.codec().stats().usb_writes, writes + 1) << "one transfer for the whole batch";
    // Nothing is left to talk through, and nothing is left queued.
    EXPECT_EQ(r.rig.bdm.codec().link().usb, nullptr);
    EXPECT_EQ(r.rig.bdm.codec().link().transport, TransportKind::usb_cable);
    EXPECT_TRUE(r.rig.bdm.codec().release_link());
    EXPECT_EQ(r.rig.bdm.codec().stats().recoveries, 0u);
}

TEST(BatchedPackets, OpeningAnotherPortSendsThemBeforeTheOldOneCloses) {
    BatchingRig r;
    class Recording final : public PortOpener {
    public:
        explicit Recording(BatchingRig& rig) : rig_(rig) {}
        bool open_port_number(int, CableLink& link) override {
            written_at_open = rig_.written(0x0200, 5);
            if (!accept) return false;
            link = rig_.rig.cable_link();
            return true;
        }
        bool written_at_open = false;
        bool accept = true;

    private:
        BatchingRig& rig_;
    } recording{r};
    ReleasingPortOpener opener(r.rig.probe, recording);
    r.queue_writes(0x0200, 5);
    CableLink link;
    ASSERT_TRUE(opener.open_port_number(21, link));
    EXPECT_TRUE(recording.written_at_open);
    // A port that does not open ("LPT3 does not exist") leaves the layer on the port it has.
    recording.accept = false;
    EXPECT_FALSE(opener.open_port_number(3, link));
    EXPECT_EQ(r.rig.bdm.codec().link().usb, &r.rig.cables.usb_link());
    r.rig.bdm.bdc().bdm_write_byte(0x0210, 0x77);
    EXPECT_EQ(r.rig.bdm.bdc().bdm_read_byte(0x0210), 0x77);
    EXPECT_EQ(r.rig.bdm.codec().stats().recoveries, 0u);
}

TEST(BatchedPackets, ALayerThatEndsSendsThem) {
    BatchingRig r;
    {
        Hcs08Probe other(r.rig.state, r.rig.policy);
        other.set_link(r.rig.cable_link());
        other.set_batching(true);
        for (std::uint16_t i = 0; i < 4; ++i) other.parts().bdc().bdm_write_byte(static_cast<std::uint16_t>(0x0300 + i), static_cast<std::uint8_t>(0xA0 + i));
        EXPECT_FALSE(r.written(0x0300, 4));
    }
    EXPECT_TRUE(r.written(0x0300, 4));
}

TEST(BatchedPackets, ABatchThatCannotGoIsReportedWithoutAReconnect) {
    BatchingRig r;
    r.queue_writes(0x0400, 3);
    r.rig.faults().dead = true;
    EXPECT_FALSE(r.rig.bdm.codec().release_link());
    EXPECT_TRUE(r.rig.has_line("Lost contact with the cable: queued commands were not sent before the port closed."));
    EXPECT_EQ(r.rig.dialog.shown, 0);
    EXPECT_EQ(r.rig.bdm.codec().stats().recoveries, 0u);
    // Reported once: the next release has nothing left.
    r.rig.lines.clear();
    EXPECT_TRUE(r.rig.bdm.codec().release_link());
    EXPECT_TRUE(r.rig.lines.empty());
}

} // namespace
} // namespace varnok::hcs08::bdm
