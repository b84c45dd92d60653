// The windows over their models, offscreen: what the controls show and what they start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <deque>

#include "platform/dynamic_library.h"
#include "platform/ini_file.h"
#include "testing/temp_dir.h"
#include "utilities/ui/driver_check_window.h"
#include "utilities/ui/unsecure_window.h"

namespace varnok::utilities::ui {
namespace {

// Creates the one QApplication on the first call and returns it afterwards, so each test calls
// this before making a widget. The arguments are static because QApplication keeps a reference to
// argc and needs argv for its whole life.
QApplication& app() {
    static int argc = 1;
    static char name[] = "utilities_windows_test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// Records each question and answers from the front of the queue. With {true} the first question
// gets Yes and any later one No.
struct Answers final : UnsecurePrompts {
    std::deque<bool> answers;
    std::vector<std::string> asked;
    bool ask_yes_no(std::string_view text) override {
        asked.emplace_back(text);
        // The empty test comes first because front() on an empty deque is undefined.
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        return yes;
    }
    bool power_cycle(std::string_view, std::string_view) override { return false; }
    void warning(std::string_view) override {}
};

std::vector<std::string> list_lines(QListWidget& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.count(); ++i) lines.push_back(list.item(i)->text().toStdString());
    return lines;
}

TEST(UnsecureWindow, ControlsFollowTheModelAndTheButtonRunsTheUnsecure) {
    app();
    DynamicLibrary coldfire;
    ASSERT_TRUE(coldfire.open(FAKE_TARGET_FULL));
    // Each entry is split from the next by a bar, and the number before its first colon is not
    // part of the name: "3:USB1 : VNK Orvane" appears in the box as "USB1 : VNK Orvane".
    coldfire.function<void (*)(const char*)>("fake_setup")("3:USB1 : VNK Orvane|6:192.168.0.9 : Vortra Pro");
    coldfire.function<void (*)(const char*)>("fake_target")("secure");
    test::TempDir dir;
    Answers prompts;
    // One Yes is enough, as exactly one question is expected; the check on prompts.asked below
    // confirms it.
    prompts.answers = {true};
    UnsecureModel::Options o;
    o.hcs08_library = FAKE_HCS08_FULL;
    o.coldfire_library = FAKE_TARGET_FULL;
    o.settings_file = dir / "Unsecure_CF.ini";
    o.prompts = &prompts;
    UnsecureModel model(o);
    UnsecureWindow window(model);
    EXPECT_EQ(window.windowTitle(), "Varnok CFV1/HCS08 Unsecure Program");
    // Before the window is shown the constructor's refresh has already copied the model's initial
    // state: no architecture chosen, so the button is disabled.
    EXPECT_FALSE(window.unsecure_button().isEnabled());
    EXPECT_EQ(window.unsecure_button().text(), "Perform Unsecure by Erasing Device");
    EXPECT_EQ(window.architecture_box().placeholderText(), "Select Architecture...");

    // The first show event runs form_show(), after which the port and the version line are there.
    window.show();
    ASSERT_EQ(window.port_box().count(), 1);
    EXPECT_EQ(window.port_box().itemText(0), "USB1 : VNK Orvane");
    EXPECT_EQ(list_lines(window.message_list()), std::vector<std::string>{"Varnok - CFV1/HCS08 Unsecure - Version 1.00"});

    // The change goes through the model, and the refresh rebuilds the port box, so the single
    // entry is now the other cable. Index 0 is restored afterwards so that the run uses the USB
    // port.
    window.interface_box().setCurrentIndex(3);
    ASSERT_EQ(window.port_box().count(), 1);
    EXPECT_EQ(window.port_box().itemText(0), "192.168.0.9 : Vortra Pro");
    window.interface_box().setCurrentIndex(0);

    window.architecture_box().setCurrentIndex(1);
    EXPECT_TRUE(window.unsecure_button().isEnabled());
    EXPECT_EQ(window.unsecure_button().text(), "Perform Unsecure (by Erasing) ColdFire V1 Device");
    window.unsecure_button().click();
    // The version line is gone: the model's messages no longer begin with it, so the list was
    // cleared rather than extended.
    EXPECT_EQ(list_lines(window.message_list()),
              (std::vector<std::string>{"Interface Cable Detected.", "Device is Secure.", "Device is secured. Erasing ...",
                                        "Device is Unsecure."}));
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"Device is secure. Erase?"});
    EXPECT_TRUE(window.unsecure_button().isEnabled());

    window.close();
    // Read after close(), which calls the model's form_close(). The fallback of 0 makes a missing
    // key fail the comparison.
    EXPECT_EQ(IniFile::load(dir / "Unsecure_CF.ini").read_int("CPU_SPEED", "FREQUENCY", 0), 48000000);
}

// A port's name ends with the cable's serial number, which tells two cables apart: the
// port box shows the whole of it.
TEST(UnsecureWindow, ThePortBoxShowsAPortsWholeName) {
    app();
    DynamicLibrary coldfire;
    ASSERT_TRUE(coldfire.open(FAKE_TARGET_FULL));
    // Only one port is offered, so the box must have it selected without any action from the test.
    coldfire.function<void (*)(const char*)>("fake_setup")("3:USB1 : VNK USB HCS08 SIM (VNK3SIM0001)");
    test::TempDir dir;
    Answers prompts;
    UnsecureModel::Options o;
    o.hcs08_library = FAKE_HCS08_FULL;
    o.coldfire_library = FAKE_TARGET_FULL;
    o.settings_file = dir / "Unsecure_CF.ini";
    o.prompts = &prompts;
    UnsecureModel model(o);
    UnsecureWindow window(model);
    window.show();
    QComboBox& port = window.port_box();
    ASSERT_EQ(port.currentText(), "USB1 : VNK USB HCS08 SIM (VNK3SIM0001)");
    QStyleOptionComboBox option;
    option.initFrom(&port);
    // Asks the style for the text area alone, so the frame and the drop-down arrow don't count as
    // room for the name.
    const QRect field = port.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &port);
    // The advance is the pixel width of the whole name in the box's own font; a narrower field
    // would cut off the serial number at its end.
    EXPECT_GE(field.width(), port.fontMetrics().horizontalAdvance(port.currentText()));
    window.close();
}

TEST(DriverCheckWindow, TheButtonFillsTheListAndTheBoxAsksForTheReport) {
    app();
    test::TempDir dir;
    dir.write("root/proc/devices", "Character devices:\n 99 ppdev\n");
    DriverCheckOptions o;
    o.system.root = dir / "root";
    o.prefix = dir / "prefix";
    o.report_file = dir / "cfg" / "driver_information.txt";
    DriverCheckModel model(o);
    DriverCheckWindow window(model);
    std::vector<QString> errors;
    // Replaces the modal box, which would wait for a click that never comes here, and keeps the
    // messages for checking.
    window.show_error = [&](const QString& text) { errors.push_back(text); };
    window.show();
    EXPECT_EQ(window.windowTitle(), "VNK Driver Installation Test");
    EXPECT_EQ(window.folder_label().text(), "(Autodetected)");

    window.test_button().click();
    // The label changes only through the refresh after the run, when it shows the prefix in use
    // instead of the initial text.
    EXPECT_EQ(window.folder_label().text(), QString::fromStdString((dir / "prefix").string()));
    const QStringList shown = window.list().toPlainText().split('\n');
    // The list must show one row per model line. ASSERT stops here on a mismatch, before the
    // contents are looked at.
    ASSERT_EQ(static_cast<std::size_t>(shown.size()), model.lines.size());
    EXPECT_TRUE(shown.contains("(detected) kernel driver ppdev (parallel ports through /dev/parportN)"));
    // The box is still unticked, so the first run must leave no report.
    EXPECT_FALSE(std::filesystem::exists(o.report_file));

    // Ticking stores the choice in the model through toggled, and run_test() reads the box again
    // before the check.
    window.output_box().setChecked(true);
    window.test_button().click();
    EXPECT_TRUE(std::filesystem::exists(o.report_file));
    EXPECT_TRUE(errors.empty());

    std::filesystem::remove(o.report_file);
    // A directory at the report's path makes writing a file there fail whatever rights the user
    // has, which brings out the error.
    std::filesystem::create_directories(o.report_file);
    window.test_button().click();
    // The two earlier runs added nothing, so the single entry comes from this failure.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith("The report file ")) << errors[0].toStdString();
}

}  // namespace
}  // namespace varnok::utilities::ui
