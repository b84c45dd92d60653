#pragma once
// The parameter templates the build key hands to our assemblers: "%FILE%" followed by the
// switch letters of the chosen options.
#include <string>

#include "editor/settings.h"

namespace varnok::editor {

// The classic assembler type ("VNK QuorvelxxZ Assembler").
std::string classic_assembler_parameters(const AssemblerSettings& settings);

// The professional type ("VNK Quorvelxx_Pro Assembler"). Options its dialog disables (the
// MAP-label length without MAP output, the listing details without a listing) give no letter.
std::string pro_assembler_parameters(const AssemblerSettings& settings);

}  // namespace varnok::editor
