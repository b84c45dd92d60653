// The Qt connection dialog shows the model's state and returns the model's result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "probe/interface/address_dialogs.h"
#include "probe/interface/ui/connection_dialog.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "probe/interface/ui/qt_prompts.h"
#include "test_support.h"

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
