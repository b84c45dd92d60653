#include "platform/ui/display.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

namespace varnok::ui {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The offscreen platform reports window features it cannot show; those reports only
// clutter the console of a run without a display.
void quiet_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

} // namespace

bool running_without_display() {
    std::string platform = env("QT_QPA_PLATFORM");
    std::transform(platform.begin(), platform.end(), platform.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0) return true;
    return env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty();
}

void quiet_offscreen_messages() { qInstallMessageHandler(quiet_message_handler); }

} // namespace varnok::ui
