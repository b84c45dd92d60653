// The connection dialog's behaviour without its window.
#include <gtest/gtest.h>

#include "probe/interface/connection_dialog_model.h"
#include "probe/interface/session_probe_context.h"
#include "test_support.h"

namespace varnok {
namespace {

struct FakeProbe final : CableProbe {
    std::optional<CableReport> report;
    int detects = 0, lows = 0, releases = 0;
    std::optional<CableReport> detect_interface() override {
        ++detects;
        return report;
    }
    void cable_line_low() override { ++lows; }
    void cable_line_release() override { ++releases; }
};

struct DialogRig {
    test::TempDir dir;
    VirtualClock clock;
    SharedSettings registry{dir.path() / "registry.ini"};
    test::FakeParallelProvider parallel;
    test::FakeSerialProvider serial{clock};
    test::FakeUsb usb;
    ConnectionSettings settings;
    FakeProbe probe;
    std::unique_ptr<PortList> ports;
    std::unique_ptr<ConnectionDialogModel> model;

    DialogRig() {
        parallel.ports = {{1, 0x378, "p0"}};
        PortListServices s;
        s.port_io = &parallel;
        s.serial = &serial;
        s.usb = &usb;
        s.registry = &registry;
        s.clock = &clock;
        ports = std::make_unique<PortList>(std::move(s));
        model = std::make_unique<ConnectionDialogModel>(*ports, settings, &probe);
        model->form_create();
    }
};

TEST(ConnectionDialogModel, FirstShowScansAndListsTheSelectedClass) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::parallel;
    rig.model->form_show();
    EXPECT_EQ(rig.model->interface_items.size(), 5u);
    EXPECT_EQ(rig.model->interface_items[1], "USB HCS08/HCS12/CFV1 Orvane - USB Port");
    EXPECT_EQ(rig.model->port_lines, std::vector<std::string>{"LPT1 : Parallel Port 1 (Address $0378)"});
    EXPECT_EQ(rig.model->port_index, 0);
    EXPECT_EQ(rig.ports->open_port(), 1);
    EXPECT_TRUE(rig.model->cpu_as_label);
    EXPECT_EQ(rig.model->button4_caption, "Add LPT Port");
    EXPECT_FALSE(rig.model->first_show());
    // Nothing open yet and the box asks for the dialog: no identification on the first show.
    EXPECT_EQ(rig.probe.detects, 0);
}

TEST(ConnectionDialogModel, AClassWithoutPortsHidesTheBoxAndSaysWhy) {
    struct Row {
        int selection;
        const char* text;
    };
    for (const Row& r : {Row{1, "Undetected. Disconnect/Connect USB cable. Click Refresh List."},
                         Row{4, "Undetected. Disconnect/Connect USB cable. Click Refresh List."},
                         Row{3, "Undetected. Check Power/Connections. Click Refresh List."},
                         Row{2, "Undetected. Check Driver/Port Installation."}}) {
        DialogRig rig;
        rig.settings.selection = InterfaceSelection::parallel;
        rig.model->form_show();
        rig.model->debug_interface_type_change(r.selection);
        EXPECT_FALSE(rig.model->port_box_visible) << r.selection;
        EXPECT_TRUE(rig.model->help_faq_visible);
        EXPECT_EQ(rig.model->port_value_interface_label.text, r.text);
    }
}

TEST(ConnectionDialogModel, SameInterfaceTypeDoesNotRescan) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;
    rig.model->form_show();
    const int refreshes = rig.usb.refreshes;
    rig.model->debug_interface_type_change(1);
    EXPECT_EQ(rig.usb.refreshes, refreshes);
    rig.model->debug_interface_type_change(3);
    EXPECT_GT(rig.usb.refreshes, refreshes);
    EXPECT_EQ(rig.model->button4_caption, "Specify IP");
}

TEST(ConnectionDialogModel, CableAnswerFillsTheLabels) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::parallel;
    rig.settings.show_dialog = false;
    ASSERT_TRUE(rig.ports->open_port_number(1));
    rig.probe.report = CableReport{4, 4, 166, true, false};
    rig.model->form_show();
    EXPECT_EQ(rig.model->cable_detected_value.text, "Yes");
    EXPECT_EQ(rig.model->cable_detected_value.color, TextColor::navy);
    EXPECT_EQ(rig.model->cable_flash_version_value.text, "4.04");
    EXPECT_EQ(rig.model->mcu_voltage_value.text, " 3.25");
    EXPECT_EQ(rig.model->mcu_voltage_value.color, TextColor::navy);
    EXPECT_EQ(rig.model->mcu_reset_line_value.text, "High");
    EXPECT_TRUE(rig.model->note_label.visible);
    EXPECT_EQ(rig.model->note_label.text, connection_text::note_parallel);
    EXPECT_EQ(rig.model->error_label.text, connection_text::no_target_detected);
    EXPECT_EQ(rig.probe.lows, 1);
    rig.model->form_close(ModalResult::connect);
    EXPECT_EQ(rig.probe.releases, 1);

    rig.probe.report = CableReport{5, 1, 20, false, false};
    rig.model->form_show();
    EXPECT_EQ(rig.model->mcu_voltage_value.color, TextColor::maroon);
    EXPECT_EQ(rig.model->mcu_reset_line_value.text, "Low");
    EXPECT_FALSE(rig.model->note_label.visible);

    rig.probe.report.reset();
    rig.model->form_show();
    EXPECT_EQ(rig.model->cable_detected_value.text, "No");
    EXPECT_EQ(rig.model->cable_detected_value.color, TextColor::maroon);
    EXPECT_EQ(rig.model->error_label.text, connection_text::no_cable);
    EXPECT_EQ(rig.model->cable_flash_version_value.text, "");
}

TEST(ConnectionDialogModel, SpeedLinesPerClass) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;
    rig.usb.cables = {{"HCS08 Orvane", "S1"}};
    rig.model->form_show();
    ASSERT_EQ(rig.model->speed_lines.size(), 32u);
    EXPECT_EQ(rig.model->speed_lines[0], " 0  -  BDM CLOCK FREQ  =  1000000 Hz");
    EXPECT_EQ(rig.model->speed_lines[2], " 2  -  BDM CLOCK FREQ  =  333333 Hz");
    EXPECT_EQ(rig.model->speed_lines[5], " 5  -  BDM CLOCK FREQ  =  166667 Hz");
    EXPECT_EQ(rig.model->speed_label.text, "BDM Debug Shift Freq : BDM_SPEED = ");
    EXPECT_EQ(rig.model->speed_index, 0);  // USB cables keep no speed index
    rig.model->debug_interface_type_change(4);
    EXPECT_EQ(rig.model->speed_lines[0], " 0  -  BDM CLOCK FREQ  =  10000000 Hz");
    EXPECT_EQ(rig.model->speed_lines[31], " 31  -  BDM CLOCK FREQ  =  746268 Hz");
    EXPECT_EQ(rig.model->speed_index, 2);
}

TEST(ConnectionDialogModel, EmbeddedCablesShowTheBoardNote) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;
    rig.usb.cables = {{"USB-OV-12 REF : HCS08 DEMO", "S1"}, {"HCS08 Orvane", "S2"}};
    rig.model->form_show();
    EXPECT_TRUE(rig.model->demo_labels_visible);
    EXPECT_FALSE(rig.model->cable_labels_visible);
    rig.model->pc_port_change(1);
    EXPECT_FALSE(rig.model->demo_labels_visible);
    EXPECT_TRUE(rig.model->cable_labels_visible);
}

TEST(ConnectionDialogModel, CloseOpensTheChosenPortAndKeepsTheOptions) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;
    rig.usb.cables = {{"Cable A", "S1"}, {"Cable B", "S2"}};
    rig.model->form_show();
    rig.model->pc_port_change(1);
    rig.model->relay_checkbox_click(false);
    EXPECT_FALSE(rig.model->power_controls_enabled);
    rig.model->relay_checkbox_click(true);
    EXPECT_TRUE(rig.model->power_controls_enabled);
    rig.model->voltage_index = 2;
    rig.model->reset_delay_checked = true;
    rig.model->reset_delay_text = "250";
    rig.model->io_delay_field = 9999;
    rig.model->button1_click();
    EXPECT_EQ(rig.model->modal_result, ModalResult::connect);
    EXPECT_TRUE(rig.model->connect_mode);
    rig.model->form_close(ModalResult::connect);
    EXPECT_EQ(rig.ports->open_port(), 22);
    EXPECT_EQ(rig.usb.opened_cable, 2);
    EXPECT_EQ(rig.settings.port, 22);
    EXPECT_EQ(rig.settings.current_voltage, 0);
    EXPECT_EQ(rig.settings.reset_delay, 250);
    EXPECT_EQ(rig.settings.io_delay_cnt, 4096);
    EXPECT_EQ(rig.settings.use_relays, 1);

    // Abort and the close box open nothing.
    rig.ports->close_current_port();
    rig.usb.opened_cable = 0;
    rig.model->form_show();
    rig.model->pc_port_change(0);
    rig.model->form_close(ModalResult::abort);
    EXPECT_EQ(rig.usb.opened_cable, 0);
}

TEST(ConnectionDialogModel, ProblemDialogAbortOrCloseEndsTheSession) {
    for (ModalResult result : {ModalResult::abort, ModalResult::closed}) {
        DialogRig rig;
        SessionState state;
        SessionProbeContext context(state);
        bool shown = false;
        EXPECT_THROW(rig.model->show_connection_problem_dialog(
                         [&] {
                             shown = true;
                             EXPECT_EQ(rig.model->error_label.text, connection_text::startup_prompt);
                             return result;
                         },
                         &context),
                     CommandException);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(state.abort_requested);
        EXPECT_TRUE(state.terminating());
    }
    DialogRig rig;
    SessionState state;
    SessionProbeContext context(state);
    EXPECT_EQ(rig.model->show_connection_problem_dialog([] { return ModalResult::hotsync; }, &context),
              ModalResult::hotsync);
    EXPECT_EQ(rig.model->error_label.text, connection_text::no_target);
    EXPECT_FALSE(state.abort_requested);
    rig.settings.show_dialog = false;
    bool shown = false;
    rig.model->show_connection_problem_dialog([&] { shown = true; return ModalResult::connect; }, &context);
    EXPECT_FALSE(shown);
}

TEST(ConnectionDialogModel, RefreshKeepsTheChosenEthernetAddress) {
    DialogRig rig;
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.7");
    rig.settings.selection = InterfaceSelection::ethernet_programmer;
    rig.model->form_show();
    ASSERT_EQ(rig.model->port_lines, std::vector<std::string>{"10.0.0.7  :  User Specified"});
    // The address leaves the registry but stays chosen after a refresh.
    PortRegistry(&rig.registry).delete_ethernet_ip("10.0.0.7");
    rig.model->button5_click();
    EXPECT_EQ(rig.model->port_lines, std::vector<std::string>{"10.0.0.7  :  User Specified"});
    EXPECT_EQ(rig.ports->open_port(), 61);
}

TEST(ConnectionDialogModel, TrimOutsideTheRangeReverts) {
    DialogRig rig;
    std::string told;
    rig.model->inform = [&](std::string_view t) { told = t; };
    rig.model->custom_trim_editbox_exit(5);
    EXPECT_EQ(rig.model->trim_value, 0);
    EXPECT_EQ(told, connection_text::trim_out_of_range);
}

} // namespace
} // namespace varnok
