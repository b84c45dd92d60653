/*
 * Start-up and closing steps for a utility's main: check for a display, filter Qt's messages, read
 * the folder options, find the program's folder and save a picture of the window. A step that
 * fails prints one line led by the program's name on standard error and returns false, which the
 * caller turns into its exit code. The display check belongs before QApplication is built, because
 * Qt ends the process itself when it cannot open a display.
 */
#include "program_support.h"

#include <QApplication>
#include <QPixmap>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace varnok::utilities::app {

namespace {

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

}  // namespace

std::string env(const char* name) {
    const char* v = std::getenv(name);
    // A null pointer must not reach std::string. Unset and empty variables look the same to
    // callers.
    return v ? std::string(v) : std::string();
}

bool display_available(const char* program) {
    if (!env("QT_QPA_PLATFORM").empty() || !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty()) return true;
    std::cerr << program << ": no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one)" << std::endl;
    return false;
}

void install_message_handler() { qInstallMessageHandler(message_handler); }

std::filesystem::path program_dir(const char* argv0) {
    std::error_code ec;
    // The kernel's link names the real file, so starting through a symlink still gives the folder
    // of the target; argv0 serves only when the link cannot be read.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::absolute(argv0, ec) : exe).parent_path();
}

bool parse_options(const char* program, int argc, char** argv, CommonOptions& options, bool takes_prefix) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "--root" last, or "--root=" with nothing after it.
        const std::string option = arg.substr(0, arg.find('='));
        const bool folder_option = option == "--root" || (takes_prefix && option == "--prefix");
        // With "--root=" the sizes are 7 and 6 + 1, so the empty folder is caught here.
        if (folder_option && (arg == option ? i + 1 == argc : arg.size() == option.size() + 1)) {
            std::cerr << program << ": " << option << " needs a folder (" << option << " DIR)" << std::endl;
            return false;
        }
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string with_equals = std::string(name) + "=";
            if (arg.rfind(with_equals, 0) == 0) return arg.substr(with_equals.size());
            // Advancing the loop's own i consumes the folder, so it is not read as the next
            // option.
            if (arg == name && i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        if (auto root = value("--root")) {
            options.root = *root;
        } else if (auto prefix = takes_prefix ? value("--prefix") : std::nullopt) {
            options.prefix = *prefix;
        } else {
            std::cerr << program << ": unknown argument \"" << arg << "\" (options: --root DIR"
                      << (takes_prefix ? ", --prefix DIR)" : ")") << std::endl;
            return false;
        }
    }
    std::error_code ec;
    // Without a prefix the root is simply checked twice.
    for (const std::filesystem::path& folder : {options.root, options.prefix.value_or(options.root)}) {
        if (std::filesystem::is_directory(folder, ec)) continue;
        std::cerr << program << ": " << folder.string() << " is not a folder" << std::endl;
        return false;
    }
    return true;
}

bool autorun() { return !env("VARNOK_UTILITY_AUTORUN").empty(); }

bool save_screenshot(const char* program, QWidget& window) {
    const std::string shot = env("VARNOK_SCREENSHOT");
    if (shot.empty()) return true;
    if (window.grab().save(QString::fromStdString(shot), "PNG")) return true;
    std::cerr << program << ": cannot save the screenshot " << shot << std::endl;
    return false;
}

}  // namespace varnok::utilities::app
