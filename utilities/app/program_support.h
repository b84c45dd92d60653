#pragma once
// What the three utility programs share: the display check, their folder, the options
// --root (look at the system under another folder) and --prefix (the install to check),
// and the autorun that lets tests start them offscreen:
//   VARNOK_UTILITY_AUTORUN  show the window, print what it shows, close it and end
//   VARNOK_SCREENSHOT       a PNG file that receives the window as it was at the end
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

namespace varnok::utilities::app {

struct CommonOptions {
    std::filesystem::path root = "/";
    std::optional<std::filesystem::path> prefix;
};

// False (after telling why on standard error) when there is no display to show a window on.
bool display_available(const char* program);
// The offscreen platform reports window features it cannot show; those reports only
// clutter the console of a run without a display.
void install_message_handler();
// The folder of the running program.
std::filesystem::path program_dir(const char* argv0);
// --root DIR, and --prefix DIR when `takes_prefix`; false (after telling why, naming the
// options the program takes) for anything else.
bool parse_options(const char* program, int argc, char** argv, CommonOptions& options, bool takes_prefix);
std::string env(const char* name);
bool autorun();
// After an autorun: the screenshot when asked for; false when it could not be saved.
bool save_screenshot(const char* program, QWidget& window);

}  // namespace varnok::utilities::app
