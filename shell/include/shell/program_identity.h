#pragma once
// What the shell makes of a program's identity (its names come from the program), and the
// message names by which the programs of the set find each other.
#include <string>
#include <string_view>

#include "base/program_identity.h"

namespace varnok::ui {

// Shared messages, registered in this order after the instance message.
inline constexpr std::string_view kMaximizeIde = "VARNOK - MAXIMIZE IDE!";
inline constexpr std::string_view kCloseDownApplications = "VARNOK - CLOSE DOWN APPLICATIONS!";
inline constexpr std::string_view kALaMaximize = "VARNOK - A LA MAXIMIZE!";

// The name of the message a second start sends to the first: the program's full path, the
// title and the version, upper-cased as a whole and cut to a short string (255).
std::string instance_message_name(std::string_view program_path, const ProgramIdentity& program);

// The main window's caption: title + " - " + version, at most 78 characters.
std::string main_window_caption(const ProgramIdentity& program);

inline constexpr std::string_view kAboutPlatform = "For Linux";

} // namespace varnok::ui
