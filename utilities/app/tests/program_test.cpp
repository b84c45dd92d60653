// Rudmere, Portvell and Kestrum started offscreen (VARNOK_UTILITY_AUTORUN): each shows its
// window, prints what it shows and ends.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <sstream>

#include "testing/offscreen_program.h"

namespace varnok::utilities {
namespace {

namespace fs = std::filesystem;

using Outcome = test::ProgramOutcome;

// The utilities run unattended (VARNOK_UTILITY_AUTORUN) and never see a simulator here.
Outcome run(const test::TempDir& dir, std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env = {}) {
    // The defaults go in front, so an entry the caller passes for the same name follows them;
    // run_unsecure counts on this to replace the empty VARNOK_SIMULATOR with a simulated part.
    env.insert(env.begin(), {{"VARNOK_SIMULATOR", ""}, {"VARNOK_UTILITY_AUTORUN", "1"}});
    return test::run_offscreen(dir, argv, std::move(env));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(UtilityPrograms, RudmereStartsBesideItsLibrariesAndKeepsItsSettings) {
    test::TempDir dir;
    // The program loads its libraries from its own folder: a copy of it beside the stand-ins.
    fs::create_directories(dir / "bin");
    // It has to be a real copy: the program finds its folder through /proc/self/exe, which
    // resolves links, so a symlink would lead back to the build folder and the libraries there.
    // The libraries themselves may be links, since they are opened by their path in that folder.
    fs::copy_file(RUDMERE_PROGRAM, dir / "bin/Rudmere");
    fs::create_symlink(FAKE_TARGET_FULL, dir / "bin/libKelvanecf.so");
    fs::create_symlink(FAKE_HCS08_FULL, dir / "bin/libKelvane08.so");
    const std::string shot = (dir / "rudmere.png").string();
    // The two port entries separated by "|" are the "2 ports" expected in the output below.
    const Outcome r = run(dir, {(dir / "bin/Rudmere").string()},
                          {{"FAKE_TARGET_PORTS", "3:USB1 : VNK Orvane|3:USB2 : VNK Orvane"}, {"VARNOK_SCREENSHOT", shot}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // No architecture is chosen, so the autorun prints the message list once and then the port
    // line. Comparing the whole text also catches any additional line.
    EXPECT_EQ(r.out, "Rudmere: message \"Varnok - CFV1/HCS08 Unsecure - Version 1.00\"\n"
                     "Rudmere: 2 ports of \"VNK Orvane / DEMO board (USB)\"\n");
    QImage image;
    // Decoding the file shows that a real picture was saved, not just that a file appeared.
    ASSERT_TRUE(image.load(QString::fromStdString(shot), "PNG"));
    EXPECT_GT(image.width(), 300);
    EXPECT_TRUE(contains(test::read_file(dir / "cfg/Unsecure_CF.ini"), "FREQUENCY=48000000")) << "written at close";

    // Without its libraries it still starts and says why nothing can be done (a copy in a
    // folder of its own: the built program has the real libraries beside it).
    fs::create_directories(dir / "bare");
    fs::copy_file(RUDMERE_PROGRAM, dir / "bare/Rudmere");
    const Outcome bare = run(dir, {(dir / "bare/Rudmere").string()});
    // Missing libraries are reported in the window's message list and do not make the start fail,
    // hence exit code 0.
    ASSERT_EQ(bare.code, 0) << bare.err;
    EXPECT_TRUE(contains(bare.out, "Rudmere: message \"Cannot load library ")) << bare.out;
    EXPECT_TRUE(contains(bare.err, "DLL Load Warning : ")) << "the box goes to standard error unattended: " << bare.err;

    // The argument is refused before the display check and before QApplication exists, so this run
    // needs no libraries beside it.
    const Outcome extra = run(dir, {RUDMERE_PROGRAM, "something"});
    EXPECT_EQ(extra.code, 1);
    EXPECT_TRUE(contains(extra.err, "takes no arguments")) << extra.err;
}

#ifdef RUDMERE_REAL_LIBRARIES
// Rudmere as built, with the links to the real libraries beside it, on simulated parts; the
// test rig's settings choose the architecture and give the answers.
struct UnsecureOutcome {
    Outcome program;
    std::vector<std::vector<std::string>> runs;  // the message list after each unsecure
    std::vector<std::string> questions;          // the erase questions with their answers
    bool power_cycle_asked = false;
};

// Runs the built program once with the rig's settings and sorts what it prints: message lists come
// from standard output, questions and the power cycle box from standard error. The settings are
// added after the caller's own entries.
UnsecureOutcome run_unsecure(const test::TempDir& dir, const std::string& simulator, const std::string& fault,
                             const std::string& architectures, const std::string& answers,
                             std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.end(), {{"VARNOK_SIMULATOR", simulator},
                           {"VARNOK_SIM_FAULT", fault},
                           {"VARNOK_UTILITY_UNSECURE", architectures},
                           {"VARNOK_UTILITY_ANSWERS", answers}});
    UnsecureOutcome r;
    // Cases share one folder, and the program writes its settings file at close; removing it lets
    // each run start from the defaults instead of the interface kept by the run before.
    fs::remove_all(dir / "cfg");
    r.program = run(dir, {RUDMERE_PROGRAM}, std::move(env));
    std::istringstream out(r.program.out);
    const std::string message = "Rudmere: message \"";
    for (std::string line; std::getline(out, line);) {
        // An "unsecure" line opens a new list and the message lines after it join that list;
        // messages before the first one are dropped. For the message " Done." the line has 25
        // characters and the prefix 18, so 25 - 18 - 1 = 6 are kept, with the leading blank but
        // without the closing quote.
        if (line.rfind("Rudmere: unsecure \"", 0) == 0) r.runs.emplace_back();
        else if (line.rfind(message, 0) == 0 && !r.runs.empty() && line.back() == '"')
            r.runs.back().push_back(line.substr(message.size(), line.size() - message.size() - 1));
    }
    std::istringstream err(r.program.err);
    for (std::string line; std::getline(err, line);) {
        // The 9 characters of "Rudmere: " are cut off, which leaves the question followed by its
        // answer.
        if (line.rfind("Rudmere: Device is secure. Erase? ", 0) == 0) r.questions.push_back(line.substr(9));
        if (line.rfind("Rudmere: Power Cycle Dialog: ", 0) == 0) r.power_cycle_asked = true;
    }
    return r;
}

// Compares whole lines, so a longer message that merely contains the text does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each case is a separate run of the program, checked in three ways: the exact message list, the
// questions asked, and the option byte left in the part's memory.
TEST(RudmereOnSimulatedParts, UnsecuresASecuredHcs08PartOnlyAfterYes) {
    test::TempDir dir;
    dir.write("hcs08_secured.ini", "[simulator]\nfamily=hcs08\n[target]\nsecured=1\n");
    const std::string secured = (dir / "hcs08_secured.ini").string();
    const std::string version = "HCS08 BDM Interface Libraries Version 1.22 (https://www.varnok.example/)";
    const std::string not_erased = "Nothing was erased. The device stays secured.";
    struct Case {
        const char* name;
        std::string simulator;
        const char* fault;
        const char* answers;
        std::vector<std::string> lines;
        std::vector<std::string> questions;
        // A negative value skips the memory check for that case.
        int nvopt;  // the option byte as the part is left: 0xFF secured, 0xFE unsecured after reset
    };
    // An empty answer list stands for nobody being there, so the question is answered No. The dead
    // cable is given a "yes" as well, to show that a waiting answer erases nothing when no
    // question is reached.
    const Case cases[] = {
        {"secured, answered Yes", secured, "none", "yes",
         {version, "Device is secured. Erasing ...", " Done.", "Device has been Unsecured."},
         {"Device is secure. Erase? Yes"}, 0xFE},
        {"secured, unattended: No", secured, "none", "", {version, not_erased}, {"Device is secure. Erase? No"}, 0xFF},
        {"already unsecure", "hcs08", "none", "yes", {version, "Device is already unsecure."}, {}, -1},
        {"the cable does not answer", secured, "cable_dead", "yes", {version, "Unable to reset device."}, {}, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path memory = dir / "memory.bin";
        // Without this, a run that wrote no image would be judged by the one from the case before.
        fs::remove(memory);
        const UnsecureOutcome r = run_unsecure(dir, c.simulator, c.fault, "HCS08", c.answers,
                                               {{"VARNOK_SIM_MEMORY", memory.string()}});
        ASSERT_EQ(r.program.code, 0) << r.program.out << r.program.err;
        ASSERT_EQ(r.runs.size(), 1u) << r.program.out;
        // The full list in order is compared, so an erase message in a case that must not erase
        // fails here.
        EXPECT_EQ(r.runs[0], c.lines);
        EXPECT_EQ(r.questions, c.questions) << r.program.err;
        if (c.nvopt >= 0) {
            // The board's memory as the library left it when it was unloaded.
            const std::string image = test::read_file(memory);
            // 0x10000 bytes are the whole 16-bit address space, so an address can be used directly
            // as the index below; the size check also keeps that index in range.
            ASSERT_EQ(image.size(), 0x10000u);
            // Plain char may be signed: without the cast, 0xFE would be read as -2 and never equal
            // 254.
            EXPECT_EQ(static_cast<std::uint8_t>(image[0xFFBF]), c.nvopt);
        }
    }
}

// Only the first line, the last line and the ones that tell whether an erase began are fixed here,
// so other messages between them may change without failing the test.
TEST(RudmereOnSimulatedParts, UnsecuresASecuredColdFireV1PartOnlyAfterYes) {
    test::TempDir dir;
    dir.write("cfv1_secured.ini", "[simulator]\nfamily=cfv1\ninterfaces=usb\n[target]\nsecured=1\n");
    dir.write("hcs08_board.ini", "[simulator]\nfamily=hcs08\n");
    const std::string secured = (dir / "cfv1_secured.ini").string();
    const std::string detected = "Interface Cable Detected.";
    const std::string erasing = "Device is secured. Erasing ...";
    {
        SCOPED_TRACE("secured, answered Yes");
        const UnsecureOutcome r = run_unsecure(dir, secured, "none", "CFV1", "yes");
        ASSERT_EQ(r.runs.size(), 1u) << r.program.out << r.program.err;
        const auto& lines = r.runs[0];
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), detected);
        EXPECT_TRUE(has_line(lines, "Device is Secure.")) << r.program.out;
        EXPECT_TRUE(has_line(lines, erasing)) << r.program.out;
        EXPECT_EQ(lines.back(), "Device is Unsecure.");
        // The list must be known to have an entry before its first one is read; ASSERT leaves the
        // test, where EXPECT would go on to the access.
        ASSERT_FALSE(r.questions.empty());
        EXPECT_EQ(r.questions[0], "Device is secure. Erase? Yes");
    }
    {
        // Unattended, every question is answered No: nothing is erased, and the part the
        // library still holds is found secured by a second unsecure in the same program.
        SCOPED_TRACE("secured, unattended: No, twice");
        // Two names in one setting give two presses of the button in one process, so two lists are
        // expected.
        const UnsecureOutcome r = run_unsecure(dir, secured, "none", "CFV1,CFV1", "");
        ASSERT_EQ(r.runs.size(), 2u) << r.program.out << r.program.err;
        for (const auto& lines : r.runs) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), detected);
            EXPECT_TRUE(has_line(lines, "Device is Secure.")) << r.program.out;
            EXPECT_FALSE(has_line(lines, erasing)) << r.program.out;
            EXPECT_EQ(lines.back(), "Nothing was erased. The device stays secured.");
        }
        ASSERT_FALSE(r.questions.empty());
        // How many questions are asked is left open; what counts is that none was answered Yes.
        for (const std::string& q : r.questions) EXPECT_EQ(q, "Device is secure. Erase? No");
    }
    {
        SCOPED_TRACE("already unsecure");
        const UnsecureOutcome r = run_unsecure(dir, "cfv1", "none", "CFV1", "yes");
        ASSERT_EQ(r.runs.size(), 1u) << r.program.out << r.program.err;
        ASSERT_FALSE(r.runs[0].empty());
        EXPECT_EQ(r.runs[0].front(), detected);
        EXPECT_EQ(r.runs[0].back(), "Device is Unsecure.");
        // A "yes" was ready, yet a part that is not secured must bring neither an erase nor a
        // question.
        EXPECT_FALSE(has_line(r.runs[0], erasing));
        EXPECT_TRUE(r.questions.empty()) << r.program.err;
    }
    {
        SCOPED_TRACE("the cable does not answer");
        const UnsecureOutcome r = run_unsecure(dir, secured, "cable_dead", "CFV1", "yes");
        ASSERT_EQ(r.runs.size(), 1u) << r.program.out << r.program.err;
        // The exact list also shows that the line about a detected cable is absent.
        EXPECT_EQ(r.runs[0], (std::vector<std::string>{"ERROR - Trying to contact interface CABLE.",
                                                       "  Check LPT/USB port, POWER, and Connections."}));
        EXPECT_TRUE(r.questions.empty()) << r.program.err;
    }
    {
        // An HCS08 board: the cable is there for the ColdFire library too (it serves the port
        // list), but no ColdFire part answers behind it.
        SCOPED_TRACE("an HCS08 board");
        const UnsecureOutcome r = run_unsecure(dir, (dir / "hcs08_board.ini").string(), "none", "CFV1", "yes");
        ASSERT_EQ(r.runs.size(), 1u) << r.program.out << r.program.err;
        ASSERT_FALSE(r.runs[0].empty());
        EXPECT_EQ(r.runs[0].front(), detected);
        // The front line proves the cable was found, so the failure lies with the part behind it
        // and not with the connection.
        EXPECT_EQ(r.runs[0].back(), "Unable to reset device.");
        EXPECT_TRUE(r.questions.empty()) << r.program.err;
    }
}

TEST(RudmereOnSimulatedParts, TheTestRigsSettingsServeOnlyAnUnattendedRunWithoutAScreen) {
    test::TempDir dir;
    dir.write("hcs08_secured.ini", "[simulator]\nfamily=hcs08\n[target]\nsecured=1\n");
    const std::string secured = (dir / "hcs08_secured.ini").string();
    // Another platform than offscreen stands for a screen: no unsecure runs, nothing answered.
    const UnsecureOutcome r = run_unsecure(dir, secured, "none", "HCS08", "yes", {{"QT_QPA_PLATFORM", "minimal"}});
    // The autorun is still on, so the window closes by itself and the run ends normally; only the
    // rig's two settings are dropped.
    ASSERT_EQ(r.program.code, 0) << r.program.out << r.program.err;
    EXPECT_TRUE(r.runs.empty()) << r.program.out;
    EXPECT_TRUE(r.questions.empty()) << r.program.err;
    EXPECT_TRUE(contains(r.program.err, "VARNOK_UTILITY_UNSECURE and VARNOK_UTILITY_ANSWERS are ignored"))
        << r.program.err;
    // Words the rig does not know end the program before anything is done.
    for (const auto& [architectures, answers] : std::vector<std::pair<std::string, std::string>>{
             {"HCS08", "yes,maybe"}, {"HCS12", "yes"}}) {
        // The first pair has a known architecture and fails on the word "maybe"; the second fails
        // on the architecture. Both settings are parsed before the model is built, so exit code 1
        // comes before any button press.
        const UnsecureOutcome bad = run_unsecure(dir, secured, "none", architectures, answers);
        EXPECT_EQ(bad.program.code, 1) << architectures << " " << answers;
        EXPECT_TRUE(bad.runs.empty());
        EXPECT_FALSE(bad.program.err.empty());
    }
}
#endif

TEST(UtilityPrograms, PortvellShowsTheKernelsPortsUnderAnotherRoot) {
    test::TempDir dir;
    // The kernel lists addresses in decimal: 888 is 0x378, shown as 0378 for LPT1.
    dir.write("root/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
    // 956 is 0x3BC, the 03BC expected for LPT3, which has no kernel entry and is known only from
    // this setting.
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
                                                                 {PORTVELL_PROGRAM, "--colour"},
                                                                 {PORTVELL_PROGRAM, "--root"},
                                                                 {PORTVELL_PROGRAM, "--root="},
                                                                 {PORTVELL_PROGRAM, "--prefix", dir.path().string()}}) {
        // The commands cover a folder that does not exist, an unknown option, both spellings of a
        // missing folder, and an option that belongs to another utility. Each must end with code 1
        // and a reason.
        const Outcome refused = run(dir, bad);
        EXPECT_EQ(refused.code, 1) << bad.back();
        EXPECT_FALSE(refused.err.empty());
        if (bad.back() == "--root" || bad.back() == "--root=") {
            EXPECT_NE(refused.err.find("--root needs a folder"), std::string::npos) << refused.err;
        }
        // Kestrum's option is not offered by a program that does not take it.
        EXPECT_EQ(refused.err.find("--prefix DIR"), std::string::npos) << refused.err;
    }
}

TEST(UtilityPrograms, KestrumChecksAnInstallAndWritesItsReport) {
    test::TempDir dir;
    dir.write("root/proc/devices", "Character devices:\n  4 ttyS\n 99 ppdev\n189 usb_device\n");
    fs::create_directories(dir / "root/dev/bus/usb");
    // A text file is enough to stand as a library, because the check reads the version after the
    // marker "Libraries Version " and does not load the file.
    dir.write("prefix/lib/libtavrin_cfz.so", "ColdFire Interface Libraries Version 1.01 (x)");
    // One option is joined with "=" and the other takes the next word, so both spellings are
    // exercised.
    const Outcome r = run(dir, {KESTRUM_PROGRAM, "--root=" + (dir / "root").string(), "--prefix", (dir / "prefix").string()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "(detected) " + (dir / "prefix/lib/libtavrin_cfz.so").string() + " (Version 1.01)\n")) << r.out;
    // This library was deliberately left out of the prefix, so its line must be followed by a fix.
    EXPECT_TRUE(contains(r.out, "ERROR!!!!!! " + (dir / "prefix/lib/libtavrin_hcs08z.so").string() + " not found\n    Fix: "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "(detected) kernel driver usbfs")) << r.out;
    // The prefix holds one library and nothing else of the installation.
    EXPECT_TRUE(contains(r.out, "ERROR!!!!!! " + (dir / "prefix/bin/Quorvelw").string() + " not found\n")) << r.out;
    // This line counts the pieces of the installation alone, while the totals below cover the
    // whole check and come out one higher, 33. A piece added to or taken from the install layout
    // changes both numbers.
    EXPECT_TRUE(contains(r.out, "The installation in " + (dir / "prefix").string() + " is incomplete: 32 missing.\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "4 found, 33 missing.")) << r.out;
    std::string report = test::read_file(dir / "cfg/driver_information.txt");
    std::string expected = r.out;
    // Turns each line end into CR LF, as in the report. The search resumes at + 2, past both
    // characters; from at + 1 it would find the same line feed again and never finish. In "a\nb\n"
    // the first hit is at 1, and the next search starts at 3 and finds 4.
    for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
        expected.replace(at, 1, "\r\n");
    // Report and console must agree in everything but line ends, so text printed to only one of
    // them fails here.
    EXPECT_EQ(report, expected);
}

}  // namespace
}  // namespace varnok::utilities
