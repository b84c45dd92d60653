/*
 * Prints the description texts as plain lines and decides from environment variables whether a run
 * goes without a window.
 */
#include "console_view.h"

#include <cstdlib>
#include <cstring>

namespace varnok::asm08 {

void ConsoleView::show_status(std::string_view, bool) {}

void print_description(std::FILE* out) {
    const DescriptionTexts t = description_texts();
    std::fprintf(out, "%s\n%s\n\n%s\n  %s\n%s\n", t.version_line.c_str(), t.maker.c_str(), t.intro.c_str(),
                 t.usage.c_str(), t.where.c_str());
    // The precision limits the output to the view's length, as a string_view need not be
    // null-terminated.
    for (std::string_view line : t.options) std::fprintf(out, "  %.*s\n", static_cast<int>(line.size()), line.data());
    std::fprintf(out, "%s\n%s\n", t.example.c_str(), t.note.c_str());
}

bool headless_wanted() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    // An empty value or "0" does not force a window; it only passes the decision to the checks
    // below.
    if (const char* v = std::getenv("VARNOK_HEADLESS"); v && *v && std::strcmp(v, "0") != 0) return true;
    // A platform that is set decides alone: "xcb" gives false even without DISPLAY.
    if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) {
        // Offscreen platforms have nobody to press OK.
        return std::strcmp(qpa, "offscreen") == 0 || std::strcmp(qpa, "minimal") == 0;
    }
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

}  // namespace varnok::asm08
