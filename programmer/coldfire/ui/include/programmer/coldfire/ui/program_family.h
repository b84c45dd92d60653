#pragma once
// TolvanCFZ and CTolvanCFZ: the ColdFire family's names and session for the shared windowed
// and script programs, for V1 targets or (V234 on the command line) V2/V3/V4 targets.
#include <vector>

#include "programmer/common/command_line.h"
#include "programmer/common/ui/program_family.h"
#include "programmer/common/ui/script_program.h"
#include "programmer/common/ui/windowed_program.h"

namespace varnok::programmer::coldfire::ui {

programmer::ui::ProgramFamily program_family(bool v234);
// The build the arguments ask for: V234 makes it the V2/V3/V4 build.
inline programmer::ui::ProgramFamily family_for_arguments(const std::vector<std::string>& arguments) {
    return program_family(coldfire_v234_asked(arguments));
}

} // namespace varnok::programmer::coldfire::ui
