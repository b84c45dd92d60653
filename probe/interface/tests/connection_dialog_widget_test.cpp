// The Qt connection dialog shows the model's state and returns the model's result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <optional>

#include "probe/interface/address_dialogs.h"
#include "probe/interface/ui/adapter_notes_window.h"
#include "probe/interface/ui/connection_dialog.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "probe/interface/ui/qt_prompts.h"
#include "test_support.h"
#include "testing/scoped_env.h"

namespace varnok {
namespace {

struct Rig {
    test::TempDir dir;
    VirtualClock clock;
    SharedSettings registry{dir.path() / "registry.ini"};
    test::FakeParallelProvider parallel;
    test::FakeSerialProvider serial{clock};
    test::FakeUsb usb;
    ConnectionSettings settings;
    std::unique_ptr<PortList> ports;
    Rig() {
        usb.cables = {{"Cable A", "S1"}, {"Cable B", "S2"}};
        PortListServices s;
        s.port_io = &parallel;
        s.serial = &serial;
        s.usb = &usb;
        s.registry = &registry;
        s.clock = &clock;
        ports = std::make_unique<PortList>(std::move(s));
    }
};

using test::ScopedEnv;

// Clicks "Socket Programming Adapter Settings ..." in the real connection dialog, lets `act`
// work the adapter notes window that opens, then aborts the dialog. The window's caption, or
// empty when no notes window opened.
std::string with_adapter_notes(Rig& rig, const std::function<void(AdapterNotesWindow&)>& act) {
    QtConnectionDialogRunner runner(*rig.ports, rig.settings, nullptr);
    std::string opened;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QPushButton* adapter = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Socket Programming Adapter Settings ...") adapter = b;
        ASSERT_NE(adapter, nullptr);
        QTimer::singleShot(50, [&] {
            auto* notes = qobject_cast<AdapterNotesWindow*>(QApplication::activeModalWidget());
            if (!notes) {
                // A message box instead (missing data): closed, so the test goes on.
                if (QWidget* other = QApplication::activeModalWidget()) {
                    opened = "not the notes: " + other->windowTitle().toStdString();
                    QTest::keyClick(other, Qt::Key_Escape);
                }
                return;
            }
            opened = notes->windowTitle().toStdString();
            act(*notes);
            QTest::keyClick(notes, Qt::Key_Escape);
        });
        QTest::mouseClick(adapter, Qt::LeftButton);
        QTest::mouseClick(dialog->abort_button(), Qt::LeftButton);
    });
    int port = 0;
    EXPECT_EQ(runner.run(port), ModalResult::abort);
    return opened;
}

// Picks the HC(R)S08 family with a click; a key chooses the processor, then a package.
void choose_in_notes(AdapterNotesWindow& notes, int processor_keys, Qt::Key package_key) {
    QRadioButton* family = notes.family_button(1);
    QTest::mouseClick(family, Qt::LeftButton, {}, QPoint(8, family->height() / 2));
    for (int i = 0; i < processor_keys; ++i) QTest::keyClick(notes.processor_box(), Qt::Key_Down);
    // Whatever package the window opened on: the last, then the wanted one.
    QTest::keyClick(notes.package_box(), Qt::Key_End);
    QTest::keyClick(notes.package_box(), package_key);
}

// "Socket Programming Adapter Settings ..." opens the adapter notes over the connection dialog
// (in the debuggers and the programmers alike); a click on a family and keys in the lists show
// the wiring of the chosen processor's package, and the choice is kept in the config folder.
TEST(ConnectionDialogWidget, AdapterSettingsButtonShowsTheAdapterNotes) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Rig rig;
    test::TempDir config, data;
    std::ofstream(data.path() / "BDM_HEADER.INI")
        << "[MC9S08GB60]\nnum_packages=2\nPackage1_Adapter=ADP-QFP64\nPackage1_mon1=BKGD\nnote1=Keep the crystal.\n";
    std::ofstream(data.path() / "MON08_HEADER.INI") << "[MC68HC908GP32]\nnum_packages=1\nPackage1_Adapter=ADP-DIP40\n";
    std::ofstream(data.path() / "PACKAGES.INI") << "[ADP-QFP64]\npackage=64 QFP\nadapter=ADP-0064\nheaders=J1\nsocket=U1\n"
                                                   "[ADP-DIP40]\npackage=40 DIP\nadapter=ADP-0040\nheaders=J2\nsocket=U2\n";
    const ScopedEnv config_env("VARNOK_CONFIG_DIR", config.path().string());
    const ScopedEnv data_env("VARNOK_DATA_DIR", data.path().string());

    std::string part, note, pin1;
    const std::string opened = with_adapter_notes(rig, [&](AdapterNotesWindow& notes) {
        choose_in_notes(notes, 1, Qt::Key_Home);
        part = notes.part_number_label()->text().toStdString();
        note = notes.note_label(0)->text().toStdString();
        pin1 = notes.pin_label(1)->text().toStdString();
    });
    EXPECT_EQ(opened, AdapterNotesModel::caption);
    EXPECT_EQ(part, "ADP-0064");
    EXPECT_EQ(note, "Keep the crystal.");
    EXPECT_EQ(pin1, "1: BKGD");
    std::ifstream kept(config.path() / "PACKAGES.INI");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("processor_family=1"), std::string::npos) << text;
}

// The adapter data that ships in data/ (a fresh config folder): the button opens the notes,
// and each simulated part's packages show their adapter, socket and header wiring.
TEST(ConnectionDialogWidget, ShippedAdapterDataDescribesTheSimulatedParts) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    test::TempDir config;
    const ScopedEnv config_env("VARNOK_CONFIG_DIR", config.path().string());
    const ScopedEnv data_env("VARNOK_DATA_DIR", VARNOK_SHIPPED_DATA_DIR);
    struct Case {
        int processor_keys;  // Down presses in the sorted processor list
        Qt::Key package_key;
        const char* processor;
        const char* part;
        const char* connection;
        const char* pin4;
        bool pins_7_to_16;
    };
    const Case cases[] = {
        {1, Qt::Key_Home, "SIM9S08FLAT60K", "VNK-SA-QFP64",
         "Place the MCU in socket U1. Connections should be made from J1 to J2.", "4: RESET", false},
        {2, Qt::Key_Home, "SIM9S08SMALL8K", "VNK-SA-DIP16",
         "Place the MCU in socket U2. Connections should be made from J3 to J4.", "4: RESET", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processor);
        Rig rig;
        std::string processor, part, connection, vdd, pin4, note;
        bool pin10_shown = false;
        const std::string opened = with_adapter_notes(rig, [&](AdapterNotesWindow& notes) {
            choose_in_notes(notes, c.processor_keys, c.package_key);
            processor = notes.processor_box()->currentText().toStdString();
            part = notes.part_number_label()->text().toStdString();
            connection = notes.connection_label()->text().toStdString();
            pin4 = notes.pin_label(4)->text().toStdString();
            note = notes.note_label(0)->text().toStdString();
            pin10_shown = !notes.pin_label(10)->isHidden();
        });
        EXPECT_EQ(opened, AdapterNotesModel::caption);
        EXPECT_EQ(processor, c.processor);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(connection, c.connection);
        EXPECT_EQ(pin4, c.pin4);
        EXPECT_EQ(pin10_shown, c.pins_7_to_16);
        EXPECT_FALSE(note.empty());
        EXPECT_EQ(note.find("No Additional"), std::string::npos) << "each part has its notes: " << note;
    }
}

TEST(ConnectionDialogWidget, ShowsThePortsAndReturnsTheModelsResult) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    for (ModalResult wanted : {ModalResult::connect, ModalResult::hotsync, ModalResult::abort, ModalResult::closed}) {
        Rig rig;
        ConnectionDialogModel model(*rig.ports, rig.settings, nullptr);
        ConnectionDialog dialog(model);
        bool checked = false;
        QTimer::singleShot(0, &dialog, [&] {
            checked = true;
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.windowTitle().toStdString(), connection_text::caption);
            ASSERT_EQ(dialog.port_box()->count(), 2);
            EXPECT_EQ(dialog.port_box()->itemText(1).toStdString(), "USB2 : Cable B (S2)");
            EXPECT_EQ(dialog.interface_box()->currentIndex(), 1);
            dialog.port_box()->setCurrentIndex(1);
            switch (wanted) {
            case ModalResult::connect: dialog.connect_button()->click(); break;
            case ModalResult::hotsync: dialog.hotsync_button()->click(); break;
            case ModalResult::abort: dialog.abort_button()->click(); break;
            default: dialog.close(); break;
            }
        });
        const ModalResult result = dialog.run();
        EXPECT_TRUE(checked);
        EXPECT_EQ(result, wanted);
        EXPECT_EQ(model.modal_result, wanted);
        const bool opens = wanted == ModalResult::connect || wanted == ModalResult::hotsync;
        EXPECT_EQ(rig.usb.opened_cable, opens ? 2 : 0) << static_cast<int>(wanted);
        EXPECT_EQ(model.connect_mode, wanted == ModalResult::connect);
    }

    {
        // Shown at start because the user asked for it: the top text says so; the port is
        // chosen with the arrow key and Connect with a click.
        Rig rig;
        ConnectionDialogModel model(*rig.ports, rig.settings, nullptr);
        ConnectionDialog dialog(model);
        std::vector<std::string> texts;
        QTimer::singleShot(0, &dialog, [&] {
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (label->isVisible()) texts.push_back(label->text().toStdString());
            dialog.port_box()->setFocus();
            QTest::keyClick(dialog.port_box(), Qt::Key_Down);
            QTest::mouseClick(dialog.connect_button(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.run(), ModalResult::connect);
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(connection_text::startup_prompt)), texts.end());
        EXPECT_EQ(rig.usb.opened_cable, 2);
    }

    {
        // "Add LPT Port" opens the parallel-port address dialog over the connection dialog
        // (as the debugger and the programmers show it), Escape closes it, Abort ends.
        Rig rig;
        rig.settings.selection = InterfaceSelection::parallel;
        QtConnectionDialogRunner runner(*rig.ports, rig.settings, nullptr);
        std::string add_caption, opened;
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            add_caption = dialog->add_button()->text().toStdString();
            QTimer::singleShot(50, [&] {
                QWidget* address = QApplication::activeModalWidget();
                if (address && address != dialog) {
                    opened = address->windowTitle().toStdString();
                    QTest::keyClick(address, Qt::Key_Escape);
                }
            });
            QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
            QTest::mouseClick(dialog->abort_button(), Qt::LeftButton);
        });
        int port = 0;
        EXPECT_EQ(runner.run(port), ModalResult::abort);
        EXPECT_EQ(add_caption, "Add LPT Port");
        EXPECT_EQ(opened, ParallelAddressDialogModel::caption);
    }

    PowerCycleDialog power;
    QTimer::singleShot(0, &power, [&] {
        EXPECT_EQ(power.windowTitle().toStdString(), power_text::caption);
        EXPECT_TRUE(power.model().powerdownandup_image);
        power.ok_button()->click();
    });
    power.show_power_dialog(kPowerCyclePrompt);
    EXPECT_FALSE(power.model().powerdownandup_image);
}

} // namespace
} // namespace varnok
