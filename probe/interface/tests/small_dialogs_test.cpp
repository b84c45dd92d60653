// Parallel-port and Ethernet address dialogs, the power prompt and the adapter notes.
#include <gtest/gtest.h>

#include <fstream>

#include "probe/interface/adapter_notes.h"
#include "probe/interface/address_dialogs.h"
#include "probe/interface/power_prompt.h"
#include "test_support.h"

namespace varnok {
namespace {

// Every confirm is answered No and the dialog title is dropped. Only the text of inform is kept,
// so a test can tell from the size of told whether a call showed a message.
struct RecordingPrompt final : UserPrompt {
    std::vector<std::string> told;
    bool confirm(std::string_view, std::string_view) override { return false; }
    void inform(std::string_view, std::string_view text) override { told.emplace_back(text); }
};

// The rig holds everything a PortList works on. Its services carry plain pointers into these
// members, so ports is declared last and is destroyed first, while the fakes and settings still
// exist.
struct LptRig {
    test::TempDir dir;
    VirtualClock clock;
    SharedSettings registry{dir.path() / "registry.ini"};
    test::FakeParallelProvider parallel;
    test::FakeSerialProvider serial{clock};
    std::unique_ptr<PortList> ports;
    // One port at 0x378 is put in the provider before PortList is built, so any scan already finds
    // it. LPT2 to LPT5 are left without a kernel port.
    LptRig() {
        parallel.ports = {{1, 0x378, "p0"}};
        PortListServices s;
        s.port_io = &parallel;
        s.serial = &serial;
        s.registry = &registry;
        s.clock = &clock;
        ports = std::make_unique<PortList>(std::move(s));
    }
};

TEST(ParallelAddressDialog, LabelsAndControlsFollowWhereTheAddressCameFrom) {
    LptRig rig;
    // LPT3 has no port in the fake provider, only this stored address, which gives the third kind
    // of slot: unlisted but specified. The label pads the address to four digits, so 0x3BC reads
    // 03BC.
    rig.registry.write_int(kParallelPortKey, virtual_lpt_name(3), 0x3BC);
    ParallelAddressDialogModel dialog(*rig.ports);
    dialog.form_show();
    // Slots are indexed from zero while the labels count from one, so s[2] is LPT3.
    const auto& s = dialog.lpt_slots;
    EXPECT_EQ(s[0].detect_label, "LPT1 Detected via BIOS at Hex Address 0378.");
    EXPECT_TRUE(s[0].use_hex_checked);
    EXPECT_FALSE(s[0].radios_enabled);
    EXPECT_FALSE(s[0].field_enabled);
    EXPECT_EQ(s[1].detect_label, "LPT2 not listed in BIOS.");
    EXPECT_TRUE(s[1].disabled_checked);
    EXPECT_FALSE(s[1].field_enabled);
    EXPECT_EQ(s[2].detect_label, "LPT3 not listed in BIOS. Currently specified at 03BC.");
    EXPECT_TRUE(s[2].field_enabled);
    // LPT4 and LPT5 have neither a listed port nor a stored address at this point, and they stay
    // hidden.
    EXPECT_FALSE(s[3].visible);
    EXPECT_FALSE(s[4].visible);
    EXPECT_EQ(s[0].group_caption, "LPT1 (Parallel Port 1)");
}

TEST(ParallelAddressDialog, OkStoresEverySlotRescansAndEndsTheProgram) {
    LptRig rig;
    rig.registry.write_int(kParallelPortKey, virtual_lpt_name(3), 0x3BC);
    ParallelAddressDialogModel dialog(*rig.ports);
    int terminate_requests = 0;
    // The dialog ends the program through this callback. The test replaces it with a counter, so
    // OK can be pressed without leaving the test run.
    dialog.request_terminate = [&] { ++terminate_requests; };
    dialog.form_show();
    // The click and text methods take the LPT number, not the slot index: the text set for 4 below
    // turns up in lpt_slots[3].
    dialog.use_hex_address_click(2);
    dialog.set_address_text(2, "3bc");
    dialog.disabled_click(3);
    // The two z characters are dropped as they are not hex digits, and 12345 is cut to its first
    // four digits, leaving 1234.
    dialog.set_address_text(4, "zz12345");
    EXPECT_EQ(dialog.lpt_slots[3].address_text, "1234");
    dialog.ok_click();
    // The default of -1 separates a key that was never written from a stored 0, so the zeros below
    // prove that OK wrote those slots.
    auto value = [&](int n) { return rig.registry.read_int(kParallelPortKey, virtual_lpt_name(n), -1); };
    EXPECT_EQ(value(1), 0x378);   // a port the kernel lists is stored with its address
    EXPECT_EQ(value(2), 0x3BC);
    EXPECT_EQ(value(3), 0);       // "Disabled" clears the stored address
    // LPT4 stores 0 even though its field holds 1234. Text alone was set there, without the
    // use_hex_address_click call that LPT2 got.
    EXPECT_EQ(value(4), 0);       // hidden lpt_slots are written back too
    EXPECT_EQ(value(5), 0);
    // LPT2 had no address when the rig was built, so this value shows that the port list took in
    // what OK had just stored.
    EXPECT_EQ(rig.ports->port_address(2), 0x3BCu);
    EXPECT_EQ(terminate_requests, 1);

    // A field that does not convert leaves that slot's value alone.
    dialog.form_show();
    // The same dialog is shown a second time. The 0x3BC stored by the first OK is the value that
    // has to survive.
    dialog.use_hex_address_click(2);
    dialog.set_address_text(2, "XXXX");
    dialog.ok_click();
    EXPECT_EQ(value(2), 0x3BC);
}

// Each row is typed into the entry field and added. A refused address adds a message to the prompt
// and an accepted one adds none, which is how the loop tells them apart.
TEST(EthernetAddressDialog, AddressesAreCheckedBeforeTheyAreStored) {
    test::TempDir dir;
    SharedSettings settings(dir.path() / "registry.ini");
    PortRegistry registry(&settings);
    RecordingPrompt prompt;
    EthernetAddressDialogModel dialog(registry, prompt);
    dialog.form_show();
    // Nothing is stored yet, so the list is empty and -1 stands for no selection.
    EXPECT_EQ(dialog.list_index, -1);
    struct Row {
        const char* entry;
        bool stored;
    };
    for (const Row& r : {Row{" 10.0.0.5 ", true}, Row{"192.168.1.300", false}, Row{"10.0.0", false},
                         Row{"a.b.c.d", false}, Row{"1..2.3", false}, Row{"-1.2.3.4", false},
                         Row{"10.0.0.5", true}, Row{"255.255.255.0", true}}) {
        const std::size_t before = prompt.told.size();
        dialog.entry = r.entry;
        dialog.add_ip_click();
        // Both sides are booleans: an unchanged message count must go with a row marked as stored,
        // and a grown count with a refused one.
        EXPECT_EQ(prompt.told.size() == before, r.stored) << r.entry;
    }
    // The first row is accepted silently, so the first message belongs to the second row, where
    // 300 is too large for one part of an address.
    EXPECT_EQ(prompt.told[0], "Invalid IP Address 192.168.1.300");
    EXPECT_EQ(dialog.list, (std::vector<std::string>{"10.0.0.5", "255.255.255.0"}));
    dialog.list_index = 0;
    dialog.remove_ip_click();
    EXPECT_EQ(dialog.list, std::vector<std::string>{"255.255.255.0"});
    // The index is not set again here, so the selection left by the first removal must still point
    // at the remaining entry.
    dialog.remove_ip_click();
    dialog.remove_ip_click();  // empty list: nothing happens
    EXPECT_TRUE(dialog.list.empty());
}

// prepare sets the caption and picks one of the two pictures, and ok_click takes the picture down
// again. The message box variant is the same prompt without a window.
TEST(PowerPrompt, WindowStateAndFallbackBox) {
    PowerDialogModel window;
    window.prepare(kPowerCyclePrompt);
    EXPECT_EQ(window.caption, "Power Cycle Dialog");
    EXPECT_TRUE(window.powerdownandup_image);
    EXPECT_FALSE(window.powerdown_image);
    window.ok_click();
    EXPECT_FALSE(window.powerdownandup_image);
    RecordingPrompt prompt;
    MessageBoxPowerPrompt box(prompt);
    // The result is true although RecordingPrompt answers No to every confirm, so the box has to
    // go through inform, which the message count below bears out.
    EXPECT_TRUE(box.power_cycle());
    ASSERT_EQ(prompt.told.size(), 1u);
    EXPECT_EQ(prompt.told[0], power_text::message_box);
}

// ---------------------------------------------------------------- adapter notes

struct NotesRig {
    // Members are built in declaration order: the folders must exist before paths takes their
    // names, and paths and prompt before model.
    test::TempDir config, data;
    AppPaths paths{config.path(), data.path()};
    RecordingPrompt prompt;
    AdapterNotesModel model{paths, prompt};
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the model reads it.
    void data_file(const std::string& name, const std::string& text) { std::ofstream(data.path() / name) << text; }
    void config_file(const std::string& name, const std::string& text) { std::ofstream(config.path() / name) << text; }
};

// Two packages are announced but only the first is described, which makes the second one show as
// "none". The [settings] section also has a num_packages key and still must not count as a
// processor.
const char* kBdmHeader =
    "[MC9S08GB60]\nnum_packages=2\nPackage1_Adapter=ADP-QFP64\n"
    "Package1_num_vdd=2\nPackage1_vdd1=3\nPackage1_vdd2=4\nPackage1_num_vss=1\nPackage1_vss1=5\n"
    "Package1_mon1=BKGD\nPackage1_mon2=GND\nPackage1_mon4=GND\nPackage1_mon6=N/C here\nPackage1_mon16=RESET\n"
    "note1=Keep the crystal.\n"
    "[settings]\nnum_packages=9\n";
const char* kMonHeader = "[MC68HC908GP32]\nnum_packages=1\nPackage1_Adapter=ADP-DIP40\nPackage1_6pin=1\n";
// A PackageN_Adapter value in the header files names a section here. The picture value is only the
// start of a file name: qfp64 finds qfp64_a.jpg.
const char* kPackages =
    "[ADP-QFP64]\npackage=64 QFP\nadapter=ADP-0064\nheaders=J1\npicture=qfp64\nsocket=U1\n"
    "[ADP-DIP40]\npackage=40 DIP\nadapter=ADP-0040\nheaders=J2\nsocket=U2\n6pin_reference=J6\n";

TEST(AdapterNotes, PackageDisplay) {
    NotesRig rig;
    rig.data_file("BDM_HEADER.INI", kBdmHeader);
    rig.data_file("MON08_HEADER.INI", kMonHeader);
    rig.data_file("PACKAGES.INI", kPackages);
    rig.data_file("qfp64_a.jpg", "jpeg");
    ASSERT_TRUE(rig.model.show_adapter_notes());
    EXPECT_EQ(rig.model.processors, std::vector<std::string>{"MC68HC908GP32"});
    // Family 0 lists the processors of MON08_HEADER.INI, and family 1 those of BDM_HEADER.INI.
    rig.model.processor_radiogroup_click(1);
    EXPECT_EQ(rig.model.processors, std::vector<std::string>{"MC9S08GB60"});  // "settings" is no processor
    rig.model.processor_combobox_change(0);
    EXPECT_EQ(rig.model.packages, (std::vector<std::string>{"64 QFP", "none"}));
    EXPECT_EQ(rig.model.notes[0], "Keep the crystal.");
    rig.model.package_combobox_change(0);
    const AdapterDisplay& d = rig.model.display;
    EXPECT_EQ(d.part_number, "ADP-0064");
    // The joined pin text for two pins ends in a space of its own, hence the double space before
    // "to".
    EXPECT_EQ(d.vdd_label, "Connect J1 pin(s) 3, and 4  to the VDD header.");
    EXPECT_EQ(d.vss_label, "Connect J1 pin(s) 5 to the GND header.");
    EXPECT_EQ(d.connection_information, "Place the MCU in socket U1. Connections should be made from J3 to J1.");
    EXPECT_TRUE(d.picture_visible);
    EXPECT_EQ(d.picture.filename(), "qfp64_a.jpg");
    EXPECT_EQ(d.pins[0], "BKGD");
    EXPECT_EQ(d.pins[1], "GND");
    // mon2 and mon4 both read GND in the file, yet pin 4 is shown with a star.
    EXPECT_EQ(d.pins[3], "GND*");
    // The file says "N/C here"; only the N/C is shown.
    EXPECT_EQ(d.pins[5], "N/C");
    EXPECT_EQ(d.pins[15], "RESET");
    EXPECT_TRUE(d.pins_7_to_16_visible);
    rig.model.package_combobox_change(1);
    EXPECT_EQ(rig.model.display.connection_information, "This package type is currently not supported.");

    rig.model.processor_radiogroup_click(0);
    rig.model.processor_combobox_change(0);
    EXPECT_EQ(rig.model.notes[0], AdapterNotesModel::no_notes);
    rig.model.package_combobox_change(0);
    // With Package1_6pin=1 the source header is J6, taken from 6pin_reference, where the 16-pin
    // part above used J3. Pins 7 to 16 are then hidden.
    EXPECT_EQ(rig.model.display.connection_information,
              "Place the MCU in socket U2. Connections should be made from J6 to J2.");
    EXPECT_FALSE(rig.model.display.pins_7_to_16_visible);
    EXPECT_FALSE(rig.model.display.picture_visible);
}

TEST(AdapterNotes, PinTexts) {
    EXPECT_EQ(join_adapter_pins({"5"}), "5");
    // From two pins on, the last is joined with ", and " and a trailing space follows; a single
    // pin stays bare.
    EXPECT_EQ(join_adapter_pins({"3", "4"}), "3, and 4 ");
    EXPECT_EQ(join_adapter_pins({"a", "b", "c"}), "a,b, and c ");
    EXPECT_EQ(join_adapter_pins({}), "");
    EXPECT_TRUE(is_processor_section("MC68HC908GP32"));
    EXPECT_TRUE(is_processor_section("mc1321x"));
    EXPECT_FALSE(is_processor_section("settings"));
}

TEST(AdapterNotes, MissingFilesAreReported) {
    NotesRig rig;
    EXPECT_FALSE(rig.model.show_adapter_notes());
    // PACKAGES.INI is missing as well, but the first missing file ends the attempt, so there is
    // one message.
    ASSERT_EQ(rig.prompt.told.size(), 1u);
    EXPECT_EQ(rig.prompt.told[0], "INI File Not Found (" + (rig.data.path() / "MON08_HEADER.INI").string() + ")!");
    rig.data_file("MON08_HEADER.INI", kMonHeader);
    EXPECT_FALSE(rig.model.show_adapter_notes());
    EXPECT_EQ(rig.prompt.told.back(),
              "Error Finding PACKAGES.INI. Cannot Initialize Adapter Form Connections Feature.");
}

TEST(AdapterNotes, OverlaysMergeOnceIntoTheConfigFolder) {
    NotesRig rig;
    rig.data_file("MON08_HEADER.INI", kMonHeader);
    rig.data_file("PACKAGES.INI", kPackages);
    rig.config_file("MON08_HEADER_INI_NEW.ADD", "[MC68HC908JK3]\nnum_packages=1\nPackage1_Adapter=ADP-DIP40\n"
                                                "[junk]\nx=1\n");
    EXPECT_EQ(rig.model.merge_overlays(), 1);
    // The first merge renames the overlay from .ADD to .VKD, so the second finds nothing to do.
    EXPECT_EQ(rig.model.merge_overlays(), 0);
    EXPECT_TRUE(std::filesystem::exists(rig.config.path() / "MON08_HEADER_INI_NEW.VKD"));
    ASSERT_TRUE(rig.model.show_adapter_notes());
    // The list is read from the merged copy in the config folder, which holds the shipped
    // processor followed by the one from the overlay.
    EXPECT_EQ(rig.model.processors, (std::vector<std::string>{"MC68HC908GP32", "MC68HC908JK3"}));
    // The shipped file is untouched.
    EXPECT_EQ(IniFile::load(rig.data.path() / "MON08_HEADER.INI").sections().size(), 1u);
    EXPECT_FALSE(IniFile::load(rig.config.path() / "MON08_HEADER.INI").has_section("junk"));
}

TEST(AdapterNotes, LastSelectionIsKeptInTheConfigFolder) {
    NotesRig rig;
    rig.data_file("MON08_HEADER.INI", kMonHeader);
    rig.data_file("BDM_HEADER.INI", kBdmHeader);
    rig.data_file("PACKAGES.INI", kPackages);
    ASSERT_TRUE(rig.model.show_adapter_notes());
    rig.model.processor_radiogroup_click(1);
    rig.model.processor_combobox_change(0);
    rig.model.package_combobox_change(0);
    rig.model.form_close();
    // form_close writes to the PACKAGES.INI in the config folder; the one the test supplied lies
    // in the data folder.
    const IniFile saved = IniFile::load(rig.config.path() / "PACKAGES.INI");
    EXPECT_EQ(saved.read_int("settings", "processor_family", -1), 1);
    EXPECT_EQ(saved.read_int("settings", "package", -1), 0);
    // Opening again restores the packages of that processor but shows the first family.
    AdapterNotesModel again(rig.paths, rig.prompt);
    ASSERT_TRUE(again.show_adapter_notes());
    EXPECT_EQ(again.family, 0);
    EXPECT_EQ(again.processor_index, -1);
    // These packages belong to the BDM processor chosen before closing, although family 0 is shown
    // and no processor is selected.
    EXPECT_EQ(again.packages, (std::vector<std::string>{"64 QFP", "none"}));
}

} // namespace
} // namespace varnok
