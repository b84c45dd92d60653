// The cable firmware update against the simulated cables: identification finds a newer
// image beside the program, the update window's Yes rewrites the cable's update block and
// the cable comes back with the new version; damaged images are refused before anything is
// touched; a fault while programming leaves the boot firmware, from which the update is
// tried again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "probe/hcs08/firmware_cable.h"
#include "probe/interface/firmware_update.h"
#include "sim_rig.h"

namespace varnok::hcs08::bdm::testing {
namespace {

namespace fs = std::filesystem;
using sim::cable::CableFirmware;

// Each instance gets a directory of its own and deletes it with its contents on destruction, so
// images written by one test are not found by another.
class Folder {
public:
    Folder() {
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable array
        // rather than a string literal.
        char templ[] = "/tmp/varnok_fw_XXXXXX";
        path = ::mkdtemp(templ);
    }
    ~Folder() {
        std::error_code ec;
        // The overload with an error_code reports a failure instead of throwing, which a
        // destructor must not do.
        fs::remove_all(path, ec);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // an identification looks for it.
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    fs::path path;
};

// A 16 KB firmware block: the start of its code, its version text at 0x58, and nothing at
// the marker and checksum bytes (the update writes those).
std::vector<std::uint8_t> block(const char* version) {
    std::vector<std::uint8_t> b(0x4000, 0xFF);
    // Bytes from 0x3000 up stay 0xFF. As 7 is odd, the pattern runs through all 256 byte values
    // before it repeats; b[2], for one, is 0x11. The version text goes over the pattern afterwards
    // and must have at least four characters, as in 4.09.
    for (std::size_t i = 0; i < 0x3000; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    b[0] = 0x00;
    b[1] = 0x88;
    for (int i = 0; i < 4; ++i) b[0x58 + i] = static_cast<std::uint8_t>(version[i]);
    return b;
}

// The window's part: Yes as often as the test says, the look it was left in.
class ScriptedWindow final : public FirmwareUpdateView {
public:
    // Runs the update up to yes times and stops at the first success: with yes at 2 and a first
    // run that fails, results is {false, true}. before_retry follows each failed run, even when no
    // further run comes. asked is taken before the hooks and last after the final run, so a test
    // that needs a state in between has to copy it in a hook.
    void show_modal(FirmwareUpdate& update) override {
        ++shown;
        asked = update.display();
        if (before_yes) before_yes();
        for (int i = 0; i < yes; ++i) {
            results.push_back(update.run());
            if (results.back()) break;
            if (before_retry) before_retry();
        }
        last = update.display();
    }
    // Hands the step text to the test as the display changes, so that a fault can be planted at a
    // chosen point of a run.
    void changed(const FirmwareUpdateDisplay& d) override {
        if (on_step) on_step(d.step);
    }
    std::function<void(const std::string&)> on_step;
    int yes = 1;
    int shown = 0;
    std::function<void()> before_yes, before_retry;
    std::vector<bool> results;
    FirmwareUpdateDisplay asked, last;
};

// A complete set-up for one cable: image folder, simulated rig, update and scripted window.
// Members are initialised in the order they are declared, so folder, rig, cable and window must
// stay above update, which is built from them. The callbacks keep this, so a Board must stay where
// it was constructed. A refused image leaves its message in refused.
struct Board {
    explicit Board(const sim::cable::SimulatorConfig& config, int port)
        : rig(config, port),
          cable(rig.bdm),
          update(cable, &window,
                 FirmwareUpdate::Setup{{folder.path}, &rig.clock, [this](std::string_view l) { refused.emplace_back(l); }}) {
        rig.bdm.cable().set_firmware_check([this](const FirmwareCheckRequest& r) { update.check_interface_firmware(r); });
    }
    // The first identification of the program run, which offers the update.
    void identify() {
        {
            // The identity is read, changed and stored whole, so its other fields keep their
            // values. The pending flag is set on each call, which lets a test call identify()
            // again to stand for another program run.
            CableIdentity id = rig.bdm.cable().identity();
            id.firmware_check_pending = true;
            rig.bdm.cable().set_identity(id);
        }
        rig.bdm.cable().detect_interface();
    }
    sim::cable::CableCore& core() {
        return rig.sim->cable();
    }
    bool line_seen(std::string_view text) const { return rig.has_line(text); }

    Folder folder;
    SimRig rig;
    Hcs08FirmwareCable cable;
    ScriptedWindow window;
    FirmwareUpdate update;
    std::vector<std::string> refused;
};

SimSetup usb_cable() { return SimSetup{}; }  // full-speed cable, firmware 4.08

TEST(FirmwareUpdate, ANewerImageUpdatesTheUsbCable) {
    Board b(usb_cable().config(), 21);
    // Against the cable's 4.08 the first image is older and the second newer, so only 4.09 may be
    // offered, although three files carry the right base name.
    b.folder.write("USBORVANEENS.407", write_firmware_image("USBORVANEENS", "4.07", 0x0F8000, block("4.07")));
    b.folder.write("USBORVANEENS.409", write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, block("4.09")));
    b.folder.write("USBORVANEENS.4X9", "not a version: ignored");
    b.identify();
    ASSERT_EQ(b.window.shown, 1) << ::testing::PrintToString(b.refused);
    EXPECT_EQ(b.window.asked.current, "4.08");
    EXPECT_EQ(b.window.asked.update, "4.09");
    EXPECT_TRUE(b.window.asked.yes_no_visible) << "the window asks before anything happens";
    ASSERT_EQ(b.window.results, std::vector<bool>{true}) << ::testing::PrintToString(b.update.steps());
    EXPECT_EQ(b.core().running(), CableFirmware::updated);
    EXPECT_TRUE(b.core().updated_firmware_valid());
    const auto& steps = b.update.steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Success. Version is 400."), steps.end())
        << "the update runs in the boot firmware";
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Orvane Cable Rom Versions - 4.09(Updated)/4.00(Original)"),
              steps.end())
        << ::testing::PrintToString(steps);
    EXPECT_EQ(steps.back(), "All steps completed successfully.");
    EXPECT_EQ(b.window.last.look, FirmwareUpdateDisplay::Look::succeeded);
    EXPECT_EQ(b.window.last.detected, "Firmware update successful.");
    EXPECT_EQ(b.window.last.current, "4.09");
    // After the restart the cable reports its new version, and it still carries commands.
    EXPECT_EQ(b.rig.bdm.cable().identity().cable_version_minor, 9);
    EXPECT_TRUE(b.line_seen("detected - Flash Version 4.09"));
    EXPECT_TRUE(b.rig.bdm.connection().debugger_connect_target());
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(b.core().complaints().empty()) << b.core().complaints().front();

    // The next program run has nothing newer to offer.
    b.identify();
    // The count is still 1 because the cable now runs 4.09, the same version as the newest image
    // in the folder.
    EXPECT_EQ(b.window.shown, 1);
}

TEST(FirmwareUpdate, DamagedImagesAreRefusedBeforeAnythingIsErased) {
    const std::string good = write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, block("4.09"));
    std::string bad_checksum = good;
    // From the line break, an S2 record has its type at +1, its count at +3, a six-digit address
    // at +5 and data from +11. So +12 is the low digit of the first data byte. Swapping it for 0
    // or 1 keeps the line valid hex with an unchanged length, and only the checksum no longer
    // fits.
    const std::size_t data_line = bad_checksum.find("\nS2") + 12;
    bad_checksum[data_line] = bad_checksum[data_line] == '0' ? '1' : '0';
    // The marker is the one the parallel cable's image uses, placed in a file that is named for
    // the USB cable.
    std::string wrong_marker = write_firmware_image("ORVANEENS", "4.09", 0x0F8000, block("4.09"));
    const std::string truncated = good.substr(0, good.size() / 2);
    std::string wrong_crc = good;
    // A whole record taken out, count and end kept: the record count says so.
    const std::size_t cut = wrong_crc.find("\nS2", 2000);
    // Erasing from one line break up to the next takes out exactly one line and leaves its
    // neighbours separated. The search starts at offset 2000 so that the gap lies inside the data.
    wrong_crc.erase(cut, wrong_crc.find('\n', cut + 1) - cut);
    // The image starts 0x100 bytes too low, so its first 256 bytes fall below the block at
    // 0x0F8000.
    std::string outside = write_firmware_image("USBORVANEENS", "4.09", 0x0F7F00, block("4.09"));
    for (const auto& [what, text] : std::vector<std::pair<std::string, std::string>>{{"bad checksum", bad_checksum},
                                                                                     {"wrong marker", wrong_marker},
                                                                                     {"truncated", truncated},
                                                                                     {"record missing", wrong_crc},
                                                                                     {"outside the block", outside}}) {
        // Each case gets a fresh board, and the file name promises 4.09 against the cable's 4.08.
        // The refusal therefore has to come from the content and not from the version in the name.
        Board b(usb_cable().config(), 21);
        b.folder.write("USBORVANEENS.409", text);
        // A copy of the 16 KB update block, 0x4000 to 0x7FFF in the simulated memory, to compare
        // with after the refusal.
        const std::vector<std::uint8_t> before(b.core().memory().begin() + 0x4000, b.core().memory().begin() + 0x8000);
        b.identify();
        EXPECT_EQ(b.window.shown, 0) << what;
        ASSERT_EQ(b.refused.size(), 1u) << what;
        // rfind with position 0 looks only at the start of the string, so this checks the prefix
        // and leaves the reason open.
        EXPECT_EQ(b.refused[0].rfind("Firmware update refused: ", 0), 0u) << b.refused[0];
        EXPECT_TRUE(std::equal(before.begin(), before.end(), b.core().memory().begin() + 0x4000))
            << what << ": the update block was not touched";
        EXPECT_EQ(b.core().running(), CableFirmware::updated) << what;
        EXPECT_EQ(b.rig.bdm.cable().identity().cable_version_minor, 8) << what;
        EXPECT_TRUE(b.rig.bdm.connection().debugger_connect_target()) << what << ": the cable keeps working";
    }
}

TEST(FirmwareUpdate, AFaultWhileProgrammingLeavesTheBootFirmwareAndASecondTrySucceeds) {
    Board b(usb_cable().config(), 21);
    b.folder.write("USBORVANEENS.409", write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, block("4.09")));
    b.window.yes = 2;
    // The fault is planted once the window is open, after identification, so it hits the first
    // run. It is good for one failure, which leaves the second run undisturbed.
    b.window.before_yes = [&] { b.core().firmware_faults().fail_programs = 1; };
    CableFirmware after_failure = CableFirmware::updated;
    FirmwareUpdateDisplay failed;
    // The state between the two runs must be copied here, because the successful retry replaces
    // both the running firmware and the display.
    b.window.before_retry = [&] {
        after_failure = b.core().running();
        failed = b.update.display();
    };
    b.identify();
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    ASSERT_EQ(b.window.results, (std::vector<bool>{false, true})) << ::testing::PrintToString(b.update.steps());
    EXPECT_EQ(after_failure, CableFirmware::original) << "the cable waits in its boot firmware";
    EXPECT_EQ(failed.look, FirmwareUpdateDisplay::Look::failed);
    EXPECT_EQ(failed.detected, "Firmware update failed. Retry?");
    EXPECT_EQ(failed.step, "Programming MCU flash bytes at Address $000F8000 : ERROR!!!");
    EXPECT_TRUE(failed.yes_no_visible);
    EXPECT_EQ(b.core().running(), CableFirmware::updated);
    EXPECT_EQ(b.rig.bdm.cable().identity().cable_version_minor, 9);
}

TEST(FirmwareUpdate, ARowWhoseAnswerIsLostFailsTheRunAndTheRetrySucceeds) {
    Board b(usb_cable().config(), 21);
    b.folder.write("USBORVANEENS.409", write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, block("4.09")));
    b.window.yes = 2;
    bool struck = false;
    b.window.on_step = [&](const std::string& step) {
        // The reply is dropped after the row at $000F9000, 0x1000 bytes into the block, so the run
        // fails with part of the image already written. The retry passes the same address again;
        // struck keeps it from losing a reply too.
        if (!struck && step == "Programming MCU flash bytes at Address $000F9000 : Success.") {
            b.rig.faults().drop_replies = 1;
            struck = true;
        }
    };
    CableFirmware after_failure = CableFirmware::updated;
    b.window.before_retry = [&] { after_failure = b.core().running(); };
    b.identify();
    ASSERT_EQ(b.window.results, (std::vector<bool>{false, true})) << ::testing::PrintToString(b.update.steps());
    EXPECT_EQ(after_failure, CableFirmware::original);
    EXPECT_EQ(b.rig.dialog.shown, 0) << "the update's own failure display, not the connection dialog";
    EXPECT_EQ(b.core().running(), CableFirmware::updated);
    EXPECT_EQ(b.rig.bdm.cable().identity().cable_version_minor, 9);
}

TEST(FirmwareUpdate, AnEraseBlockThatFailsTwiceIsTriedAThirdTime) {
    Board b(usb_cable().config(), 21);
    b.folder.write("USBORVANEENS.409", write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, block("4.09")));
    // yes stays at 1, so the single true in results shows that both failed erases were repeated
    // within one run, without another Yes from the window.
    b.window.before_yes = [&] { b.core().firmware_faults().fail_erases = 2; };
    b.identify();
    EXPECT_EQ(b.window.results, std::vector<bool>{true}) << ::testing::PrintToString(b.update.steps());
}

TEST(FirmwareUpdate, TheParallelCableIsUpdatedProtectedAndWokenIntoTheNewFirmware) {
    sim::cable::SimulatorConfig config;
    config.transport = sim::cable::CableTransport::Parallel;
    // The default personality replaces the whole cable struct, so the version has to be set after
    // it. Major 4 and minor 3 make 4.03, one step below the 4.04 image.
    config.cable = sim::cable::default_personality(config.transport);
    config.cable.major = 4;
    config.cable.minor = 3;
    Board b(config, 1);
    b.folder.write("ORVANEENS.404", write_firmware_image("ORVANEENS", "4.04", 0x8000, block("4.04")));
    b.identify();
    ASSERT_EQ(b.window.results, std::vector<bool>{true}) << ::testing::PrintToString(b.update.steps());
    EXPECT_EQ(b.core().running(), CableFirmware::updated);
    EXPECT_EQ(b.core().memory()[0xFF7E], 0x80) << "the block is protected";
    EXPECT_EQ(b.rig.bdm.cable().identity().cable_version_minor, 4);
    // The version alone would not show which wake byte the host now keeps for this cable, so that
    // is checked separately.
    EXPECT_EQ(b.rig.bdm.cable().identity().cable_wake_data, 0xAA);
}

TEST(FirmwareUpdate, TheProgrammerGetsItsImageWithLengthAndCrcAndRestarts) {
    sim::cable::SimulatorConfig config;
    // Only the serial programmer is enabled, so no other kind of interface can be identified in
    // its place.
    config.interfaces = {.usb = false, .usb_hs = false, .parallel = false, .serial_programmer = true,
                         .udp_programmer = false, .usb_programmer = false};
    Folder folder;
    SimRig rig(config, 41);  // COM1
    // Board builds its firmware cable without a programmer link, so this test puts the parts
    // together itself, in the same order: each object refers to ones declared before it.
    Hcs08FirmwareCable cable(rig.bdm, {}, &rig.cables.programmer_link());
    ScriptedWindow window;
    FirmwareUpdate update(cable, &window, FirmwareUpdate::Setup{{folder.path}, &rig.clock, {}});
    rig.bdm.cable().set_firmware_check([&](const FirmwareCheckRequest& r) { update.check_interface_firmware(r); });
    // 1000 is not a multiple of 256, so a length rounded up to whole pages would be 1024 and would
    // not match the image.
    std::vector<std::uint8_t> image(1000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31);
    folder.write("VORTRAPROENS.626", write_firmware_image("VORTRAPROENS", "6.26", 0x0FF80000, image));
    {
        CableIdentity id = rig.bdm.cable().identity();
        id.firmware_check_pending = true;
        rig.bdm.cable().set_identity(id);
    }
    rig.bdm.cable().detect_interface();
    ASSERT_EQ(window.results, std::vector<bool>{true}) << ::testing::PrintToString(update.steps());
    const auto& programmer = rig.sim->programmer();
    EXPECT_EQ(programmer.installed_images(), 1u) << "length and CRC record matched the image";
    // Comparing whole vectors checks the order as well, and an extra, missing or repeated sector
    // erase would show.
    EXPECT_EQ(programmer.erased_sectors(), (std::vector<std::uint8_t>{16, 17, 18, 19, 20, 21, 22, 23}));
    const auto& steps = update.steps();
    // The address in the step text is the programmer's $00010000, not the 0x0FF80000 given to the
    // image file.
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Programming MCU flash bytes at Address $00010000."), steps.end())
        << ::testing::PrintToString(steps);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "FPGA Version is FPGA 2.10"), steps.end());
    EXPECT_EQ(steps.back(), "All steps completed successfully.");
}

}  // namespace
}  // namespace varnok::hcs08::bdm::testing
