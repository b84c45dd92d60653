#pragma once
// TolvanHCS08 and CTolvanHCS08: the HCS08 family's names and session for the shared
// windowed and script programs.
#include <vector>

#include "programmer/common/ui/program_family.h"
#include "programmer/common/ui/script_program.h"
#include "programmer/common/ui/windowed_program.h"

namespace varnok::programmer::hcs08::ui {

programmer::ui::ProgramFamily program_family();
// The family whatever the arguments: the one HCS08 build.
inline programmer::ui::ProgramFamily family_for_arguments(const std::vector<std::string>&) { return program_family(); }

} // namespace varnok::programmer::hcs08::ui
