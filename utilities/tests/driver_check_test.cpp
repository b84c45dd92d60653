// Kestrum over fake /proc, /dev, /sys and /etc trees and a fake install: a complete
// installation, then each piece taken away in turn, each with its error line and its fix;
// the report file.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "testing/temp_dir.h"
#include "utilities/driver_check.h"

namespace varnok::utilities {
namespace {

namespace fs = std::filesystem;

// The same text goes into the shipped and the installed rule, so the two compare equal. The "an
// old udev rule" case overwrites only the installed copy to make them differ.
constexpr const char* kRule = "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"1357\", MODE=\"0660\", GROUP=\"plugdev\"\n";
// Both sections are needed: the names under "Character devices:" count as drivers, while "sd"
// under "Block devices:" must not turn up among them, which the last test of this file checks.
constexpr const char* kDevices =
    "Character devices:\n  1 mem\n  4 tty\n  4 ttyS\n 99 ppdev\n180 usb\n189 usb_device\n\nBlock devices:\n  8 sd\n";

// A machine with everything in place: both libraries and their three links, the rule, the
// three kernel drivers, a USB cable and a parallel port this user may open.
struct Tree {
    Tree() {
        // The content is joined from std::string pieces because it holds zero bytes, and a plain
        // literal converted to a string would end at the first one. "\x7f" stands apart from "ELF"
        // because a hex escape takes in every hex digit that follows, and E is one.
        dir.write("prefix/lib/libtavrin_hcs08z.so", std::string("\x7f" "ELF") + std::string(3, '\0') +
                                                        "HCS08 BDM Interface Libraries Version 1.22 (https://www.varnok.example/)" +
                                                        std::string(1, '\0'));
        // No version banner here, so the line for this library has to fall back on the file's time
        // stamp. Two of the three links lead to it.
        dir.write("prefix/lib/libtavrin_cfz.so", "\x7f" "ELF no banner in this one");
        fs::create_directories(dir / "prefix/bin");
        link("libKelvane08.so", "libtavrin_hcs08z.so");
        link("libKelvanecf.so", "libtavrin_cfz.so");
        link("libPravoline.so", "libtavrin_cfz.so");
        dir.write("shipped/99-varnok-cables.rules", kRule);
        dir.write("root/etc/udev/rules.d/99-varnok-cables.rules", kRule);
        dir.write("root/proc/devices", kDevices);
        // Bus "1" and device "4" must become the padded path 001/004, the device file written
        // below. The vendor id is the one kRule names.
        usb_device("1-1", "1357", "0504", "1", "4", "VNK USB-OV-12", "VNK123456");
        usb_device("1-2", "046d", "c077", "1", "5", "USB Optical Mouse", "");  // not a cable
        // An interface folder has no idVendor, so the scan has to pass over it without an error
        // and without counting a device.
        dir.write("root/sys/bus/usb/devices/1-1:1.0/bInterfaceNumber", "00\n");  // an interface
        dir.write("root/dev/bus/usb/001/004");
        dir.write("root/dev/bus/usb/001/005");
        // The kernel gives these addresses in decimal: 888 is 0x378 and 1912 is 0x778, which is
        // 0x400 higher. Only the first shows in the list, as "LPT1 at $0378", and parport0 counts
        // as LPT1.
        dir.write("root/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
        dir.write("root/dev/parport0");
    }
    // The target is relative, so it is resolved from prefix/bin and the tree works wherever the
    // temporary folder lies. create_symlink throws if the name already exists, so a case that
    // redirects a link must remove the old one first.
    void link(const std::string& name, const std::string& target) {
        fs::create_symlink("../lib/" + target, dir / ("prefix/bin/" + name));
    }
    // Each attribute ends in a newline, as in sysfs, so the reader has to trim it before it
    // compares ids or builds a path. An empty serial writes no file at all, which is how a device
    // without one looks.
    void usb_device(const std::string& name, const char* vid, const char* pid, const char* bus, const char* dev,
                    const char* product, const char* serial) {
        const std::string d = "root/sys/bus/usb/devices/" + name + "/";
        dir.write(d + "idVendor", std::string(vid) + "\n");
        dir.write(d + "idProduct", std::string(pid) + "\n");
        dir.write(d + "busnum", std::string(bus) + "\n");
        dir.write(d + "devnum", std::string(dev) + "\n");
        dir.write(d + "product", std::string(product) + "\n");
        if (*serial) dir.write(d + "serial", std::string(serial) + "\n");
    }
    // Builds a new model over the tree as it stands and runs one check, so changes to the tree and
    // to `denied` must come before the call. The cfg folder does not exist yet, so with `output`
    // set the model has to create it. The access callback captures this Tree, which must outlive
    // any further check by the returned model.
    DriverCheckModel run(bool output = false) {
        DriverCheckOptions o;
        o.system.root = dir / "root";
        o.prefix = dir / "prefix";
        o.report_file = dir / "cfg" / "driver_information.txt";
        o.shipped_rule = dir / "shipped/99-varnok-cables.rules";
        o.can_read_write = [this](const fs::path& p) { return denied.count(p) == 0; };
        DriverCheckModel model(o);
        model.output = output;
        model.test_click();
        return model;
    }
    std::string path(const std::string& relative) const { return (dir / relative).string(); }

    test::TempDir dir;
    // Paths the faked access check refuses. Access is decided here and not by file modes, so the
    // result is the same for a user whose rights would override them, such as root.
    std::set<fs::path> denied;
};

// Compares whole lines, so a change in wording, path or punctuation makes the search fail.
bool has_line(const DriverCheckModel& m, const std::string& line) {
    return std::find(m.lines.begin(), m.lines.end(), line) != m.lines.end();
}

// Joins the list for failure messages, and for searches that must find nothing on any line.
std::string all(const DriverCheckModel& m) {
    std::string text;
    for (const auto& l : m.lines) text += l + "\n";
    return text;
}

TEST(DriverCheck, ACompleteInstallationIsListedPieceByPiece) {
    Tree t;
    const DriverCheckModel m = t.run();
    EXPECT_EQ(m.missing, 0) << all(m);
    // 2 libraries, 3 links, 1 rule, 3 kernel drivers, 1 cable and 1 parallel port make 11. A new
    // piece in the check changes this number and the total line below.
    EXPECT_EQ(m.found, 11) << all(m);
    EXPECT_EQ(m.folder_label, t.path("prefix"));
    EXPECT_TRUE(has_line(m, "(detected) " + t.path("prefix/lib/libtavrin_hcs08z.so") + " (Version 1.22)")) << all(m);
    EXPECT_TRUE(has_line(m, "(detected) " + t.path("prefix/bin/libKelvane08.so") + " (link to " +
                                t.path("prefix/lib/libtavrin_hcs08z.so") + ", Version 1.22)"))
        << all(m);
    EXPECT_TRUE(has_line(m, "(detected) kernel driver ppdev (parallel ports through /dev/parportN)"));
    EXPECT_TRUE(has_line(m, "(detected) kernel driver usbfs (USB cables through /dev/bus/usb)"));
    EXPECT_TRUE(has_line(m, "(detected) kernel driver serial (serial ports through /dev/ttySn)"));
    EXPECT_TRUE(has_line(m, "(detected) " + t.path("root/dev/bus/usb/001/004") +
                                " (USB cable 1357:0504 VNK USB-OV-12, read and write)"))
        << all(m);
    EXPECT_TRUE(has_line(m, "(detected) " + t.path("root/dev/parport0") + " (LPT1 at $0378, read and write)")) << all(m);
    EXPECT_EQ(all(m).find("001/005"), std::string::npos) << "the mouse is no cable";
    EXPECT_EQ(m.lines.back(), "11 found, 0 missing.");
    // Without a version banner, a found file shows the time of day of its stamp.
    for (const auto& l : m.lines)
        if (l.find("lib/libtavrin_cfz.so (") != std::string::npos) {
            // The search text ends in " (", which picks the library's own line. Lines for links
            // also name their target, but a comma follows it there.
            EXPECT_EQ(l.find("Version"), std::string::npos) << l;
        }
}

// Each row changes one thing in a complete tree, then looks for the exact error line, for a fix
// line directly after it and for the number of missing pieces.
TEST(DriverCheck, EachMissingPieceGivesItsErrorAndAFix) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> take_away;
        std::string error;   // the line, with {d} for the temporary folder
        std::string fix;     // a part of the fix line that follows it
        // Is 2 where one removal breaks two pieces: without the HCS08 library its link
        // libKelvane08.so leads nowhere, and without /dev/bus/usb the cable's device file is gone
        // along with the driver. The other rows expect 1.
        int missing;
    };
    const Case cases[] = {
        {"the HCS08 library", [](Tree& t) { fs::remove(t.dir / "prefix/lib/libtavrin_hcs08z.so"); },
         "ERROR!!!!!! {d}/prefix/lib/libtavrin_hcs08z.so not found", "cmake --install", 2},
        {"a link", [](Tree& t) { fs::remove(t.dir / "prefix/bin/libKelvanecf.so"); },
         "ERROR!!!!!! {d}/prefix/bin/libKelvanecf.so not found",
         "ln -sfn ../lib/libtavrin_cfz.so {d}/prefix/bin/libKelvanecf.so", 1},
        {"a link to the wrong library",
         [](Tree& t) {
             // The old link has to go first, because create_symlink does not replace an existing
             // name.
             fs::remove(t.dir / "prefix/bin/libPravoline.so");
             t.link("libPravoline.so", "libtavrin_hcs08z.so");
         },
         "ERROR!!!!!! {d}/prefix/bin/libPravoline.so is a link to {d}/prefix/lib/libtavrin_hcs08z.so, not to "
         "{d}/prefix/lib/libtavrin_cfz.so",
         "Zindel and Tilmora", 1},
        {"a copy instead of a link",
         [](Tree& t) {
             // Removed before the write, since opening a symbolic link for writing would change
             // the library it points to and leave the link in place.
             fs::remove(t.dir / "prefix/bin/libKelvane08.so");
             t.dir.write("prefix/bin/libKelvane08.so", "old copy");
         },
         "ERROR!!!!!! {d}/prefix/bin/libKelvane08.so is a file of its own, not a link to "
         "{d}/prefix/lib/libtavrin_hcs08z.so",
         "ln -sfn", 1},
        {"the udev rule", [](Tree& t) { fs::remove(t.dir / "root/etc/udev/rules.d/99-varnok-cables.rules"); },
         "ERROR!!!!!! {d}/root/etc/udev/rules.d/99-varnok-cables.rules not found",
         "sudo cp {d}/shipped/99-varnok-cables.rules /etc/udev/rules.d/", 1},
        {"an old udev rule", [](Tree& t) { t.dir.write("root/etc/udev/rules.d/99-varnok-cables.rules", "# old\n"); },
         "ERROR!!!!!! {d}/root/etc/udev/rules.d/99-varnok-cables.rules differs from the rule shipped with the tools "
         "({d}/shipped/99-varnok-cables.rules)",
         "udevadm control --reload-rules", 1},
        {"ppdev", [](Tree& t) { t.dir.write("root/proc/devices", "Character devices:\n  4 ttyS\n189 usb_device\n"); },
         "ERROR!!!!!! kernel driver ppdev not found", "sudo modprobe ppdev", 1},
        {"usbfs", [](Tree& t) { fs::remove_all(t.dir / "root/dev/bus/usb"); },
         "ERROR!!!!!! kernel driver usbfs not found", "pass /dev/bus/usb through", 2},
        {"the serial driver", [](Tree& t) { t.dir.write("root/proc/devices", "Character devices:\n 99 ppdev\n189 usb_device\n"); },
         "ERROR!!!!!! kernel driver serial not found", "modprobe 8250", 1},
        {"access to the cable", [](Tree& t) { t.denied.insert(t.dir / "root/dev/bus/usb/001/004"); },
         "ERROR!!!!!! {d}/root/dev/bus/usb/001/004 (USB cable 1357:0504 VNK USB-OV-12) cannot be opened for reading "
         "and writing",
         "sudo usermod -aG plugdev $USER", 1},
        {"access to the parallel port", [](Tree& t) { t.denied.insert(t.dir / "root/dev/parport0"); },
         "ERROR!!!!!! {d}/root/dev/parport0 (LPT1 at $0378) cannot be opened for reading and writing",
         "sudo usermod -aG lp $USER", 1},
        {"the parallel port's device file", [](Tree& t) { fs::remove(t.dir / "root/dev/parport0"); },
         "ERROR!!!!!! {d}/root/dev/parport0 (LPT1 at $0378) not found", "sudo modprobe ppdev", 1},
    };
    // A new Tree for each row keeps one row's removals out of the next, so the expected count
    // belongs to this row alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        c.take_away(t);
        const DriverCheckModel m = t.run();
        auto expand = [&](std::string text) {
            // Replaces every {d}, as the wrong link's error holds three of them. The search starts
            // again from the front each time, so it ends only because the folder's path does not
            // itself contain {d}.
            for (std::size_t at = text.find("{d}"); at != std::string::npos; at = text.find("{d}"))
                text.replace(at, 3, t.dir.path().string());
            return text;
        };
        const auto at = std::find(m.lines.begin(), m.lines.end(), expand(c.error));
        // Fatal, because the lines below dereference the iterator. A failure here ends the whole
        // test, so the rows after it do not run.
        ASSERT_NE(at, m.lines.end()) << all(m);
        ASSERT_NE(at + 1, m.lines.end());
        // rfind with position 0 tests only the start of the line, so this reads as "begins with".
        // The rest of the fix is matched in part, by the fragment from the table.
        EXPECT_EQ((at + 1)->rfind("    Fix: ", 0), 0u) << *(at + 1);
        EXPECT_NE((at + 1)->find(expand(c.fix)), std::string::npos) << *(at + 1);
        EXPECT_EQ(m.missing, c.missing) << all(m);
    }
}

// Absent hardware is no fault of the installation: both cases give a line of their own and leave
// `missing` at 0. The mouse stays in the tree, so the first line must depend on there being no
// cable, not on an empty USB bus.
TEST(DriverCheck, NoCableAndNoParallelPortAreSaidNotCounted) {
    Tree t;
    fs::remove_all(t.dir / "root/sys/bus/usb/devices/1-1");
    fs::remove_all(t.dir / "root/proc/sys/dev/parport");
    const DriverCheckModel m = t.run();
    EXPECT_EQ(m.missing, 0) << all(m);
    EXPECT_TRUE(has_line(m, "No USB cable is plugged in: the access rights of the cables were not checked."));
    EXPECT_TRUE(has_line(m, "No parallel port is listed by the kernel: the access rights of parallel ports were not checked."));
}

TEST(DriverCheck, TheReportFileHoldsTheListWithCrLf) {
    Tree t;
    const fs::path report = t.dir / "cfg" / "driver_information.txt";
    t.run(false);
    EXPECT_FALSE(fs::exists(report)) << "not ticked: no file";
    const DriverCheckModel m = t.run(true);
    EXPECT_TRUE(m.report_error.empty()) << m.report_error;
    std::string expected;
    // The last line gets its CR LF too, and the whole file is compared, so anything extra before
    // or after the list fails.
    for (const auto& l : m.lines) expected += l + "\r\n";
    EXPECT_EQ(test::read_file(report), expected);

    // Not ticked again: the earlier report stays as it was.
    fs::remove(t.dir / "prefix/lib/libtavrin_cfz.so");
    // The library just removed would change the list, so a report rewritten by this run would no
    // longer equal `expected`.
    t.run(false);
    EXPECT_EQ(test::read_file(report), expected);

    // A report that cannot be written is said.
    fs::remove(report);
    // A folder under the report's own name makes opening it for writing fail whatever rights the
    // user has. The file had to be removed first, as create_directories cannot put a folder in its
    // place.
    fs::create_directories(report);
    const DriverCheckModel failed = t.run(true);
    // Only the start is compared, because the reason after the colon comes from the system and its
    // wording may vary.
    EXPECT_EQ(failed.report_error.rfind("The report file " + report.string() + " could not be written: ", 0), 0u)
        << failed.report_error;
}

TEST(DriverCheck, VersionTextAndKernelDriverList) {
    test::TempDir dir;
    struct Row {
        const char* content;
        const char* version;
    };
    // The number needs digits on both sides of the point. In the second row "Version 3." has none
    // after it, so the search goes on to the next "Version " and gives 12.345. Text without such a
    // number, and an empty file, give an empty string.
    for (const Row& r : {Row{"xx ColdFire Interface Libraries Version 1.01 (", "1.01"},
                         Row{"Libraries Version 3. Libraries Version 12.345", "12.345"},
                         Row{"Libraries Version x.1", ""}, Row{"", ""}}) {
        const auto file = dir.write("lib.so", r.content);
        EXPECT_EQ(file_version_text(file), r.version) << r.content;
    }
    // A file that cannot be opened gives the same empty string as one without a banner, so a
    // caller cannot tell the two apart by this result.
    EXPECT_EQ(file_version_text(dir / "absent.so"), "");
    dir.write("proc/devices", kDevices);
    // "sd" is left out as a block device, and major 4 gives both tty and ttyS, as the set is built
    // from names and not from numbers.
    EXPECT_EQ(char_drivers(dir / "proc"), (std::set<std::string>{"mem", "tty", "ttyS", "ppdev", "usb", "usb_device"}));
    EXPECT_TRUE(char_drivers(dir / "nothing").empty());
}

}  // namespace
}  // namespace varnok::utilities
