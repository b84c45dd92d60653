#pragma once
// TolvanHCS08 and CTolvanHCS08: the HCS08 family's names and session for the shared
// windowed and script programs.
#include "programmer/common/ui/program_family.h"
#include "programmer/common/ui/script_program.h"
#include "programmer/common/ui/windowed_program.h"

namespace varnok::programmer::hcs08::ui {

programmer::ui::ProgramFamily program_family();

} // namespace varnok::programmer::hcs08::ui
