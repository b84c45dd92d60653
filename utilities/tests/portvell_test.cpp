// Portvell over a fake /proc and /dev: the kernel's ports shown as found, the shared
// settings for the rest, and what OK writes.
#include <gtest/gtest.h>

#include "platform/port_io.h"
#include "testing/temp_dir.h"
#include "utilities/portvell.h"
#include "utilities/system_root.h"

namespace varnok::utilities {
namespace {

// The members are built before the constructor's body writes the port files, so `kernel` has to
// read them later than its own construction, when the dialog is shown.
struct Rig {
    // `ports`: the kernel's parport numbers and base addresses.
    explicit Rig(std::initializer_list<std::pair<int, int>> ports) {
        // Base addresses are written in decimal as the kernel does, with the second one 0x400
        // higher: {0, 0x378} becomes "888", a tab and "1912" in parport0/base-addr.
        for (auto [number, base] : ports) {
            dir.write("root/proc/sys/dev/parport/parport" + std::to_string(number) + "/base-addr",
                      std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n");
            dir.write("root/dev/parport" + std::to_string(number));
        }
    }
    // n counts from 1, as in LPT1. The default -1 means that nothing is stored, which differs from
    // 0, the value stored for a disabled port.
    std::int32_t stored(int n) { return settings.read_int(kParallelPortKey, virtual_lpt_name(n), -1); }
    // ASSERT_TRUE returns only from this helper: a failed write marks the test as failed, but the
    // test goes on.
    void store(int n, std::int32_t value) { ASSERT_TRUE(settings.write_int(kParallelPortKey, virtual_lpt_name(n), value)); }
    ParallelAddressDialogModel& show() {
        dialog().form_show();
        return dialog();
    }
    ParallelAddressDialogModel& dialog() { return portvell.dialog(); }

    // The order of these members matters: each one from `system` on is built from those above it
    // and is destroyed before them.
    test::TempDir dir;
    SystemRoot system{dir / "root"};
    PpdevPortIoProvider kernel{system.parport_proc(), system.dev()};
    SharedSettings settings{dir / "cfg" / "registry.ini"};
    Portvell portvell{kernel, settings};
};

// The kernel counts ports from 0 and the dialog from 1, so parport0 is LPT1 and parport2 is LPT3.
// The gap between them shows that a port keeps its own number and is not moved up.
TEST(Portvell, KernelPortsAreShownAsFoundAndStoredAddressesFillTheRest) {
    Rig rig({{0, 0x378}, {2, 0x278}});
    rig.store(2, 0x3BC);   // LPT2 is free: its stored address is used
    rig.store(3, 0x1234);  // LPT3 is the kernel's: its stored value is not read
    rig.store(4, 0xD000);
    const auto& s = rig.show().lpt_slots;
    const std::string labels[] = {"LPT1 Detected via BIOS at Hex Address 0378.",
                                  "LPT2 not listed in BIOS. Currently specified at 03BC.",
                                  "LPT3 Detected via BIOS at Hex Address 0278.",
                                  "LPT4 not listed in BIOS. Currently specified at D000.",
                                  "LPT5 not listed in BIOS."};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_TRUE(s[n].visible) << "all five ports are offered";
        EXPECT_EQ(s[n].detect_label, labels[n]);
        EXPECT_EQ(s[n].group_caption, "LPT" + std::to_string(n + 1) + " (Parallel Port " + std::to_string(n + 1) + ")");
    }
    // A port found by the kernel is locked against changes, yet its address button stays selected.
    // That selection is why OK writes its address too.
    EXPECT_FALSE(s[0].radios_enabled);
    EXPECT_FALSE(s[0].field_enabled);
    EXPECT_TRUE(s[0].use_hex_checked);
    EXPECT_TRUE(s[1].field_enabled);
    EXPECT_EQ(s[2].address_text, "0278");
    // LPT5 has neither a kernel port nor a stored address, so it starts out disabled.
    EXPECT_TRUE(s[4].disabled_checked);
    EXPECT_FALSE(s[4].field_enabled);
    EXPECT_EQ(rig.dialog().explanation, kPortvellExplanation);
}

// The click methods take the port's number from 1, while lpt_slots is indexed from 0: slot 1 is
// LPT2.
TEST(Portvell, OkWritesEveryChoiceAndEndsTheProgram) {
    Rig rig({{0, 0x378}});
    rig.store(4, 0xD000);
    int ended = 0;
    rig.dialog().request_terminate = [&] { ++ended; };
    auto& d = rig.show();
    d.disabled_click(4);                 // LPT4 stored as D000, now disabled: 0
    d.use_hex_address_click(2);
    d.set_address_text(2, "2bc");        // typed in lower case
    d.use_hex_address_click(3);
    d.set_address_text(3, "");           // "$" alone does not convert: nothing written
    d.ok_click();
    EXPECT_EQ(rig.stored(1), 0x378) << "the kernel's port is written too: its button is selected";
    EXPECT_EQ(rig.stored(2), 0x2BC);
    // The -1 is the default of stored(): no key was written for LPT3, whose text did not convert.
    EXPECT_EQ(rig.stored(3), -1);
    EXPECT_EQ(rig.stored(4), 0);
    // Nobody touched LPT5. It was shown as disabled, and OK writes that choice as 0 like one made
    // by hand.
    EXPECT_EQ(rig.stored(5), 0);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(rig.portvell.write_error().empty());
    // The next show finds what OK stored.
    EXPECT_EQ(rig.show().lpt_slots[1].detect_label, "LPT2 not listed in BIOS. Currently specified at 02BC.");
}

TEST(Portvell, NoKernelPortsAndAnUnwritableSettingsFile) {
    Rig rig({});
    // A plain file named cfg stands where the folder of registry.ini should be, so the write fails
    // even for a user with full rights. Showing the dialog still works, with nothing stored.
    rig.dir.write("cfg", "a file where the config folder should be");
    auto& d = rig.show();
    for (const auto& slot : d.lpt_slots) EXPECT_TRUE(slot.disabled_checked) << slot.detect_label;
    d.use_hex_address_click(1);
    d.set_address_text(1, "378");
    d.ok_click();
    EXPECT_FALSE(rig.portvell.write_error().empty()) << "a failed write is said, not swallowed";
}

}  // namespace
}  // namespace varnok::utilities
