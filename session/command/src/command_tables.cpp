/*
 * Maps command words to numbers, and GUI command numbers to the kind of routine that serves them.
 * A lookup asks the target's table first and the GUI table second. The GUI rows are packed at
 * compile time into one block of characters, which is what CommandTables searches by keyword,
 * while gui_routine scans the rows themselves by number.
 */
#include "session/command/command_tables.h"

#include <cstddef>

#include "session/command/command_numbers.h"

namespace varnok {

namespace {

// Table order matters: lookups keep the last matching row.
using enum GuiRoutine;
// The first field lists words, separated by blanks, that share one number and routine: "QUIT EXIT"
// gives two keywords, both with kQuit.
constexpr GuiCommandRow gui_rows[] = {
    {"SHOWCODE SHOWCODE1 SHOWCODE2 SHOWCODE3 SHOWCODE4 CODE CODE1 CODE2 CODE3 CODE4",
     gui_cmd::kShowCode, windows},
    {"DASM", gui_cmd::kDisassemble, windows},
    {"MACROSTOP", gui_cmd::kMacroStop, loop},
    {"VIDEOMODE", gui_cmd::kVideoMode, windows},
    {"SCRIPT MACRO MACS", gui_cmd::kMacro, loop},
    {"LISTON", gui_cmd::kListOn, none},
    {"LISTOFF", gui_cmd::kListOff, none},
    {"MAP SHOWMAP", gui_cmd::kShowMap, windows},
    {"CLEARSYMBOL NOSYMBOL", gui_cmd::kClearSymbol, windows},
    {"CLEARMAP NOMAP", gui_cmd::kClearMap, windows},
    {"REM", gui_cmd::kRemark, none},
    {"BELL", gui_cmd::kBell, windows},
    {"QUIT EXIT", gui_cmd::kQuit, windows},
    {"HELP", gui_cmd::kHelp, windows},
    {"VAR.B", gui_cmd::kVarByte, windows},
    {"VAR.W", gui_cmd::kVarWord, windows},
    {"VAR.L", gui_cmd::kVarLong, windows},
    {"VAR.S", gui_cmd::kVarString, windows},
    {"SYMBOL", gui_cmd::kSymbol, windows},
    {"LOADMAP", gui_cmd::kLoadMap, windows},
    {"WHEREIS", gui_cmd::kWhereIs, windows},
    {"CLEARVAR", gui_cmd::kClearVar, windows},
    {"INFO", gui_cmd::kInfo, windows},
    {"EVAL", gui_cmd::kEvaluate, windows},
    {"TEST", gui_cmd::kTest, windows},
    {"DUMP DUMP.B", gui_cmd::kDumpBytes, windows},
    {"DUMP.W", gui_cmd::kDumpWords, windows},
    {"DUMP.L", gui_cmd::kDumpLongs, windows},
    {"MD SHOW", gui_cmd::kShowMemory, windows},
    {"LF LOGFILE", gui_cmd::kLogfile, loop},
    {"MACROSTART", gui_cmd::kMacroStart, loop},
    {"MACROEND", gui_cmd::kMacroEnd, loop},
    {"SHOWPC SHOWPC1 SHOWPC2 SHOWPC3 SHOWPC4", gui_cmd::kShowPc, windows},
    {"LOADDESK", gui_cmd::kLoadDesk, windows},
    {"MD1 MDF3 SHOWF3", gui_cmd::kShowMemory1, windows},
    {"MD2 MDF6 SHOWF6", gui_cmd::kShowMemory2, windows},
    {"SYSINFO", gui_cmd::kSystemInfo, windows},
    // R and VERSION are found in the target table first.
    {"R", gui_cmd::kRegisterWindow, none},
    {"UPLOAD_SREC", gui_cmd::kUploadSrec, windows},
    {"ASM", gui_cmd::kAssemble, windows},
    {"REG STATUS", gui_cmd::kRegisterLine, windows},
    {"VERSION VER", gui_cmd::kVersion, none},
    {"_LFR", gui_cmd::kLogfileReplace, loop},
    {"SAVEDESK", gui_cmd::kSaveDesk, windows},
    {"MM MEM MM.B MMB MEM.B", gui_cmd::kModifyBytes, windows},
    {"MM.W MMW MEM.W", gui_cmd::kModifyWords, windows},
    {"MM.L MML MEM.L", gui_cmd::kModifyLongs, windows},
    {"RTVAR.B RTVARB", gui_cmd::kRtVarByte, windows},
    {"RTVAR.W RTVARW", gui_cmd::kRtVarWord, windows},
    {"RTVAR.L RTVARL", gui_cmd::kRtVarLong, windows},
    {"RTVAR.S RTVARS", gui_cmd::kRtVarString, windows},
    {"SNAPSHOT", gui_cmd::kSnapshot, windows},
    {"COLORS COLOR", gui_cmd::kColors, windows},
    {"SOURCEPATH", gui_cmd::kSourcePath, windows},
    {"RTCAPTURE", gui_cmd::kRtCapture, none},
    {"VAR", gui_cmd::kVar, windows},
    {"RTVAR", gui_cmd::kRtVar, windows},
    {"_FINDVAR FINDVAR", gui_cmd::kFindVar, windows},
    {"BETA", gui_cmd::kBeta, windows},
    {"DEBUG1", gui_cmd::kDebug1, windows},
    {"DEBUGINT", gui_cmd::kDebugInt, windows},
    {"_TR", gui_cmd::kTraceRefresh, windows},
    {"DELAY", gui_cmd::kDelay, windows},
    {"HLOADMAP", gui_cmd::kHighLevelLoadMap, windows},
    {"SHOWPOPUP", gui_cmd::kShowPopup, windows},
    {"GUIMAP", gui_cmd::kGuiMap, windows},
    {"SHOWCOMMANDS", gui_cmd::kShowCommands, loop},
};
// This counts keywords, not rows: the first row alone adds 10. Adding or removing a word means
// changing the number here too, or the build fails.
static_assert(keyword_row_count(gui_rows) == 109);

constexpr auto gui_table_chars = make_keyword_array<keyword_row_count(gui_rows)>(gui_rows);

} // namespace

// The view points into a constant with static storage, so it stays valid for the whole run. Its
// length is passed along, so no terminating zero is needed.
ConstantArray gui_command_table_text() {
    return {std::string_view(gui_table_chars.data(), gui_table_chars.size())};
}

// An unknown number gives GuiRoutine::none, but so do rows that carry none themselves, such as REM
// or LISTON. A caller cannot tell the two cases apart from the result.
GuiRoutine gui_routine(int number) {
    for (const GuiCommandRow& row : gui_rows)
        if (row.number == number) return row.routine;
    return GuiRoutine::none;
}

// The address of target_table is kept, so the table has to outlive this object.
CommandTables::CommandTables(const TargetCommandTable& target_table)
    : main(target_table.keywords), ext(gui_command_table_text()), target(&target_table) {}

// A word that stands in both tables gets the target's number, because the GUI table is searched
// only after the target table has returned no_command. Adding a word to the target table therefore
// hides a GUI command of the same name.
int CommandTables::lookup(std::string_view keyword) const {
    const int code = main.find_last(keyword);
    return code != no_command ? code : ext.find_last(keyword);
}

} // namespace varnok
