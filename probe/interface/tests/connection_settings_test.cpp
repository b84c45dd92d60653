// Connection settings in the desktop file, and the command-line switches over them.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ini_file.h"
#include "probe/interface/connection_settings.h"
#include "probe/interface/port_list.h"
#include "test_support.h"

namespace varnok {
namespace {

// Writes small desktop files, loads them into ConnectionSettings, saves settings back and checks
// the resulting file. A Desk owns a temporary folder, a file path in it and a store on that path;
// its members are initialised in declaration order, so the folder must come before the path and
// the path before the store. Several save tests use a second Desk, so that the keys found there
// come from the save alone. Where a port number has to be matched to an address, a PortList is
// built on fake providers and passed along.
struct Desk {
    test::TempDir dir;
    std::filesystem::path file = dir.path() / "BREVIKHCS08.dsk";
    IniSettingsStore store{file};
    // Replaces the whole file, not just one section. The temporary stream closes at the end of the
    // statement, so the text is on disk before the next load.
    void write(const std::string& text) { std::ofstream(file) << text; }
};

TEST(ConnectionSettings, DefaultsWhenTheDesktopHasNoStartupSection) {
    Desk d;
    d.write("[OTHER]\nX=1\n");
    ConnectionSettings s;
    // With nullptr there is no port list to match a stored Ethernet address against, so the port
    // number stays as read or defaulted.
    load_connection_settings(d.store, s, nullptr);
    EXPECT_EQ(s.port, 1);
    EXPECT_EQ(s.selection, InterfaceSelection::usb_cable);
    EXPECT_EQ(s.pci_delay, 2);
    EXPECT_TRUE(s.show_dialog);
    EXPECT_EQ(s.current_voltage, 255);
}

TEST(ConnectionSettings, ValuesAreClampedAndChecked) {
    struct Row {
        const char* text;
        std::function<void(const ConnectionSettings&)> check;
    };
    // Two kinds of bad value are told apart: a delay of 5000 is cut to the limit 4096, while an
    // unknown CPU type 7 or selection 9 falls back to a default. NOCONNECTIONGDLG=1 beats
    // SHOWDIALOG=1.
    const Row rows[] = {
        {"[STARTUP]\nIO_DELAY_CNT=5000\n", [](auto& s) { EXPECT_EQ(s.io_delay_cnt, 4096); }},
        {"[STARTUP]\nCPUTARGETTYPE=7\n", [](auto& s) { EXPECT_EQ(s.cpu_target_type, 0); }},
        {"[STARTUP]\ninterface_selection=9\n", [](auto& s) { EXPECT_EQ(s.selection, InterfaceSelection::usb_cable); }},
        {"[STARTUP]\nINTERFACE_SELECTION=3\n",
         [](auto& s) { EXPECT_EQ(s.selection, InterfaceSelection::ethernet_programmer); }},
        {"[STARTUP]\nSHOWDIALOG=1\n[VNKDEBUG]\nNOCONNECTIONGDLG=1\n", [](auto& s) { EXPECT_FALSE(s.show_dialog); }},
        {"[STARTUP]\nSHOWDIALOG=0\n", [](auto& s) { EXPECT_FALSE(s.show_dialog); }},
    };
    for (const Row& r : rows) {
        // A new Desk and new settings for each row, so a value loaded by one row cannot satisfy
        // the check of the next.
        Desk d;
        d.write(r.text);
        ConnectionSettings s;
        load_connection_settings(d.store, s, nullptr);
        r.check(s);
    }
}

TEST(ConnectionSettings, SaveAndLoadRoundTripInUpperCase) {
    Desk d;
    ConnectionSettings s;
    s.io_delay_cnt = 12;
    s.pci_delay = 5;
    s.reset_delay = 300;
    s.port = 41;
    s.selection = InterfaceSelection::serial_programmer;
    s.show_dialog = false;
    s.use_relays = 0;
    s.current_voltage = 128;
    s.power_down_delay = 400;
    // Port 0 means that nothing is open, so the port in s, 41, is what gets stored.
    save_connection_settings(d.store, s, 0, "");
    // Loaded directly as well as through the store, to see how the section and keys are spelled
    // and ordered in the file; a lookup that ignores case would not show that.
    const IniFile ini = IniFile::load(d.file);
    EXPECT_TRUE(ini.has_section("STARTUP"));
    EXPECT_EQ(ini.keys("STARTUP").front(), "CPUTARGETTYPE");
    ConnectionSettings back;
    load_connection_settings(d.store, back, nullptr);
    EXPECT_EQ(back.io_delay_cnt, 12);
    EXPECT_EQ(back.pci_delay, 5);
    EXPECT_EQ(back.reset_delay, 300);
    EXPECT_EQ(back.port, 41);
    EXPECT_EQ(back.selection, InterfaceSelection::serial_programmer);
    EXPECT_FALSE(back.show_dialog);
    EXPECT_EQ(back.use_relays, 0);
    EXPECT_EQ(back.current_voltage, 128);
    EXPECT_EQ(back.power_down_delay, 400);

    // The open port and IP win over the stored choice when something is open.
    save_connection_settings(d.store, s, 63, "10.1.1.1");
    load_connection_settings(d.store, back, nullptr);
    EXPECT_EQ(back.port, 63);
    EXPECT_EQ(back.ip, "10.1.1.1");
}

// A held store reads the file once and writes it once, at the release: what was written in
// between is read back from the held copy, others' changes to the file meanwhile are not lost
// before the hold, and a hold without writes leaves the file as it was.
TEST(ConnectionSettings, AHeldStoreWritesTheFileOnceAtTheRelease) {
    Desk d;
    d.write("[OTHER]\nX=1\n");
    ConnectionSettings s;
    s.io_delay_cnt = 12;
    // From here the save goes to the held copy only. The file on disk still has just OTHER, while
    // a read through the store already gives the new delay of 12.
    d.store.hold();
    save_connection_settings(d.store, s, 0, "");
    EXPECT_FALSE(IniFile::load(d.file).has_section("STARTUP")) << "nothing reaches the file before the release";
    EXPECT_EQ(d.store.read_int("STARTUP", "IO_DELAY_CNT", 0), 12);
    d.store.release();
    const IniFile written = IniFile::load(d.file);
    EXPECT_EQ(written.read_int("STARTUP", "IO_DELAY_CNT", 0), 12);
    // The release writes the complete held copy, so sections that the settings know nothing about
    // must survive it.
    EXPECT_EQ(written.read_int("OTHER", "X", 0), 1);

    // This rewrite also drops the STARTUP section stored above. If the second hold kept the
    // earlier copy and wrote it back, X would return to 1 and STARTUP would reappear.
    d.write("[OTHER]\nX=2\n");
    d.store.hold();
    ConnectionSettings back;
    load_connection_settings(d.store, back, nullptr);
    d.store.release();
    const IniFile untouched = IniFile::load(d.file);
    EXPECT_EQ(untouched.read_int("OTHER", "X", 0), 2);
    EXPECT_FALSE(untouched.has_section("STARTUP")) << "a hold without writes does not write";
}

TEST(ConnectionSettings, StoredEthernetPortFollowsItsAddress) {
    test::TempDir dir;
    SharedSettings reg(dir.path() / "registry.ini");
    // Both addresses are in the registry before the port list is built, so the list has two
    // Ethernet entries to look through.
    reg.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.1");
    reg.write_string(kEthernetIpKey, virtual_ip_name(2), "10.0.0.2");
    test::FakeUsb usb;
    VirtualClock clock;
    test::FakeSerialProvider serial(clock);
    test::FakeParallelProvider parallel;
    // The services hold plain pointers to the locals above, which are declared before the port
    // list and therefore outlive it.
    PortListServices services;
    services.registry = &reg;
    services.usb = &usb;
    services.serial = &serial;
    services.port_io = &parallel;
    services.clock = &clock;
    PortList ports(services);
    Desk d;
    d.write("[STARTUP]\nPORT=63\n[PORT]\nIP=10.0.0.1\n");
    ConnectionSettings s;
    load_connection_settings(d.store, s, &ports);
    EXPECT_EQ(s.port, 61);
    // No entry has this address, so there is nothing to correct the number with and 63 is kept.
    d.write("[STARTUP]\nPORT=63\n[PORT]\nIP=10.9.9.9\n");
    load_connection_settings(d.store, s, &ports);
    EXPECT_EQ(s.port, 63);
    EXPECT_EQ(ports.ethernet_count(), 2);  // looked up, not added
}

TEST(ConnectionSettings, SelectionColumnsAndSpeedIndex) {
    EXPECT_EQ(scan_mask_for_selection(InterfaceSelection::ethernet_programmer), scan_mask::ethernet_programmer);
    // Without a dialog: the parallel ports, the card and the USB cables.
    EXPECT_EQ(scan_mask_for_selection(InterfaceSelection::usb_programmer, false),
              scan_mask::parallel | scan_mask::pci_card | scan_mask::usb_cable);
    EXPECT_EQ(port_transport_for_selection(InterfaceSelection::serial_programmer), InterfaceKind::programmer);
    EXPECT_EQ(port_transport_for_selection(InterfaceSelection::usb_cable, false), InterfaceKind::parallel);
    ConnectionSettings s;
    // The delay is reachable only under a selection that uses it. With the USB cable the getter
    // gives 0 and the setter does nothing, leaving the 7 in place; with the USB programmer the
    // same calls read 7 and store 3.
    s.pci_delay = 7;
    s.selection = InterfaceSelection::usb_cable;
    EXPECT_EQ(get_pci_delay(s), 0);
    set_pci_delay(s, 3);
    EXPECT_EQ(s.pci_delay, 7);
    s.selection = InterfaceSelection::usb_programmer;
    EXPECT_EQ(get_pci_delay(s), 7);
    set_pci_delay(s, 3);
    EXPECT_EQ(s.pci_delay, 3);
}

TEST(ConnectionOverrides, SwitchesReplaceLoadedValuesForThisRun) {
    test::TempDir dir;
    SharedSettings reg(dir.path() / "registry.ini");
    VirtualClock clock;
    test::FakeSerialProvider serial(clock);
    test::FakeParallelProvider parallel;
    parallel.ports = {{1, 0x378, "p0"}, {2, 0x278, "p1"}};
    PortListServices services;
    services.registry = &reg;
    services.serial = &serial;
    services.port_io = &parallel;
    services.clock = &clock;
    PortList ports(services);
    ConnectionSettings s;
    ConnectionOverrides o;
    // Switches pass through the same limit as the file: 9000 becomes 4096. The io_delay_given flag
    // records that the value came from a switch.
    o.io_delay_cnt = 9000;
    o.reset_delay = 500;
    o.pci_delay = 4;
    // An address is turned into a port number by searching the list: 0x278 belongs to the second
    // fake port, so s.port becomes 2.
    o.lpt_address = 0x278;
    apply_connection_overrides(s, o, ports);
    EXPECT_EQ(s.io_delay_cnt, 4096);
    EXPECT_TRUE(s.io_delay_given);
    EXPECT_EQ(s.reset_delay, 500);
    EXPECT_EQ(ports.pci_card_delay(), 4);
    EXPECT_EQ(s.port, 2);

    // Only the port is set here, and it is taken as the number itself, without an address search.
    ConnectionOverrides port_only;
    port_only.port = 13;
    apply_connection_overrides(s, port_only, ports);
    EXPECT_EQ(s.port, 13);
}

// Each build numbers its own interface items: a stored index means that build's item, and is
// written back as the same index.
TEST(ConnectionSettings, EachBuildReadsInterfaceSelectionAsItsOwnItemIndex) {
    struct Row {
        ConnectionFlavour flavour;
        const char* stored;  // "" : no key
        InterfaceSelection expected;
        int written;
    };
    // The same index names different items: 0 is the parallel port in the standard build but the
    // USB cable in the V1 debugger. Index 4 is the USB programmer for cfz_programmer, yet does not
    // exist for cfv1_programmer, which falls back to the USB cable and writes 0.
    const Row rows[] = {
        {ConnectionFlavour::standard, "0", InterfaceSelection::parallel, 0},
        {ConnectionFlavour::standard, "", InterfaceSelection::usb_cable, 1},
        {ConnectionFlavour::cfv1_debugger, "0", InterfaceSelection::usb_cable, 0},
        {ConnectionFlavour::cfv1_debugger, "", InterfaceSelection::usb_cable, 0},
        {ConnectionFlavour::cfv1_debugger, "3", InterfaceSelection::usb_programmer, 3},
        {ConnectionFlavour::cfv1_programmer, "1", InterfaceSelection::serial_programmer, 1},
        {ConnectionFlavour::cfv1_programmer, "4", InterfaceSelection::usb_cable, 0},  // no such item
        {ConnectionFlavour::cfv234_debugger, "0", InterfaceSelection::parallel, 0},
        {ConnectionFlavour::cfv234_debugger, "", InterfaceSelection::usb_cable, 1},
        {ConnectionFlavour::cfz_programmer, "4", InterfaceSelection::usb_programmer, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(r.flavour)) + " stored " + r.stored);
        Desk d;
        // Tests the first character of the stored text, so the "no key" rows write a bare section
        // header. The parentheses are needed because + binds tighter than the conditional
        // operator.
        d.write(std::string("[STARTUP]\n") + (*r.stored ? std::string("interface_selection=") + r.stored + "\n" : ""));
        ConnectionSettings s = settings_for(r.flavour);
        load_connection_settings(d.store, s, nullptr);
        EXPECT_EQ(s.selection, r.expected);
        Desk out;
        save_connection_settings(out.store, s, 21, "");
        // The default is -1 because 0 is a valid index; a missing key would otherwise pass for the
        // first item.
        EXPECT_EQ(IniFile::load(out.file).read_int("STARTUP", "interface_selection", -1), r.written);
    }
}

// The V1 builds keep the secure-erase permission and the custom trim reference (x 100); the
// V2/V3/V4 debugger keeps neither those nor the programmer's power keys.
TEST(ConnectionSettings, TheColdFireBuildsKeepTheirOwnKeys) {
    struct Row {
        ConnectionFlavour flavour;
        bool trim_keys, power_keys, hstep;
    };
    const Row rows[] = {
        {ConnectionFlavour::cfv1_debugger, true, true, true},
        {ConnectionFlavour::cfv1_programmer, true, true, false},
        {ConnectionFlavour::cfv234_debugger, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.flavour));
        Desk d;
        // Each build gets the same full set of keys, so a difference in the loaded settings shows
        // which keys that build reads.
        d.write("[STARTUP]\ncheck_and_fix_if_secure_enable_flag=0\ntrim_reference_target_newvalue=3500025\n"
                "trim_reference_target_override=1\nUSE_VORTRAPRO_RELAYS=0\n[STARTUP12]\nshow_hstep_assembly_details=1\n");
        ConnectionSettings s = settings_for(r.flavour);
        load_connection_settings(d.store, s, nullptr);
        EXPECT_EQ(s.cpu_list, std::vector<std::string>{"ColdFire Processor - Autodetect"});
        EXPECT_EQ(s.erase_allowed, !r.trim_keys);
        EXPECT_EQ(s.trim_override, r.trim_keys);
        // The file holds hundredths of a hertz: 3500025 loads as 35000.25. A build without the key
        // keeps its preset 31250.
        EXPECT_DOUBLE_EQ(s.trim_reference_hz, r.trim_keys ? 35000.25 : 31250.0);
        EXPECT_EQ(s.use_relays, r.power_keys ? 0 : 1);
        EXPECT_EQ(s.show_hstep_assembly_details, r.hstep);

        // Differs from the loaded reference, so the saved text proves the conversion back: 39060.0
        // times 100 is written as 3906000.
        s.trim_reference_hz = 39060.0;
        Desk out;
        save_connection_settings(out.store, s, 21, "");
        const IniFile ini = IniFile::load(out.file);
        EXPECT_EQ(ini.read_string("STARTUP", "trim_reference_target_newvalue", ""), r.trim_keys ? "3906000" : "");
        EXPECT_EQ(ini.read_string("STARTUP", "check_and_fix_if_secure_enable_flag", ""), r.trim_keys ? "0" : "");
        EXPECT_EQ(ini.read_string("STARTUP", "trim_reference_target_override", ""), r.trim_keys ? "1" : "");
        EXPECT_EQ(ini.read_string("STARTUP", "USE_VORTRAPRO_RELAYS", "").empty(), !r.power_keys);
        EXPECT_EQ(ini.read_string("STARTUP12", "show_hstep_assembly_details", "").empty(), !r.hstep);
    }
}

TEST(ConnectionSettings, TheColdFireProgrammersKeepOnlyTheirKeys) {
    Desk d;
    // NOCONNECTIONGDLG=1 would switch the dialog off in the standard settings; here SHOWDIALOG=1
    // has to stand.
    d.write("[STARTUP]\nSHOWDIALOG=1\nPCI_DELAY=3\ninterface_selection=4\n[VNKDEBUG]\nNOCONNECTIONGDLG=1\n"
            "[STARTUP12]\nshow_hstep_assembly_details=1\n");
    ConnectionSettings s = cfz_programmer_settings("Tolvan - ");
    load_connection_settings(d.store, s, nullptr);
    // No VNKDEBUG and no STARTUP12 in this program.
    EXPECT_TRUE(s.show_dialog);
    EXPECT_FALSE(s.show_hstep_assembly_details);
    EXPECT_EQ(s.pci_delay, 3);
    EXPECT_EQ(s.selection, InterfaceSelection::usb_programmer);

    // Marked as given and filled in, so that the missing FREQ key below shows it is deliberately
    // left out and not merely unset.
    s.frequency_given = true;
    s.bus_frequency = 50000000;
    s.reset_delay = 40;
    s.show_dialog = false;
    Desk out;
    save_connection_settings(out.store, s, 21, "");
    const IniFile ini = IniFile::load(out.file);
    for (const char* key : {"CPUTARGETTYPE", "IO_DELAY_CNT", "PCI_DELAY", "RESET_DELAY", "PORT", "INTERFACE_SELECTION",
                            "SHOWDIALOG"})
        EXPECT_FALSE(ini.read_string("STARTUP", key, "").empty()) << key;
    EXPECT_EQ(ini.read_int("STARTUP", "RESET_DELAY", 0), 40);
    // The default of 1 is the opposite of the expected 0, so a missing key cannot pass for a
    // stored one.
    EXPECT_EQ(ini.read_int("STARTUP", "SHOWDIALOG", 1), 0);
    // Neither the power keys, nor STARTUP12, nor the frequency (it lasts one run).
    for (const char* key : {"IO_DELAY_SET", "USE_VORTRAPRO_RELAYS", "VORTRAPRO_POWERUPDELAY", "FREQ"})
        EXPECT_TRUE(ini.read_string("STARTUP", key, "").empty()) << key;
    EXPECT_TRUE(ini.read_string("STARTUP12", "SHOW_HSTEP_ASSEMBLY_DETAILS", "").empty());
    ConnectionSettings again = cfz_programmer_settings("Tolvan - ");
    load_connection_settings(out.store, again, nullptr);
    EXPECT_FALSE(again.frequency_given);
    EXPECT_FALSE(again.show_dialog);
}

} // namespace
} // namespace varnok
