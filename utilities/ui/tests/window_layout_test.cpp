// Rudmere's, Portvell's and Kestrum's windows checked whole at the size they open with:
// Rudmere's after an unsecure of a secured ColdFire V1 part through the stand-in libraries (a
// port with a long name, the message list full), Portvell's address dialog over the simulated
// parallel ports, Kestrum's after its test over a fake system tree.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <set>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/shared_settings.h"
#include "probe/interface/ui/address_dialogs.h"
#include "sim/cable/simulator.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"
#include "testing/ui/window_check.h"
#include "utilities/portvell.h"
#include "utilities/ui/driver_check_window.h"
#include "utilities/ui/unsecure_window.h"

namespace varnok::utilities::ui {
namespace {

// Erases the secured part when asked.
struct Yes final : UnsecurePrompts {
    bool ask_yes_no(std::string_view) override { return true; }
    // Declines, so the model is never told that the power was cycled.
    bool power_cycle(std::string_view, std::string_view) override { return false; }
    void warning(std::string_view) override {}
};

TEST(UtilitiesWindows, EveryWindowShowsWhole) {
    // Widgets need an application object, so this precedes the first window.
    test::test_application("utilities_window_layout_test");
    test::TempDir dir;
    std::vector<std::string> problems;
    // Collects instead of failing at once, so one run reports the problems of all three windows,
    // each line prefixed with its window, as in "rudmere: ...".
    auto add = [&](const std::vector<std::string>& found, const std::string& name) {
        for (const std::string& line : found) problems.push_back(name + ": " + line);
    };

    // The test opens the same library file that the model is given below, so the ports and the
    // secured state set here are in place before the model uses it.
    DynamicLibrary coldfire;
    ASSERT_TRUE(coldfire.open(FAKE_TARGET_FULL));
    coldfire.function<void (*)(const char*)>("fake_setup")(
        "3:USB1 : VNK USB HCS08 SIM (VNK3SIM0001)|6:192.168.100.200 : Vortra Pro Programmer (VNKPRO0042)");
    coldfire.function<void (*)(const char*)>("fake_target")("secure");
    Yes yes;
    UnsecureModel::Options o;
    o.hcs08_library = FAKE_HCS08_FULL;
    o.coldfire_library = FAKE_TARGET_FULL;
    o.settings_file = dir / "Unsecure_CF.ini";
    o.prompts = &yes;
    UnsecureModel unsecure(o);
    UnsecureWindow rudmere(unsecure);
    // Showing comes before the controls are used, because the first show event runs the model's
    // form_show() and refills the port box.
    rudmere.show();
    rudmere.architecture_box().setCurrentIndex(1);
    // click() returns after the run has finished, so the check below sees the final message list.
    rudmere.unsecure_button().click();
    add(test::layout::check_window(rudmere, "rudmere"), "rudmere");
    rudmere.close();

    sim::cable::Simulator board(sim::cable::SimulatorConfig{}, system_clock());
    SharedSettings settings(dir / "registry.ini");
    Portvell portvell(board.ports(), settings);
    ParallelAddressDialog portvell_dialog(portvell.dialog());
    // The dialog is filled before it is shown and measured, so the layout is judged with its
    // contents in place.
    portvell_dialog.populate();
    portvell_dialog.show();
    add(test::layout::check_window(portvell_dialog, "portvell"), "portvell");
    portvell_dialog.hide();

    // A small device table under the temporary root stands in for the system's own, with ppdev
    // listed as a character device.
    dir.write("root/proc/devices", "Character devices:\n 99 ppdev\n180 usb\n");
    DriverCheckOptions d;
    d.system.root = dir / "root";
    d.prefix = dir / "prefix";
    d.report_file = dir / "cfg" / "driver_information.txt";
    DriverCheckModel check(d);
    DriverCheckWindow kestrum(check);
    kestrum.show();
    // The output box stays unticked, so this run is about the filled list rather than the report
    // file.
    kestrum.test_button().click();
    add(test::layout::check_window(kestrum, "kestrum"), "kestrum");
    kestrum.close();

    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    std::set<std::string> checked = {"varnok::utilities::ui::UnsecureWindow", "varnok::ParallelAddressDialog",
                                     "varnok::utilities::ui::DriverCheckWindow"};
    // The set holds full class names with their namespaces; the address dialog sits directly in
    // varnok. Anything the helper returns for this set fails the test.
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
}

}  // namespace
}  // namespace varnok::utilities::ui
