/*
 * Builds two texts from the program's title and version: an upper-case name that starts with the
 * program path, cut to kShortStringMax, and a window caption cut to 78 characters.
 */
#include "shell/program_identity.h"

#include "base/kstring.h"

namespace varnok::ui {

std::string instance_message_name(std::string_view program_path, const ProgramIdentity& program) {
    std::string name = upper_case(std::string(program_path) + " " + program.title + " " + program.version);
    if (name.size() > kShortStringMax) name.resize(kShortStringMax);
    return name;
}

std::string main_window_caption(const ProgramIdentity& program) {
    std::string caption = program.title + " - " + program.version;
    if (caption.size() > 78) caption.resize(78);
    return caption;
}

} // namespace varnok::ui
