#pragma once
// The debugger's names as other programs and the user see them: title, version, the
// message names by which the programs of the set find each other, and the start-up files.
#include <string>
#include <string_view>

namespace varnok::ui {

inline constexpr std::string_view kProgramTitle = "BREVIKHCS08 - HCS08 In-Circuit Debugger";
inline constexpr std::string_view kProgramVersion = "Version 1.46";
// The application title while the forms are being created.
inline constexpr std::string_view kStartupTitle = "BREVIK08Z - 68HCS08 Debugger";

// Shared messages, registered in this order after the instance message.
inline constexpr std::string_view kMaximizeIde = "VARNOK - MAXIMIZE IDE!";
inline constexpr std::string_view kCloseDownApplications = "VARNOK - CLOSE DOWN APPLICATIONS!";
inline constexpr std::string_view kALaMaximize = "VARNOK - A LA MAXIMIZE!";

// Run as a macro file at start unless the program was started with RUNNING.
inline constexpr std::string_view kStartupMacro = "startup.brevik";

// The name of the message a second start sends to the first: the program's full path, the
// title and the version, upper-cased as a whole and cut to a short string (255).
std::string instance_message_name(std::string_view program_path);

// The main window's caption: title + " - " + version, at most 78 characters.
std::string main_window_caption();

// The About box's two lines about the program's origin.
inline constexpr std::string_view kAboutOrigin1 = "In-circuit debugger for HCS08 microcontrollers";
inline constexpr std::string_view kAboutOrigin2 = "through the background debug interface.";
inline constexpr std::string_view kAboutPlatform = "For Linux";

} // namespace varnok::ui
