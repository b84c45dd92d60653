// The Qt connection dialog with the packet layer's probe, offscreen, on the simulated board:
// the window shows what the cable reports while it holds the background line low.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "sim_board.h"
#include "probe/hcs08/cable_probe.h"
#include "probe/interface/ui/connection_dialog.h"

namespace varnok::hcs08::bdm {
namespace {

// Compares the whole text, so the voltage needs its leading space. isVisibleTo() asks whether a
// label would show with the dialog, which leaves out labels the dialog itself has hidden.
bool shows_label(const QWidget& dialog, const char* text) {
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisibleTo(&dialog) && label->text() == QLatin1String(text)) return true;
    return false;
}

TEST(CableProbeWidget, TheWindowShowsTheCableAndLetsTheLineGoOnConnect) {
    int argc = 1;
    char name[] = "cable_probe_widget_test";
    // QApplication keeps references to argc and argv, so both are locals that outlive it.
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    testing::Board b;
    ConnectionSettings settings;
    settings.selection = InterfaceSelection::usb_cable;
    settings.show_dialog = false;
    ASSERT_TRUE(b.ports.open_port_number(21));
    Hcs08CableProbe probe(b.bdm, [&b] { return b.link(); });
    ConnectionDialogModel model(b.ports, settings, &probe);
    varnok::ConnectionDialog dialog(model);
    bool checked = false;
    // run() does not return until the dialog is closed, so the checks are queued beforehand and
    // fire once its event loop turns. The click at the end is what lets run() return.
    QTimer::singleShot(0, &dialog, [&] {
        checked = true;
        EXPECT_TRUE(shows_label(dialog, "Yes"));
        EXPECT_TRUE(shows_label(dialog, "4.08"));
        EXPECT_TRUE(shows_label(dialog, " 3.29"));
        EXPECT_TRUE(shows_label(dialog, "High"));
        EXPECT_TRUE(b.sim->target().bkgd_low()) << "held while the dialog is up";
        dialog.connect_button()->click();
    });
    EXPECT_EQ(dialog.run(), ModalResult::connect);
    // Without this the test could pass with the queued checks never having run.
    EXPECT_TRUE(checked);
    EXPECT_FALSE(b.sim->target().bkgd_low());
    EXPECT_EQ(settings.port, 21);
}

} // namespace
} // namespace varnok::hcs08::bdm
