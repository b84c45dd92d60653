// Rudmere, Portvell and Kestrum started offscreen (VARNOK_UTILITY_AUTORUN): each shows its
// window, prints what it shows and ends.
#include <gtest/gtest.h>

#include <QImage>

#include "offscreen_program.h"

namespace varnok::utilities {
namespace {

namespace fs = std::filesystem;

using Outcome = test::ProgramOutcome;

// The utilities run unattended (VARNOK_UTILITY_AUTORUN) and never see a simulator here.
Outcome run(const test::TempDir& dir, std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.begin(), {{"VARNOK_SIMULATOR", ""}, {"VARNOK_UTILITY_AUTORUN", "1"}});
    return test::run_offscreen(dir, argv, std::move(env));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(UtilityPrograms, RudmereStartsBesideItsLibrariesAndKeepsItsSettings) {
    test::TempDir dir;
    // The program loads its libraries from its own folder: a copy of it beside the stand-ins.
    fs::create_directories(dir / "bin");
    fs::copy_file(RUDMERE_PROGRAM, dir / "bin/Rudmere");
    fs::create_symlink(FAKE_TARGET_FULL, dir / "bin/libKelvanecf.so");
    fs::create_symlink(FAKE_HCS08_FULL, dir / "bin/libKelvane08.so");
    const std::string shot = (dir / "rudmere.png").string();
    const Outcome r = run(dir, {(dir / "bin/Rudmere").string()},
                          {{"FAKE_TARGET_PORTS", "3:USB1 : VNK Orvane|3:USB2 : VNK Orvane"}, {"VARNOK_SCREENSHOT", shot}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Rudmere: message \"Varnok - CFV1/HCS08 Unsecure - Version 1.00\"\n"
                     "Rudmere: 2 ports of \"VNK Orvane / DEMO board (USB)\"\n");
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot), "PNG"));
    EXPECT_GT(image.width(), 300);
    EXPECT_TRUE(contains(test::read_file(dir / "cfg/Unsecure_CF.ini"), "FREQUENCY=48000000")) << "written at close";

    // Without its libraries it still starts and says why nothing can be done (a copy in a
    // folder of its own: the built program has the real libraries beside it).
    fs::create_directories(dir / "bare");
    fs::copy_file(RUDMERE_PROGRAM, dir / "bare/Rudmere");
    const Outcome bare = run(dir, {(dir / "bare/Rudmere").string()});
    ASSERT_EQ(bare.code, 0) << bare.err;
    EXPECT_TRUE(contains(bare.out, "Rudmere: message \"Cannot load library ")) << bare.out;
    EXPECT_TRUE(contains(bare.err, "DLL Load Warning : ")) << "the box goes to standard error unattended: " << bare.err;

    const Outcome extra = run(dir, {RUDMERE_PROGRAM, "something"});
    EXPECT_EQ(extra.code, 1);
    EXPECT_TRUE(contains(extra.err, "takes no arguments")) << extra.err;
}

TEST(UtilityPrograms, PortvellShowsTheKernelsPortsUnderAnotherRoot) {
    test::TempDir dir;
    dir.write("root/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
    dir.write("cfg/registry.ini", "[Software\\Varnok\\Parallel Port]\nvirtuallpt3=956\n");
    const Outcome r = run(dir, {PORTVELL_PROGRAM, "--root", (dir / "root").string()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Portvell: LPT1 Detected via BIOS at Hex Address 0378. [Use Hex Address]\n"
                     "Portvell: LPT2 not listed in BIOS. [Disabled]\n"
                     "Portvell: LPT3 not listed in BIOS. Currently specified at 03BC. [Use Hex Address]\n"
                     "Portvell: LPT4 not listed in BIOS. [Disabled]\n"
                     "Portvell: LPT5 not listed in BIOS. [Disabled]\n");
    EXPECT_EQ(test::read_file(dir / "cfg/registry.ini"), "[Software\\Varnok\\Parallel Port]\nvirtuallpt3=956\n")
        << "closed without OK: nothing written";

    for (const auto& bad : std::vector<std::vector<std::string>>{{PORTVELL_PROGRAM, "--root", (dir / "none").string()},
                                                                 {PORTVELL_PROGRAM, "--colour"}}) {
        const Outcome refused = run(dir, bad);
        EXPECT_EQ(refused.code, 1) << bad.back();
        EXPECT_FALSE(refused.err.empty());
    }
}

TEST(UtilityPrograms, KestrumChecksAnInstallAndWritesItsReport) {
    test::TempDir dir;
    dir.write("root/proc/devices", "Character devices:\n  4 ttyS\n 99 ppdev\n189 usb_device\n");
    fs::create_directories(dir / "root/dev/bus/usb");
    dir.write("prefix/lib/libtavrin_cfz.so", "ColdFire Interface Libraries Version 1.01 (x)");
    const Outcome r = run(dir, {KESTRUM_PROGRAM, "--root=" + (dir / "root").string(), "--prefix", (dir / "prefix").string()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "(detected) " + (dir / "prefix/lib/libtavrin_cfz.so").string() + " (Version 1.01)\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR!!!!!! " + (dir / "prefix/lib/libtavrin_hcs08z.so").string() + " not found\n    Fix: "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "(detected) kernel driver usbfs")) << r.out;
    EXPECT_TRUE(contains(r.out, "4 found, 5 missing.")) << r.out;
    std::string report = test::read_file(dir / "cfg/driver_information.txt");
    std::string expected = r.out;
    for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
        expected.replace(at, 1, "\r\n");
    EXPECT_EQ(report, expected);
}

}  // namespace
}  // namespace varnok::utilities
