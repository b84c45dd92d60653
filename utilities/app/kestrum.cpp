// Kestrum, the installed-driver check. Options: --prefix DIR names the install to check
// (default: the folder above the program's own, or the build folder it runs from), --root DIR
// looks at the system under DIR.
// The report file goes to the config folder.
#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include <iostream>

#include "platform/paths.h"
#include "platform/program_about.h"
#include "platform/tool_set.h"
#include "program_support.h"
#include "utilities/driver_check.h"
#include "utilities/ui/driver_check_window.h"

int main(int argc, char** argv) {
    using namespace varnok;
    using namespace varnok::utilities;
    constexpr const char* kProgram = "Kestrum";
    constexpr ProgramAbout kAbout{
        kProgram, "",
        "Kestrum [--prefix DIR] [--root DIR]\n"
        "Checks that the libraries, their links, the cables' udev rule, device access rights and\n"
        "kernel drivers are installed, says how to fix what is missing and writes the report\n"
        "driver_information.txt to the config folder. Needs a display.\n"
        "  --prefix DIR  the install to check (default: the folder above the program's own; run\n"
        "                from the build folder, that folder)\n"
        "  --root DIR    look at the system under DIR\n\n"
        "Exit codes: 0 the window was closed; 1 a bad argument or no display.\n"};
    if (auto code = answer_help_or_version(argc, argv, kAbout)) return *code;
    app::CommonOptions common;
    if (!app::parse_options(kProgram, argc, argv, common, true)) return 1;
    if (!app::display_available(kProgram)) return 1;
    app::install_message_handler();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kDriverCheckCaption.data(), static_cast<int>(kDriverCheckCaption.size())));

    const AppPaths paths = AppPaths::from_environment();
    DriverCheckOptions options;
    options.system.root = common.root;
    // Run from its build folder it checks that folder, which holds the pieces where an install
    // does (bin/ and lib/ of links), with the source tree's data.
    const auto build = running_build_tree();
    options.prefix = common.prefix.value_or(build ? *build : app::program_dir(argv[0]).parent_path());
    InstallLayout layout;
    std::error_code ec;
    layout.build_folder = std::filesystem::exists(options.prefix / "CMakeCache.txt", ec);
    layout.programs = tool_set_programs();
    layout.data_dir = layout.build_folder ? paths.data_dir() : options.prefix / "share" / "varnok";
    options.installation = layout;
    options.report_file = paths.config_dir() / kReportFile;
    options.shipped_rule = paths.find_readable(kCableRuleFile).value_or(std::filesystem::path());
    DriverCheckModel model(options);
    ui::DriverCheckWindow window(model);
    window.show();

    int code = 0;
    if (app::autorun()) {
        window.show_error = [&](const QString& text) {
            std::cerr << kProgram << ": " << text.toStdString() << std::endl;
            code = 1;
        };
        QTimer::singleShot(0, &window, [&] {
            window.output_box().setChecked(true);
            window.run_test();
            for (const std::string& line : model.lines) std::cout << line << std::endl;
            if (!app::save_screenshot(kProgram, window)) code = 1;
            window.close();
        });
    }
    const int run = application.exec();
    return code ? code : run;
}
