// Rudmere, the unsecure utility. Loads libKelvanecf.so and libKelvane08.so from its own
// folder (links to the target-interface libraries) and keeps Unsecure_CF.ini in the config
// folder. Takes no arguments.
#include <QApplication>
#include <QTimer>

#include <iostream>

#include "platform/paths.h"
#include "program_support.h"
#include "utilities/ui/unsecure_window.h"

int main(int argc, char** argv) {
    using namespace varnok;
    using namespace varnok::utilities;
    constexpr const char* kProgram = "Rudmere";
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
