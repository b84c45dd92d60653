// Portvell, the parallel-port address utility: one dialog over the kernel's parallel ports
// (/proc/sys/dev/parport, or the simulated ones when VARNOK_SIMULATOR is set) and the
// shared settings. Options: --root DIR looks for /proc and /dev under DIR.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <iostream>
#include <memory>

#include "platform/paths.h"
#include "platform/program_about.h"
#include "platform/shared_settings.h"
#include "probe/interface/ui/address_dialogs.h"
#include "program_support.h"
#include "sim/select/simulator_select.h"
#include "utilities/portvell.h"
#include "utilities/system_root.h"

// Bad arguments, a simulator error and a missing display are reported before the Qt application
// exists. After that the dialog runs until it finishes, and a failed settings write turns the exit
// code into 1.
int main(int argc, char** argv) {
    using namespace varnok;
    using namespace varnok::utilities;
    constexpr const char* kProgram = "Portvell";
    constexpr ProgramAbout kAbout{
        kProgram, "",
        "Portvell [--root DIR]\n"
        "Gives the programs parallel ports by I/O base address where the kernel lists none: one\n"
        "dialog over the kernel's parallel ports (/proc/sys/dev/parport) and the shared settings\n"
        "(registry.ini in the config folder). Needs a display.\n"
        "  --root DIR   look for /proc and /dev under DIR\n\n"
        "Exit codes: 0 the dialog was closed; 1 a bad argument, no display, or the settings could\n"
        "not be written.\n"};
    if (auto code = answer_help_or_version(argc, argv, kAbout)) return *code;
    app::CommonOptions common;
    if (!app::parse_options(kProgram, argc, argv, common, false)) return 1;
    std::string sim_error;
    auto simulator = sim::hcs08_simulator_from_environment(system_clock(), &sim_error);
    // The text decides, not the pointer: no simulator and no error means the kernel's ports are
    // used.
    if (!sim_error.empty()) {
        std::cerr << kProgram << ": " << sim_error << std::endl;
        return 1;
    }
    // Must come before QApplication, whose constructor aborts the process when it cannot reach a
    // display.
    if (!app::display_available(kProgram)) return 1;
    app::install_message_handler();
    QApplication application(argc, argv);

    const SystemRoot system{common.root};
    PpdevPortIoProvider kernel_ports(system.parport_proc(), system.dev());
    SharedSettings settings = SharedSettings::in_config_folder(AppPaths::from_environment());
    // The cast gives the kernel ports their base type, so that either source can be passed as the
    // provider.
    Portvell portvell(simulator ? simulator->ports() : static_cast<PortIoProvider&>(kernel_ports), settings);
    ParallelAddressDialog dialog(portvell.dialog());
    // OK stores the addresses and ends the program; say so when the settings file refused them.
    portvell.dialog().request_terminate = [&] {
        // An autorun has nobody to close a modal box and would hang on it; the error is still
        // printed after the event loop.
        if (!portvell.write_error().empty() && !app::autorun())
            QMessageBox::warning(&dialog, QStringLiteral("Portvell"), QString::fromStdString(portvell.write_error()));
    };
    dialog.populate();
    dialog.show();

    int code = 0;
    if (app::autorun()) {
        // A zero timer fires only once exec runs the event loop, when the dialog has been shown
        // and the quit connection below is in place.
        QTimer::singleShot(0, &dialog, [&] {
            for (const LptSlotView& v : portvell.dialog().lpt_slots)
                std::cout << kProgram << ": " << v.detect_label << (v.use_hex_checked ? " [Use Hex Address]" : " [Disabled]")
                          << std::endl;
            // A failed screenshot only sets the code; the dialog must still be closed or the run
            // would not end.
            if (!app::save_screenshot(kProgram, dialog)) code = 1;
            dialog.reject();
        });
    }
    // Rejecting the dialog emits finished as well, so the autorun ends the event loop by this same
    // path.
    QObject::connect(&dialog, &QDialog::finished, &application, &QApplication::quit);
    const int run = application.exec();
    if (!portvell.write_error().empty()) {
        std::cerr << kProgram << ": " << portvell.write_error() << std::endl;
        code = 1;
    }
    // A failure noted here wins over the event loop's own result, which is 0 after a plain quit.
    return code ? code : run;
}
