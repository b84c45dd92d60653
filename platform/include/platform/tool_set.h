#pragma once
// Where the programs of the tool set find each other. One rule for every program: the others
// are beside the running one (an installed prefix keeps them all in its bin folder), or, when
// the running program was started from the build folder it was built in, in that build
// folder's bin/ folder, which holds a link to every program of the build.
#include <filesystem>
#include <optional>

namespace varnok {

// The running program's file (/proc/self/exe; `argv0` made absolute when that cannot be read).
std::filesystem::path running_program_file(const char* argv0 = nullptr);

// The build folder the running program was built in, when it runs from there; empty for an
// installed program (even while the build folder still exists).
std::optional<std::filesystem::path> running_build_tree();

// The one folder that holds the tool set's programs: the running program's own folder, or,
// in the build folder, its bin/ folder of links.
std::filesystem::path programs_folder();

}  // namespace varnok
