// Rudmere, the unsecure utility. Loads libKelvanecf.so and libKelvane08.so from its own
// folder (links to the target-interface libraries) and keeps Unsecure_CF.ini in the config
// folder. Takes no arguments.
#include <QApplication>
#include <QTimer>

#include <iostream>

#include "platform/paths.h"
#include "platform/program_about.h"
#include "program_support.h"
#include "utilities/ui/unsecure_window.h"

int main(int argc, char** argv) {
    using namespace varnok;
    using namespace varnok::utilities;
    constexpr const char* kProgram = "Rudmere";
    constexpr ProgramAbout kAbout{
        kProgram, "",
        "Rudmere\n"
        "Unsecures a secured HCS08 or ColdFire V1 part by erasing its flash, after the user answers\n"
        "Yes, through the two target-interface libraries beside it (libKelvane08.so and\n"
        "libKelvanecf.so). It takes no arguments and needs a display. The chosen interface is\n"
        "kept in Unsecure_CF.ini in the config folder.\n\n"
        "Exit codes: 0 the window was closed; 1 an argument was given or there is no display.\n"};
    if (auto code = answer_help_or_version(argc, argv, kAbout)) return *code;
    if (argc > 1) {
        std::cerr << kProgram << ": takes no arguments" << std::endl;
        return 1;
    }
    if (!app::display_available(kProgram)) return 1;
    app::install_message_handler();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kUnsecureTitle.data(), static_cast<int>(kUnsecureTitle.size())));

    const std::filesystem::path folder = app::program_dir(argv[0]);
    const AppPaths paths = AppPaths::from_environment();
    ui::QtUnsecurePrompts prompts;
    UnsecureModel::Options options;
    options.hcs08_library = (folder / kHcs08UnsecureLibrary).string();
    options.coldfire_library = (folder / kColdFireUnsecureLibrary).string();
    options.settings_file = paths.config_dir() / kUnsecureSettingsFile;
    options.prompts = &prompts;
    UnsecureModel model(options);
    ui::UnsecureWindow window(model);
    prompts.set_parent(&window);
    prompts.set_unattended(app::autorun());
    window.show();

    int code = 0;
    if (app::autorun()) {
        QTimer::singleShot(0, &window, [&] {
            for (const std::string& line : model.messages) std::cout << kProgram << ": message \"" << line << "\"" << std::endl;
            std::cout << kProgram << ": " << model.ports.size() << " ports of \""
                      << kInterfaceTypes[static_cast<std::size_t>(std::max(model.interface_index, 0))] << "\"" << std::endl;
            if (!app::save_screenshot(kProgram, window)) code = 1;
            window.close();
        });
    }
    const int run = application.exec();
    return code ? code : run;
}
