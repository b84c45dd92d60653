#pragma once
// The ColdFire V1 debugger's target command table: the commands every family shares and the
// ColdFire registers, debug-module and cable options and command-line switches.
#include "session/command/command_numbers.h"
#include "session/command/target_command_table.h"

namespace varnok::coldfire::cmd {

inline constexpr int kVbr = 52;
inline constexpr int kFlagX = 60;
inline constexpr int kFlagI0 = 61;
inline constexpr int kFlagI1 = 62;
inline constexpr int kFlagI2 = 63;
inline constexpr int kFlagS = 64;
inline constexpr int kFlagT0 = 65;
inline constexpr int kFlagT1 = 66;
inline constexpr int kFlagM = 67;
inline constexpr int kD0 = 70;  // D0-D7: 70-77
inline constexpr int kA0 = 78;  // A0-A7: 78-85
inline constexpr int kSfc = 186;
inline constexpr int kDfc = 187;
inline constexpr int kDebuggerSfc = 190;
inline constexpr int kDebuggerDfc = 191;
inline constexpr int kStatus = 198;
inline constexpr int k360Chip = 216;
inline constexpr int k340Chip = 217;
inline constexpr int k332Chip = 218;
inline constexpr int kBimModule = 219;
inline constexpr int kSim = 312;
inline constexpr int kSim7 = 314;
inline constexpr int kControl = 315;
inline constexpr int kMbar = 316;
inline constexpr int kNoMbar = 317;
inline constexpr int kResetDelay = 320;
inline constexpr int kChipMode = 321;
inline constexpr int kPci1 = 511;  // PCI1-PCI6: 511-516
inline constexpr int kPciDelay = 517;
inline constexpr int kDebugRegister = 518;
inline constexpr int kNoSync = 531;
inline constexpr int k12R = 555;

}  // namespace varnok::coldfire::cmd

namespace varnok::coldfire {

const TargetCommandTable& cfv1_command_table();

}  // namespace varnok::coldfire
