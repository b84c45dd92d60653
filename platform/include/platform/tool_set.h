#pragma once
// Where the programs of the tool set find each other. One rule for every program: a program
// is looked for beside the running one (an installed prefix keeps them all in its bin
// folder), then, when the running program was started from the build folder it was built in,
// in that build folder's bin/ folder, which holds a link to every program of the build.
#include <filesystem>
#include <optional>
#include <string_view>

namespace varnok {

// The running program's file (/proc/self/exe; `argv0` made absolute when that cannot be read).
std::filesystem::path running_program_file(const char* argv0 = nullptr);

// The build folder the running program was built in, when it runs from there; empty for an
// installed program (even while the build folder still exists).
std::optional<std::filesystem::path> running_build_tree();

// The one folder that holds the tool set's programs: the running program's own folder, or,
// in the build folder, its bin/ folder of links.
std::filesystem::path programs_folder();

// The program `name` by the rule above; empty when it is in neither place.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace varnok
