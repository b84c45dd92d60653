/*
 * Gives the HCS08 commands and switches compile-time numbers, so one value can name a command in a
 * table row and in a `case` label; the values here are all distinct, and a duplicate would make
 * two commands indistinguishable by number.
 */
#pragma once
// The HCS08 debugger's target command table: the commands every family shares and the HCS08
// registers, background-debug options and command-line switches.
#include "session/command/command_numbers.h"
#include "session/command/target_command_table.h"

namespace varnok::hcs08::cmd {

inline constexpr int kA = 50;
inline constexpr int kHx = 53;
inline constexpr int kSp = 54;
inline constexpr int kFlagH = 61;
inline constexpr int kX = 64;
// H is both the half-carry flag of the CCR and the upper byte of H:X, hence two numbers: 61 for
// the flag, 65 here.
inline constexpr int kHreg = 65;
inline constexpr int kFlagI = 66;
inline constexpr int kMac = 136;
inline constexpr int kStatusControl = 315;
inline constexpr int kConfig1 = 320;
inline constexpr int kIntClock = 321;
inline constexpr int kNoIrqHv = 322;
inline constexpr int kNoResetHv = 323;
inline constexpr int kNoClockOut = 324;
inline constexpr int kStack = 420;
inline constexpr int kIrq = 421;
inline constexpr int kRamStart = 423;
inline constexpr int kHalvik08 = 510;
inline constexpr int kMon08 = 511;
inline constexpr int kNoDtr = 512;
inline constexpr int kNoDtrAdd = 513;
inline constexpr int kForceBypass = 514;
inline constexpr int kForcePass = 515;
inline constexpr int kHReset = 516;
// Works with `kSend8`: one sends raw cable bytes, this one reads the 16-bit reply words.
inline constexpr int k12R = 517;
inline constexpr int kBdcFrequency = 518;
inline constexpr int kStepSync = 519;
inline constexpr int kFast = 520;
inline constexpr int kGoBdcOff = 521;
inline constexpr int kSync = 522;
inline constexpr int kProfile = 523;
inline constexpr int kTrigger = 524;
inline constexpr int kArm = 525;
inline constexpr int kShowData = 526;
inline constexpr int kNoPoll = 532;
inline constexpr int kSend8 = 533;
inline constexpr int kClockSwitch = 534;
// /NCL08 and /NCL08SYNC both concern `single_hardware_breakpoint` but have separate handlers in
// the command set.
inline constexpr int kNcl08 = 550;
inline constexpr int kNcl08Sync = 551;
inline constexpr int kDisableHv = 560;

}  // namespace varnok::hcs08::cmd

namespace varnok::hcs08 {

// Returned by const reference, so callers read the table without owning or changing it.
const TargetCommandTable& target_command_table();

}  // namespace varnok::hcs08
