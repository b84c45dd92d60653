// The connection dialog's behaviour without its window.
#include <gtest/gtest.h>

#include "probe/interface/connection_dialog_model.h"
#include "probe/interface/session_probe_context.h"
#include "test_support.h"

namespace varnok {
namespace {

// Plays the cable for the dialog: it answers identification with whatever report a test has set
// and counts the calls, so a test can prove that an identification took place, or that it did not.
struct FakeProbe final : CableProbe {
    // Empty until a test fills it, and an empty answer is how a cable that does not reply looks to
    // the dialog.
    std::optional<CableReport> report;
    int detects = 0, lows = 0, releases = 0;
    std::optional<CableReport> detect_interface() override {
        ++detects;
        return report;
    }
    // The two counts form a pair: showing the form over an answering cable pulls the line low
    // once, and closing it releases the line once.
    void cable_line_low() override { ++lows; }
    void cable_line_release() override { ++releases; }
};

// Everything one dialog needs, with fakes in place of the hardware. The member order matters: the
// registry takes its path from the directory and the serial fake takes the clock, so both sources
// come first. The port list and the model are declared last, so they are destroyed before the
// objects they point to.
struct DialogRig {
    test::TempDir dir;
    VirtualClock clock;
    SharedSettings registry{dir.path() / "registry.ini"};
    test::FakeParallelProvider parallel;
    test::FakeSerialProvider serial{clock};
    test::FakeUsb usb;
    // Tests change this object after the model has been built and read results back from it after
    // a close, so the model has to work on this very object and not on a copy.
    ConnectionSettings settings;
    FakeProbe probe;
    std::unique_ptr<PortList> ports;
    std::unique_ptr<ConnectionDialogModel> model;

    DialogRig() {
        // One parallel port, number 1 at 0x378, which the dialog lists as "LPT1 : Parallel Port 1
        // (Address $0378)".
        parallel.ports = {{1, 0x378, "p0"}};
        PortListServices s;
        s.port_io = &parallel;
        s.serial = &serial;
        s.usb = &usb;
        s.registry = &registry;
        s.clock = &clock;
        // The services hold plain pointers to the rig's own members, so the port list must not
        // outlive the rig.
        ports = std::make_unique<PortList>(std::move(s));
        model = std::make_unique<ConnectionDialogModel>(*ports, settings, &probe);
        // Creation runs before a test has touched the settings. Tests therefore choose their
        // interface between building the rig and calling form_show, which is where the choice
        // takes effect.
        model->form_create();
    }
};

TEST(ConnectionDialogModel, FirstShowScansAndListsTheSelectedClass) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::parallel;
    rig.model->form_show();
    EXPECT_EQ(rig.model->interface_items.size(), 5u);
    EXPECT_EQ(rig.model->interface_items[1], "USB HCS08/HCS12/CFV1 Orvane - USB Port");
    // The address is printed as four hex digits with leading zeros, so 0x378 becomes $0378.
    EXPECT_EQ(rig.model->port_lines, std::vector<std::string>{"LPT1 : Parallel Port 1 (Address $0378)"});
    // Position and port number are different things: position 0 in the list is port number 1 here,
    // and the first USB cable is port 21.
    EXPECT_EQ(rig.model->port_index, 0);
    EXPECT_EQ(rig.ports->open_port(), 1);
    EXPECT_TRUE(rig.model->cpu_as_label);
    EXPECT_EQ(rig.model->button4_caption, "Add LPT Port");
    // The HCS08 builds' socket adapter notes are one click away.
    EXPECT_TRUE(rig.model->adapter_button_visible);
    EXPECT_FALSE(rig.model->heading_bold);
    EXPECT_FALSE(rig.model->first_show());
    // Nothing open yet and the box asks for the dialog: no identification on the first show.
    EXPECT_EQ(rig.probe.detects, 0);
}

TEST(ConnectionDialogModel, AClassWithoutPortsHidesTheBoxAndSaysWhy) {
    // The selection is a position in this form's interface list: 1 is the USB cable, 3 the
    // Ethernet programmer and 4 the USB programmer. Other builds order their lists differently, so
    // these numbers hold for the standard form alone.
    struct Row {
        int selection;
        const char* text;
    };
    for (const Row& r : {Row{1, "Undetected. Disconnect/Connect USB cable. Click Refresh List."},
                         Row{4, "Undetected. Disconnect/Connect USB cable. Click Refresh List."},
                         Row{3, "Undetected. Check Power/Connections. Click Refresh List."}}) {
        DialogRig rig;
        // Starting on the parallel item makes each row a real change of class; choosing the item
        // already selected would not scan again.
        rig.settings.selection = InterfaceSelection::parallel;
        rig.model->form_show();
        rig.model->debug_interface_type_change(r.selection);
        EXPECT_FALSE(rig.model->port_box_visible) << r.selection;
        EXPECT_TRUE(rig.model->help_faq_visible);
        EXPECT_EQ(rig.model->port_value_interface_label.text, r.text);
    }
}

// COM1 to COM4 are offered whether or not the machine has their devices; the one chosen says
// when its device is missing, and the status says so again when it will not open.
TEST(ConnectionDialogModel, SerialPortsAreOfferedAndAMissingDeviceIsNamedWhenChosen) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::parallel;
    rig.model->form_show();
    rig.model->debug_interface_type_change(2);
    ASSERT_TRUE(rig.model->port_box_visible);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments. A list with one element, as in the other tests, has no such comma and needs none.
    EXPECT_EQ(rig.model->port_lines, (std::vector<std::string>{"COM1 : Serial Port 1", "COM2 : Serial Port 2",
                                                                "COM3 : Serial Port 3", "COM4 : Serial Port 4"}));
    EXPECT_EQ(rig.model->port_value_interface_label.text,
              "COM1 : no device /dev/ttyS0 on this machine. Name COM1's device in [Serial Ports] of registry.ini.");
    // Position 2 is COM3, whose device is /dev/ttyS2: COM numbers start at one while list
    // positions and device numbers start at zero.
    rig.model->pc_port_change(2);
    EXPECT_EQ(rig.model->port_value_interface_label.text,
              "COM3 : no device /dev/ttyS2 on this machine. Name COM3's device in [Serial Ports] of registry.ini.");
}

TEST(ConnectionDialogModel, SameInterfaceTypeDoesNotRescan) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;
    rig.model->form_show();
    // The first show scans by itself, so the count is taken after it and later values are compared
    // with this one instead of with zero.
    const int refreshes = rig.usb.refreshes;
    // Item 1 is the USB cable, which is already selected, so the USB fake must see no further
    // refresh. Item 3 below is a real change and must cause one.
    rig.model->debug_interface_type_change(1);
    EXPECT_EQ(rig.usb.refreshes, refreshes);
    rig.model->debug_interface_type_change(3);
    EXPECT_GT(rig.usb.refreshes, refreshes);
    EXPECT_EQ(rig.model->button4_caption, "Specify IP");
}

TEST(ConnectionDialogModel, CableAnswerFillsTheLabels) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::parallel;
    // Both this and the open port below are set up so that the very first show identifies the
    // cable. With the dialog asked for at start, the first show leaves the probe alone.
    rig.settings.show_dialog = false;
    ASSERT_TRUE(rig.ports->open_port_number(1));
    // The first two numbers are the firmware version, whose second part is padded to two digits: 4
    // and 4 give "4.04". The raw reading 166 is shown as 3.25 volts, and the first flag is the
    // level of the reset line, shown as "High".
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
    // The line is pulled low while the form is up, and the close must give it back; a close
    // without the release would leave the count below at 0.
    EXPECT_EQ(rig.probe.lows, 1);
    rig.model->form_close(ModalResult::connect);
    EXPECT_EQ(rig.probe.releases, 1);

    // A second report over the same form shows that each show recomputes the labels: a reading of
    // 20 turns the voltage maroon, the reset line now reads "Low" and the note disappears.
    rig.probe.report = CableReport{5, 1, 20, false, false};
    rig.model->form_show();
    EXPECT_EQ(rig.model->mcu_voltage_value.color, TextColor::maroon);
    EXPECT_EQ(rig.model->mcu_reset_line_value.text, "Low");
    EXPECT_FALSE(rig.model->note_label.visible);

    // With no answer at all, what the previous report left behind has to go too, so the version
    // text must be empty again and not keep the last cable's number.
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
    // For USB cables entry n stands for 1000000 / (n + 1) Hz rounded to the nearest: entry 2 gives
    // 333333, and entry 5 gives 166666.67, shown as 166667.
    EXPECT_EQ(rig.model->speed_lines[0], " 0  -  BDM CLOCK FREQ  =  1000000 Hz");
    EXPECT_EQ(rig.model->speed_lines[2], " 2  -  BDM CLOCK FREQ  =  333333 Hz");
    EXPECT_EQ(rig.model->speed_lines[5], " 5  -  BDM CLOCK FREQ  =  166667 Hz");
    EXPECT_EQ(rig.model->speed_label.text, "BDM Debug Shift Freq : BDM_SPEED = ");
    EXPECT_EQ(rig.model->speed_index, 0);  // USB cables keep no speed index
    // The programmer's list follows another rule that fits 50000000 / (2n + 5) with the fraction
    // cut off: entry 0 gives 10000000, and entry 31 gives 50000000 / 67 = 746268.
    rig.model->debug_interface_type_change(4);
    EXPECT_EQ(rig.model->speed_lines[0], " 0  -  BDM CLOCK FREQ  =  10000000 Hz");
    EXPECT_EQ(rig.model->speed_lines[31], " 31  -  BDM CLOCK FREQ  =  746268 Hz");
    // Unlike the USB cable, this interface does keep a speed index, and with untouched settings it
    // is 2.
    EXPECT_EQ(rig.model->speed_index, 2);
}

TEST(ConnectionDialogModel, EmbeddedCablesShowTheBoardNote) {
    DialogRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;
    // Both cables are of the same class, and the first one's name marks a demo board. The labels
    // must follow the chosen port, so switching to the second cable swaps the two groups without a
    // change of interface.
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
    // Position 1 is the second cable, which ends up as port number 22 and as cable 2 in the USB
    // fake.
    rig.model->pc_port_change(1);
    // The power controls follow the relay box in both directions. It is ticked again before the
    // close so that use_relays is stored as 1.
    rig.model->relay_checkbox_click(false);
    EXPECT_FALSE(rig.model->power_controls_enabled);
    rig.model->relay_checkbox_click(true);
    EXPECT_TRUE(rig.model->power_controls_enabled);
    // What is stored is not the list position: choice 2 is kept as current_voltage 0.
    rig.model->voltage_index = 2;
    rig.model->reset_delay_checked = true;
    rig.model->reset_delay_text = "250";
    // Far above the limit on purpose: the close stores 4096, the largest count, and not the number
    // typed.
    rig.model->io_delay_field = 9999;
    // The button sets the result and the connect mode. There is no window here to close the form
    // in response, so the test calls form_close itself, and that is where the port is opened and
    // the options are stored.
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
    // Clearing the fake's record after the port is closed makes the later 0 meaningful: it would
    // still read 2 from the first connect otherwise.
    rig.usb.opened_cable = 0;
    rig.model->form_show();
    rig.model->pc_port_change(0);
    rig.model->form_close(ModalResult::abort);
    EXPECT_EQ(rig.usb.opened_cable, 0);
}

// The callback stands in for the modal window, and its return value is the button the user
// pressed. Abort and the close box both have to end in a CommandException, with the abort recorded
// in the host state so that the session is seen as terminating.
TEST(ConnectionDialogModel, ProblemDialogAbortOrCloseEndsTheSession) {
    for (ModalResult result : {ModalResult::abort, ModalResult::closed}) {
        DialogRig rig;
        ProbeHost state;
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
        // The check inside the callback proves nothing if the callback never runs, so the flag is
        // tested separately once the exception has been caught.
        EXPECT_TRUE(shown);
        EXPECT_TRUE(state.abort_requested);
        EXPECT_TRUE(state.terminating());
    }
    DialogRig rig;
    ProbeHost state;
    SessionProbeContext context(state);
    // Any result other than the two above is handed back to the caller without an exception;
    // hotsync is the one tried here. The start-up prompt seen inside the callback has given way to
    // the no-target text by the time the call returns.
    EXPECT_EQ(rig.model->show_connection_problem_dialog([] { return ModalResult::hotsync; }, &context),
              ModalResult::hotsync);
    EXPECT_EQ(rig.model->error_label.text, connection_text::no_target);
    EXPECT_FALSE(state.abort_requested);
    // When the user has switched the dialog off, the callback is not run at all, so no window
    // would appear.
    rig.settings.show_dialog = false;
    bool shown = false;
    rig.model->show_connection_problem_dialog([&] { shown = true; return ModalResult::connect; }, &context);
    EXPECT_FALSE(shown);
}

// The first show of a dialog the user asked to see at every start says why it is there.
TEST(ConnectionDialogModel, FirstShowOnStartupSaysWhyItIsShown) {
    for (const bool on_startup : {true, false}) {
        DialogRig rig;
        rig.settings.show_dialog = on_startup;
        rig.model->form_show();
        if (on_startup) EXPECT_EQ(rig.model->error_label.text, connection_text::startup_prompt);
        else EXPECT_NE(rig.model->error_label.text, connection_text::startup_prompt);
    }
}

TEST(ConnectionDialogModel, RefreshKeepsTheChosenEthernetAddress) {
    DialogRig rig;
    // The address must be in the registry before the first show, since that show builds the list
    // from it.
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.7");
    rig.settings.selection = InterfaceSelection::ethernet_programmer;
    rig.model->form_show();
    ASSERT_EQ(rig.model->port_lines, std::vector<std::string>{"10.0.0.7  :  User Specified"});
    // The address leaves the registry but stays chosen after a refresh.
    PortRegistry(&rig.registry).delete_ethernet_ip("10.0.0.7");
    // The refresh rebuilds the list after the address has been deleted. The entry can come back
    // only because the model carries the chosen address over, and the port stays open as number
    // 61.
    rig.model->button5_click();
    EXPECT_EQ(rig.model->port_lines, std::vector<std::string>{"10.0.0.7  :  User Specified"});
    EXPECT_EQ(rig.ports->open_port(), 61);
}

TEST(ConnectionDialogModel, TrimOutsideTheRangeReverts) {
    DialogRig rig;
    std::string told;
    // The text arrives as a view, so the test copies it into a string that is still valid after
    // the call.
    rig.model->inform = [&](std::string_view t) { told = t; };
    // On this form the value starts at 0, and that is what it returns to when 5 is refused.
    rig.model->custom_trim_editbox_exit(5);
    EXPECT_EQ(rig.model->trim_value, 0);
    EXPECT_EQ(told, connection_text::trim_out_of_range);
}

// ---- the ColdFire builds' forms ----

struct FlavourRig : DialogRig {
    // The base constructor has already built a model over the default settings. That model is
    // dropped first, so none is alive while the settings are replaced, and a new one is then
    // created over the same settings object. One cable is plugged in so that the USB item has
    // exactly one port to list.
    explicit FlavourRig(ConnectionFlavour flavour) {
        model.reset();
        settings = settings_for(flavour);
        usb.cables = {{"Cable A", "S1"}};
        model = std::make_unique<ConnectionDialogModel>(*ports, settings, &probe);
        model->form_create();
    }
};

TEST(ColdFireConnectionDialog, EachBuildShowsItsOwnForm) {
    // usb_item is where the USB cable sits in that build's list: first in the V1 forms, second in
    // the others, which begin with the parallel cable. The frequency group's visibility and its
    // enabled state are separate: the V1 debugger hides the group yet leaves it enabled, while the
    // V2/V3/V4 debugger shows it disabled.
    struct Row {
        ConnectionFlavour flavour;
        std::size_t items;
        const char* item0;
        int usb_item;
        bool power, trim_and_unsecure, hotsync, frequency, frequency_enabled, identifies;
        std::string_view io_delay_caption;
    };
    const Row rows[] = {
        {ConnectionFlavour::cfv1_debugger, 4, "USB HCS08/HCS12/CFV1 Orvane - USB Port", 0, true, true, true, false, true,
         true, connection_text::io_delay_divider},
        {ConnectionFlavour::cfv1_programmer, 4, "USB HCS08/HCS12/CFV1 Orvane - USB Port", 0, true, true, false, true,
         true, true, connection_text::io_delay_divider},
        {ConnectionFlavour::cfv234_debugger, 5, "KORDELCFLV/KORDELCF, Connected via Parallel Port or BDM Brintle", 1,
         false, false, true, true, false, false, connection_text::io_delay_wait_states},
        {ConnectionFlavour::cfz_programmer, 5, "KORDELCFLV/KORDELCF, Connected via Parallel Port or BDM Brintle", 1,
         false, false, false, true, true, false, connection_text::io_delay_wait_states},
    };
    for (const Row& r : rows) {
        // Adds the flavour's number to each failure message, since the expectations below are the
        // same lines for all rows.
        SCOPED_TRACE(static_cast<int>(r.flavour));
        FlavourRig rig(r.flavour);
        rig.settings.show_dialog = false;
        rig.probe.report = CableReport{4, 8, 166, true, false};
        // With a port already open, a cable that answers and the dialog not forced, nothing in the
        // setup holds identification back. Whether the probe is asked then depends on the build
        // alone. Port 21 is the first USB cable.
        ASSERT_TRUE(rig.ports->open_port_number(21));
        rig.model->form_show();
        const ConnectionDialogModel& m = *rig.model;
        ASSERT_EQ(m.interface_items.size(), r.items);
        EXPECT_EQ(m.interface_items[0], r.item0);
        EXPECT_EQ(m.interface_index, r.usb_item);
        EXPECT_EQ(m.cpu_items, std::vector<std::string>{"ColdFire Processor - Autodetect"});
        EXPECT_TRUE(m.cpu_as_label);
        EXPECT_TRUE(m.speed_group_visible);
        EXPECT_EQ(m.speed_lines.size(), 32u);
        EXPECT_EQ(m.speed_index, 2);
        EXPECT_EQ(m.io_delay_caption, r.io_delay_caption);
        EXPECT_EQ(m.power_group_visible, r.power);
        EXPECT_EQ(m.trim_group_visible, r.trim_and_unsecure);
        EXPECT_EQ(m.unsecure_visible, r.trim_and_unsecure);
        EXPECT_EQ(m.hotsync_visible, r.hotsync);
        EXPECT_EQ(m.frequency_group_visible, r.frequency);
        EXPECT_EQ(m.frequency_enabled, r.frequency_enabled);
        EXPECT_EQ(rig.probe.detects > 0, r.identifies);
        EXPECT_EQ(m.cable_labels_visible, r.identifies);
        // No ColdFire build has socket adapter notes to show.
        EXPECT_FALSE(m.adapter_button_visible);
        // A form that identifies nothing says in its (bold) heading why it is up.
        EXPECT_EQ(m.heading_bold, !r.identifies);
        if (!r.identifies) {
            EXPECT_EQ(m.error_label.text, connection_text::no_target);
        }
        // The V1 parts' own note (a USB cable, a powered target).
        if (r.identifies) EXPECT_EQ(m.note_label.text, connection_text::cfv1_note_other);
        // Only the USB cables are listed for the USB item.
        EXPECT_EQ(m.port_lines.size(), 1u);
    }
}

// The V2/V3/V4 forms identify nothing: shown again after the start-up prompt (the link was
// lost), the heading says the target cannot be reached instead of asking for parameters.
TEST(ColdFireConnectionDialog, TheV234HeadingAfterTheStartUpPromptSaysWhyTheDialogIsBack) {
    for (const ConnectionFlavour flavour : {ConnectionFlavour::cfv234_debugger, ConnectionFlavour::cfz_programmer}) {
        SCOPED_TRACE(static_cast<int>(flavour));
        FlavourRig rig(flavour);
        // This stays true for both shows, so the changed heading comes from the second show no
        // longer being the first and not from the setting.
        rig.settings.show_dialog = true;
        rig.model->form_show();
        EXPECT_EQ(rig.model->error_label.text, connection_text::startup_prompt);
        rig.model->form_close(ModalResult::connect);
        rig.model->form_show();
        EXPECT_EQ(rig.model->error_label.text, connection_text::no_target);
    }
}

TEST(ColdFireConnectionDialog, TheV1SpeedListFollowsTheInterfaceAndItsChoicesAreKept) {
    FlavourRig rig(ConnectionFlavour::cfv1_debugger);
    // The index is read from pci_delay for the USB cable as well, although the name speaks of PCI.
    // Entry 31 is the last of the list and stands for 1000000 / 32 = 31250 Hz.
    rig.settings.pci_delay = 31;
    rig.model->form_show();
    ConnectionDialogModel& m = *rig.model;
    EXPECT_EQ(m.speed_lines[0], " 0  -  BDM CLOCK FREQ  =  1000000 Hz");
    EXPECT_EQ(m.speed_lines[31], " 31  -  BDM CLOCK FREQ  =  31250 Hz");
    EXPECT_EQ(m.speed_index, 31);  // the USB cable keeps a speed index too
    EXPECT_EQ(m.speed_label.text, "BDM Debug Shift Freq : BDM_SPEED = ");
    EXPECT_FALSE(m.io_delay_enabled);
    // In this four-item form position 3 is the USB programmer, while in the standard five-item
    // form the same position is the Ethernet programmer.
    m.debug_interface_type_change(3);  // "Vortra PRO - USB Port"
    EXPECT_EQ(rig.settings.selection, InterfaceSelection::usb_programmer);
    EXPECT_EQ(m.speed_lines[0], " 0  -  BDM CLOCK FREQ  =  10000000 Hz");
    EXPECT_EQ(m.speed_lines[31], " 31  -  BDM CLOCK FREQ  =  746268 Hz");
    m.debug_interface_type_change(0);
    EXPECT_EQ(rig.settings.selection, InterfaceSelection::usb_cable);

    // These choices are made on the model and checked in the settings after the connect. The trim
    // value lies inside the range and has a fraction, which shows that it is kept as a double and
    // not rounded.
    m.speed_index = 7;
    m.unsecure_checked = false;
    m.custom_trim_checkbox_click(true);
    m.custom_trim_editbox_exit(35000.5);
    m.form_close(ModalResult::connect);
    EXPECT_EQ(get_pci_delay(rig.settings), 7);
    EXPECT_FALSE(rig.settings.erase_allowed);
    EXPECT_TRUE(rig.settings.trim_override);
    EXPECT_DOUBLE_EQ(rig.settings.trim_reference_hz, 35000.5);
    // Shown again as kept.
    m.form_show();
    EXPECT_FALSE(m.unsecure_checked);
    EXPECT_TRUE(m.trim_edit_enabled);
    EXPECT_DOUBLE_EQ(m.trim_value, 35000.5);
    EXPECT_EQ(m.speed_index, 7);
}

TEST(ColdFireConnectionDialog, TheV1TrimReferenceStaysInItsRange) {
    struct Row {
        double typed, kept;
        bool told;
    };
    // Both ends of the range are accepted: 31250 and 39060 pass silently. 31249.99 is just below,
    // so it is refused with a message, as are 40000 and -1.
    for (const Row& r : {Row{40000.0, 31250.0, true}, Row{31250.0, 31250.0, false}, Row{39060.0, 39060.0, false},
                         Row{31249.99, 31250.0, true}, Row{-1.0, 31250.0, true}}) {
        SCOPED_TRACE(r.typed);
        FlavourRig rig(ConnectionFlavour::cfv1_debugger);
        std::string told;
        rig.model->inform = [&](std::string_view t) { told = t; };
        // A valid value different from the default tells two outcomes apart: a refused entry
        // becomes the default 31250, not the 33000 that stood there before.
        rig.model->trim_value = 33000.0;
        rig.model->custom_trim_editbox_exit(r.typed);
        EXPECT_DOUBLE_EQ(rig.model->trim_value, r.kept);
        EXPECT_EQ(told, r.told ? connection_text::trim_out_of_range : "");
    }
    FlavourRig rig(ConnectionFlavour::cfv1_debugger);
    EXPECT_EQ(rig.model->trim_range_text, "Range : 31250.00 - 39060.00 Hz");
    EXPECT_EQ(rig.model->trim_default_text, "Default : 31250.00 Hz");
}

// ---- the V2/V3/V4 programmers' form ----

struct CfzRig : DialogRig {
    // The text passed to the settings becomes the front of the window caption, giving "Tolvan -
    // Connection Manager".
    CfzRig() {
        // The rig made its model over standard settings: make the programmers' form instead.
        model.reset();
        settings = cfz_programmer_settings("Tolvan - ");
        model = std::make_unique<ConnectionDialogModel>(*ports, settings, &probe);
        model->form_create();
    }
};

TEST(CfzConnectionDialog, TheProgrammersFormDiffersWhereTheProgrammerNeedsIt) {
    CfzRig rig;
    rig.settings.selection = InterfaceSelection::usb_cable;  // no cable: an empty list
    rig.settings.show_dialog = false;
    rig.model->form_show();
    const ConnectionDialogModel& m = *rig.model;
    EXPECT_EQ(m.caption, "Tolvan - Connection Manager");
    EXPECT_EQ(m.connect_caption, "&Connect");
    EXPECT_EQ(m.reset_group_caption, "Reset Delay");
    EXPECT_FALSE(m.hotsync_visible);
    EXPECT_FALSE(m.show_dialog_visible);
    EXPECT_FALSE(m.power_group_visible);
    EXPECT_TRUE(m.frequency_group_visible);
    EXPECT_TRUE(m.speed_group_visible);
    EXPECT_TRUE(m.speed_note.visible);
    EXPECT_FALSE(m.speed_note.enabled);  // only for the PCI card and the programmers
    EXPECT_EQ(m.cpu_items, std::vector<std::string>{"ColdFire Processor - Autodetect"});
    // No FAQ link beside the empty-list text, no cable answer, and no identification.
    EXPECT_FALSE(m.port_box_visible);
    EXPECT_FALSE(m.help_faq_visible);
    EXPECT_FALSE(m.cable_labels_visible);
    // The dialog is not forced here either, so the zero comes from this form itself, which does
    // not identify.
    EXPECT_EQ(rig.probe.detects, 0);
    // The hidden show box keeps its stored state through a close.
    rig.model->form_close(ModalResult::connect);
    // The box is hidden on this form, so the user cannot have changed it; a close that wrote a
    // default over the setting would bring the dialog back at every start.
    EXPECT_FALSE(rig.settings.show_dialog);

    // The HCS08 form is untouched.
    DialogRig hcs08;
    // A standard rig beside the programmers' one proves that the captions and groups differ by
    // settings and are not changed for all forms.
    hcs08.model->form_show();
    EXPECT_EQ(hcs08.model->caption, "VARNOK Connection Manager");
    EXPECT_EQ(hcs08.model->connect_caption, "&Connect (Reset)");
    EXPECT_FALSE(hcs08.model->frequency_group_visible);
    EXPECT_TRUE(hcs08.model->show_dialog_visible);
}

TEST(CfzConnectionDialog, TheSpeedIndexCountsForEveryInterfaceWithTheProgrammersFloors) {
    struct Row {
        InterfaceSelection selection;
        std::uint16_t stored;
        const char* line;       // the selected line of the list
        bool note_enabled;
        std::uint16_t handed;   // what that interface gets
    };
    // The stored index and the one handed to the interface differ when a floor applies. A USB
    // cable gets at least 1, so 0 becomes 1 and 3 stays. A programmer gets at least 15, so 3
    // becomes 15 while 20 passes unchanged.
    const Row rows[] = {
        {InterfaceSelection::usb_cable, 3, " 3  -  BDM CLOCK FREQ  =  250000 Hz", false, 3},
        {InterfaceSelection::usb_cable, 0, " 0  -  BDM CLOCK FREQ  =  1000000 Hz", false, 1},
        {InterfaceSelection::usb_programmer, 3, " 3  -  BDM CLOCK FREQ  =  4545454 Hz", true, 15},
        {InterfaceSelection::usb_programmer, 20, " 20  -  BDM CLOCK FREQ  =  1111111 Hz", true, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        CfzRig rig;
        rig.settings.selection = r.selection;
        rig.usb.cables = {{"ColdFire Orvane", "S1"}};
        rig.settings.pci_delay = r.stored;
        rig.model->form_show();
        // The index is converted to an unsigned subscript below, where a negative one would turn
        // into a huge number, so the test stops here instead.
        ASSERT_GE(rig.model->speed_index, 0);
        // The list shows the stored entry, not the raised one.
        EXPECT_EQ(rig.model->speed_index, r.stored);
        EXPECT_EQ(rig.model->speed_lines[static_cast<std::size_t>(rig.model->speed_index)], r.line);
        EXPECT_EQ(rig.model->speed_note.enabled, r.note_enabled);
        const InterfaceKind kind = port_transport_for_selection(r.selection);
        // The second argument switches the programmers' floors on. They are applied on the way to
        // the interface, so the settings keep what the user chose.
        EXPECT_EQ(interface_speeds_for_index(get_pci_delay(rig.settings), true).for_kind(kind), r.handed);
        // A chosen entry is stored whatever the interface (the HCS08 form keeps none for USB cables);
        // the PCI card's entry of the port list gets at least 10.
        rig.model->speed_index = 7;
        rig.model->form_close(ModalResult::connect);
        EXPECT_EQ(rig.settings.pci_delay, 7);
        // Entry 7 was stored, yet the PCI card's word carries 10, its floor, placed from bit 22
        // upwards.
        EXPECT_EQ(rig.ports->pci_card_speed_word(), 10u << 22);
    }
    // The PCI card: 33000000 / 25 for entry 10, and entry 3 is raised to 10.
    EXPECT_EQ(bdm_speed_line(10, 33000000u / 25), " 10  -  BDM CLOCK FREQ  =  1320000 Hz");
    const InterfaceSpeeds floors = interface_speeds_for_index(3, true);
    EXPECT_EQ(floors.pci, 10);
    EXPECT_EQ(floors.programmer, 15);
    EXPECT_EQ(floors.usb, 3);
    // Without the floors the same entry 3 goes through unchanged for the PCI card and the
    // programmer.
    const InterfaceSpeeds raw = interface_speeds_for_index(3, false);
    EXPECT_EQ(raw.pci, 3);
    EXPECT_EQ(raw.programmer, 3);
}

TEST(CfzConnectionDialog, FrequencyEntryAcceptsOnlyAUsableNumberOfHertz) {
    struct Row {
        const char* text;
        std::optional<std::uint32_t> hz;
    };
    // Accepted are whole decimal numbers from 1 to 2147483647, with blanks around them allowed.
    // 2147483648 is one too many. 9999999999 needs more than 32 bits and would wrap to 1410065407,
    // which looks valid, so the size must be checked before the value is narrowed. Signs, letters
    // and hex prefixes are refused.
    for (const Row& r : {Row{"25000000", 25000000u}, Row{" 8000000 ", 8000000u}, Row{"2147483647", 2147483647u},
                         Row{"1", 1u}, Row{"", std::nullopt}, Row{"0", std::nullopt}, Row{"2147483648", std::nullopt},
                         Row{"9999999999", std::nullopt}, Row{"12345678901", std::nullopt}, Row{"12a", std::nullopt},
                         Row{"-5", std::nullopt}, Row{"0x100", std::nullopt}}) {
        // The quotes in the failure message make blanks and the empty text visible.
        EXPECT_EQ(parse_bus_frequency(r.text), r.hz) << '"' << r.text << '"';
    }
}

TEST(CfzConnectionDialog, FrequencyGivenShowsInTheFieldAndAutoDetectClearsIt) {
    CfzRig rig;
    std::vector<std::string> told;
    rig.model->inform = [&](std::string_view t) { told.emplace_back(t); };
    rig.settings.bus_frequency = 66000000;
    rig.settings.frequency_given = true;  // FREQ on the command line
    rig.model->form_show();
    EXPECT_EQ(rig.model->frequency_index, 1);
    EXPECT_EQ(rig.model->frequency_text, "66000000");

    // Choice 0 is automatic detection and choice 1 a given frequency. Closing with 0 clears
    // frequency_given, so the next show comes up on automatic again.
    rig.model->frequency_index = 0;
    rig.model->form_close(ModalResult::connect);
    EXPECT_FALSE(rig.settings.frequency_given);

    rig.model->form_show();
    EXPECT_EQ(rig.model->frequency_index, 0);
    rig.model->frequency_index = 1;
    rig.model->frequency_text = "48000000";
    // close_problem is asked before the form closes, and an empty answer means that it may close.
    // It stores nothing; the new frequency reaches the settings with form_close.
    EXPECT_EQ(rig.model->close_problem(ModalResult::connect), "");
    rig.model->form_close(ModalResult::connect);
    EXPECT_TRUE(rig.settings.frequency_given);
    EXPECT_EQ(rig.settings.bus_frequency, 48000000u);

    // A bad field keeps the dialog open on Connect, is no reason to keep it on Abort, and
    // closing past the check keeps the previous frequency and says so.
    rig.model->form_show();
    // The form came up on choice 1 because a frequency had been given, so the field counts and its
    // 0 is judged.
    rig.model->frequency_text = "0";
    EXPECT_EQ(rig.model->close_problem(ModalResult::connect), connection_text::frequency_invalid);
    EXPECT_EQ(rig.model->close_problem(ModalResult::abort), "");
    rig.model->form_close(ModalResult::closed);
    EXPECT_TRUE(rig.settings.frequency_given);
    EXPECT_EQ(rig.settings.bus_frequency, 48000000u);
    // One message in the whole test: the good closes and both close_problem calls told nothing,
    // and only the close past the check did. The size is asserted first because the next line
    // reads element 0.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], connection_text::frequency_invalid);
}

} // namespace
} // namespace varnok
