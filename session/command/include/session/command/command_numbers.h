/*
 * Defines compile-time constants that stand for command numbers and holds no state or logic.
 * Target commands and GUI commands sit in separate namespaces whose ranges do not overlap: the
 * target names run from 0 to 900, the GUI names from 1180 to 1254. Some names occur in both with
 * different values, so code should qualify them. The order within a group is not always regular,
 * so arithmetic on a number is sound just where a run is unbroken.
 */
#pragma once
// Command numbers by name. The numbers are part of the command language (keyword tables,
// recorded macro files and the remote control carry them), so every name keeps its value.
// The target numbers here mean the same in every family's table; a family's own numbers
// (its registers and cable options) live with its command set.

namespace varnok::target_cmd {

// A gap in this list is not a free number: a family's own table may already use it, so check those
// tables before adding a name here.
inline constexpr int kGo = 0;
inline constexpr int kSourceGo = 1;
inline constexpr int kBreakpoint = 2;
inline constexpr int kHighLevelLoad = 4;
inline constexpr int kLoadBinary = 6;
inline constexpr int kGotil = 9;
inline constexpr int kStep = 10;
// The three fill widths are not one run: bytes are 11, while words and longs are 212 and 213. A
// width cannot be derived by adding to kFillBytes.
inline constexpr int kFillBytes = 11;
inline constexpr int kTrace = 12;
inline constexpr int kStepTil = 13;
inline constexpr int kSystemData = 14;
inline constexpr int kReset = 16;
inline constexpr int kSourceStep = 17;
// Adding a port index to kLpt1 works for the first three ports only. Port 4 would give 21 + 3 =
// 24, which is kGotilRom; its real number is 424.
inline constexpr int kLpt1 = 21;
inline constexpr int kLpt2 = 22;
inline constexpr int kLpt3 = 23;
inline constexpr int kGotilRom = 24;
inline constexpr int kWatchdog = 29;
inline constexpr int kStepForever = 34;
inline constexpr int kSourceStepForever = 35;
inline constexpr int kVerify = 36;
inline constexpr int kNoBreakpoint = 40;
inline constexpr int kTime = 41;
inline constexpr int kLoadAll = 42;
// Equal to kFirstRegisterCommand, so this is the lowest number the register rule covers; kCcr and
// the four flags fall inside the range too.
inline constexpr int kPc = 48;
inline constexpr int kCcr = 55;
inline constexpr int kFlagC = 56;
inline constexpr int kFlagV = 57;
inline constexpr int kFlagZ = 58;
inline constexpr int kFlagN = 59;
// The first number past kLastRegisterCommand. Raising that bound by even one would put this
// command under the register rule.
inline constexpr int kCount = 110;
inline constexpr int kCounter = 111;
inline constexpr int kSerial = 140;
inline constexpr int kSerialOn = 141;
inline constexpr int kSerialOff = 142;
inline constexpr int kLoadV = 144;
inline constexpr int kAsciiF3 = 188;
inline constexpr int kAsciiF6 = 189;
inline constexpr int kRunning = 192;
inline constexpr int kGoExit = 193;
inline constexpr int kLoadBin = 196;
inline constexpr int kLoadVBin = 197;
inline constexpr int kRegisterBlock = 200;
inline constexpr int kBackgroundTime = 201;
inline constexpr int kQuiet = 208;
inline constexpr int kIoDelayCount = 209;
inline constexpr int kDumpTrace = 211;
inline constexpr int kFillWords = 212;
inline constexpr int kFillLongs = 213;
inline constexpr int kSourceSteps = 214;
// An unbroken run, so number - 300 gives the port, as 309 gives 9. It cannot grow to a tenth port,
// because 310 is kBaud.
inline constexpr int kCom1 = 301;
inline constexpr int kCom2 = 302;
inline constexpr int kCom3 = 303;
inline constexpr int kCom4 = 304;
inline constexpr int kCom5 = 305;
inline constexpr int kCom6 = 306;
inline constexpr int kCom7 = 307;
inline constexpr int kCom8 = 308;
inline constexpr int kCom9 = 309;
inline constexpr int kBaud = 310;
inline constexpr int kFrequency = 311;
inline constexpr int kGoNext = 313;
inline constexpr int kVersion = 319;
inline constexpr int kCapture = 406;
inline constexpr int kCaptureOff = 407;
inline constexpr int kShowTrace = 410;
inline constexpr int kLpt4 = 424;
inline constexpr int kLpt5 = 425;
inline constexpr int kTest1 = 500;
inline constexpr int kTest2 = 501;
inline constexpr int kTest3 = 502;
inline constexpr int kLptAddress = 530;
inline constexpr int kSynch = 552;
inline constexpr int kAltClock = 553;
inline constexpr int kBusClock = 554;
inline constexpr int kLoadDialog = 556;
// Known to the command-line reader by name only.
inline constexpr int kScriptFile = 900;

// The register commands: a missing or bad value refuses them, whatever the family.
inline constexpr int kFirstRegisterCommand = 48;
// Both bounds belong to the range, so a test needs >= 48 and <= 109. Numbers in between without a
// name here, such as 60, are covered as well.
inline constexpr int kLastRegisterCommand = 109;

}  // namespace varnok::target_cmd

namespace varnok::gui_cmd {

inline constexpr int kShowCode = 1180;
inline constexpr int kDisassemble = 1181;
inline constexpr int kMacroStop = 1182;
inline constexpr int kVideoMode = 1183;
inline constexpr int kMacro = 1184;
inline constexpr int kListOn = 1185;
inline constexpr int kListOff = 1186;
inline constexpr int kShowMap = 1187;
inline constexpr int kClearSymbol = 1188;
inline constexpr int kClearMap = 1189;
inline constexpr int kRemark = 1190;
inline constexpr int kBell = 1191;
inline constexpr int kQuit = 1192;
inline constexpr int kHelp = 1193;
// Bytes, words, longs and strings keep the same order in the kRtVar group, 41 higher: 1194 becomes
// 1235 and 1197 becomes 1238. kVar and kRtVar do not follow this offset.
inline constexpr int kVarByte = 1194;
inline constexpr int kVarWord = 1195;
inline constexpr int kVarLong = 1196;
inline constexpr int kVarString = 1197;
inline constexpr int kSymbol = 1198;
inline constexpr int kLoadMap = 1199;
inline constexpr int kWhereIs = 1200;
inline constexpr int kClearVar = 1201;
inline constexpr int kInfo = 1202;
inline constexpr int kEvaluate = 1205;
inline constexpr int kTest = 1209;
inline constexpr int kDumpBytes = 1210;
inline constexpr int kDumpWords = 1211;
inline constexpr int kDumpLongs = 1212;
// The numbered variants do not follow on from this one: 1214 is kLogfile, and they are 1221 and
// 1222.
inline constexpr int kShowMemory = 1213;
inline constexpr int kLogfile = 1214;
inline constexpr int kMacroStart = 1215;
inline constexpr int kMacroEnd = 1216;
inline constexpr int kShowPc = 1217;
inline constexpr int kLoadDesk = 1220;
inline constexpr int kShowMemory1 = 1221;
inline constexpr int kShowMemory2 = 1222;
inline constexpr int kSystemInfo = 1224;
inline constexpr int kRegisterWindow = 1225;
inline constexpr int kUploadSrec = 1226;
inline constexpr int kAssemble = 1227;
inline constexpr int kRegisterLine = 1228;
// Not interchangeable with target_cmd::kVersion, which is 319; with both namespaces opened by
// using directives, the bare name is ambiguous.
inline constexpr int kVersion = 1229;
inline constexpr int kLogfileReplace = 1230;
inline constexpr int kSaveDesk = 1231;
inline constexpr int kModifyBytes = 1232;
inline constexpr int kModifyWords = 1233;
inline constexpr int kModifyLongs = 1234;
inline constexpr int kRtVarByte = 1235;
inline constexpr int kRtVarWord = 1236;
inline constexpr int kRtVarLong = 1237;
inline constexpr int kRtVarString = 1238;
inline constexpr int kSnapshot = 1239;
inline constexpr int kColors = 1240;
inline constexpr int kSourcePath = 1241;
inline constexpr int kRtCapture = 1242;
inline constexpr int kVar = 1243;
inline constexpr int kRtVar = 1244;
inline constexpr int kFindVar = 1245;
inline constexpr int kBeta = 1246;
inline constexpr int kDebug1 = 1247;
inline constexpr int kDebugInt = 1248;
inline constexpr int kTraceRefresh = 1249;
inline constexpr int kDelay = 1250;
inline constexpr int kHighLevelLoadMap = 1251;
inline constexpr int kShowPopup = 1252;
inline constexpr int kGuiMap = 1253;
inline constexpr int kShowCommands = 1254;

}  // namespace varnok::gui_cmd
