// Rudmere, the unsecure utility. Loads libKelvanecf.so and libKelvane08.so from its own
// folder (links to the target-interface libraries) and keeps Unsecure_CF.ini in the config
// folder. Takes no arguments.
//
// Beside the autorun of every utility (program_support.h), two settings let a test rig run
// one unsecure without anyone at the screen; both are taken only by an autorun on the
// offscreen platform, so at a screen the user's answer in the box stays the only way to an
// erase:
//   VARNOK_UTILITY_UNSECURE  "HCS08" or "CFV1": choose that architecture and press the button;
//                            several separated by commas run one after the other, each
//                            printed as a line naming the architecture and the message list
//   VARNOK_UTILITY_ANSWERS   the answers to the questions, in order: "yes" or "no" separated
//                            by commas (a question past them is answered No)
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <vector>

#include "base/kstring.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/program_about.h"
#include "program_support.h"
#include "utilities/ui/unsecure_window.h"

namespace {

constexpr const char* kProgram = "Rudmere";

// VARNOK_UTILITY_ANSWERS: nothing (after telling why) when a word is neither yes nor no.
std::optional<std::deque<bool>> parse_answers(const std::string& text) {
    std::deque<bool> answers;
    const varnok::CharSet separators = varnok::make_char_set(", ");
    const std::size_t n = varnok::word_count(text, separators);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string word = varnok::extract_word(i, text, separators);
        if (varnok::text::iequals(word, "yes")) {
            answers.push_back(true);
        } else if (varnok::text::iequals(word, "no")) {
            answers.push_back(false);
        } else {
            std::cerr << kProgram << ": VARNOK_UTILITY_ANSWERS: \"" << word << "\" is neither yes nor no" << std::endl;
            return std::nullopt;
        }
    }
    return answers;
}

// VARNOK_UTILITY_UNSECURE: the architectures' indexes; nothing (after telling why) for
// another name.
std::optional<std::vector<int>> parse_architectures(const std::string& text) {
    std::vector<int> runs;
    const varnok::CharSet separators = varnok::make_char_set(",");
    const std::size_t n = varnok::word_count(text, separators);
    for (std::size_t w = 1; w <= n; ++w) {
        const std::string name = varnok::trim_blanks(varnok::extract_word(w, text, separators));
        const auto& items = varnok::utilities::kArchitectures;
        const auto found = std::find_if(items.begin(), items.end(), [&](std::string_view item) {
            return varnok::text::iequals(name, item) || varnok::text::iequals(name, item.substr(0, item.find(' ')));
        });
        if (found == items.end()) {
            std::cerr << kProgram << ": VARNOK_UTILITY_UNSECURE: \"" << name << "\" is neither HCS08 nor CFV1"
                      << std::endl;
            return std::nullopt;
        }
        runs.push_back(static_cast<int>(found - items.begin()));
    }
    return runs;
}

}  // namespace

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

    // The test rig's settings, for an unattended run without a screen only.
    const std::string run_text = app::env("VARNOK_UTILITY_UNSECURE");
    const std::string answers_text = app::env("VARNOK_UTILITY_ANSWERS");
    const bool rig = app::autorun() && QGuiApplication::platformName() == QLatin1String("offscreen");
    std::vector<int> runs;
    std::deque<bool> answers;
    if (!rig && (!run_text.empty() || !answers_text.empty())) {
        std::cerr << kProgram << ": VARNOK_UTILITY_UNSECURE and VARNOK_UTILITY_ANSWERS are ignored: they serve "
                  << "unattended runs on the offscreen platform only" << std::endl;
    } else if (rig) {
        if (const auto parsed = parse_architectures(run_text)) runs = *parsed;
        else return 1;
        if (const auto parsed = parse_answers(answers_text)) answers = *parsed;
        else return 1;
    }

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
    if (rig) prompts.set_scripted_answers(std::move(answers));
    window.show();

    int code = 0;
    if (app::autorun()) {
        QTimer::singleShot(0, &window, [&] {
            auto print_messages = [&] {
                for (const std::string& line : model.messages)
                    std::cout << kProgram << ": message \"" << line << "\"" << std::endl;
            };
            if (runs.empty()) print_messages();
            for (const int architecture : runs) {
                window.architecture_box().setCurrentIndex(architecture);
                window.unsecure_button().click();
                std::cout << kProgram << ": unsecure \"" << kArchitectures[static_cast<std::size_t>(architecture)]
                          << "\"" << std::endl;
                print_messages();
            }
            std::cout << kProgram << ": " << model.ports.size() << " ports of \""
                      << interface_types()[static_cast<std::size_t>(std::max(model.interface_index, 0))]->library_name
                      << "\"" << std::endl;
            if (!app::save_screenshot(kProgram, window)) code = 1;
            window.close();
        });
    }
    const int run = application.exec();
    return code ? code : run;
}
