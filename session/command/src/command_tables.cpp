#include "session/command/command_tables.h"

#include <cstddef>

#include "platform/text.h"

namespace varnok {

namespace {

// Table order matters: lookups keep the last matching row, the switch reader the first.
constexpr KeywordRow target_rows[] = {
    {"G", 0}, {"GO", 0}, {"RUN", 0}, {"HGO", 1}, {"BR", 2}, {"HLOAD", 4}, {"LOAD", 4},
    {"LOADBIN", 6}, {"GOTIL", 9}, {"ST", 10}, {"STEP", 10}, {"T", 10}, {"BF", 11},
    {"FILL", 11}, {"BF.B", 11}, {"FILL.B", 11}, {"TRACE", 12}, {"STEPTIL", 13},
    {"SYSTEMDATA", 14}, {"RESET", 16}, {"HST", 17}, {"HT", 17}, {"HSTEP", 17},
    {"LPT1", 21}, {"LPT2", 22}, {"LPT3", 23}, {"GOTILROM", 24}, {"WATCHDOG", 29},
    {"STEPFOR", 34}, {"HSTEPFOR", 35}, {"CSTEPFOR", 35}, {"VERIFY", 36}, {"NOBR", 40},
    {"TIME", 41}, {"LOADALL", 42}, {"LOAD", 42}, {"PC", 48}, {"A", 50}, {"ACCA", 50},
    {"ACC", 50}, {"HX", 53}, {"SP", 54}, {"CCR", 55}, {"C", 56}, {"V", 57}, {"Z", 58},
    {"N", 59}, {"H", 61}, {"I", 66}, {"XREG", 64}, {"X", 64}, {"HREG", 65},
    {"COUNT", 110}, {"COUNTER", 111}, {"MAC", 136}, {"SERIAL", 140}, {"SERIALON", 141},
    {"SERIALOFF", 142}, {"LOADV", 144}, {"ASCIIF3", 188}, {"ASCIIF6", 189},
    {"RUNNING", 192}, {"GOEXIT", 193}, {"LOAD_BIN", 196}, {"LOADV_BIN", 197}, {"R", 200},
    {"BGND_TIME", 201}, {"QUIET", 208}, {"IO_DELAY_CNT", 209}, {"DUMP_TRACE", 211},
    {"BF.W", 212}, {"FILL.W", 212}, {"BF.L", 213}, {"FILL.L", 213}, {"SS", 214},
    {"COM1", 301}, {"COM2", 302}, {"COM3", 303}, {"COM4", 304}, {"COM5", 305},
    {"COM6", 306}, {"COM7", 307}, {"COM8", 308}, {"COM9", 309}, {"BAUD", 310},
    {"FREQ", 311}, {"GONEXT", 313}, {"_STATUS", 315}, {"_CONTROL", 315}, {"VER", 319},
    {"VERSION", 319}, {"CONFIG1", 320}, {"INTCLOCK", 321}, {"NOIRQHV", 322},
    {"NORESETHV", 323}, {"NOCLOCKOUT", 324}, {"CAPTURE", 406}, {"CAPTUREOFF", 407},
    {"SHOWTRACE", 410}, {"STACK", 420}, {"IRQ", 421}, {"INT", 421}, {"RAM_START", 423},
    {"BREAK_BASE", 424}, {"LPT4", 424}, {"/B", 425}, {"LPT5", 425}, {"TEST1", 500},
    {"TEST2", 501}, {"TEST3", 502}, {"HALVIK08", 510}, {"/HALVIK08", 510}, {"MON08", 511},
    {"/MON08", 511}, {"NODTR", 512}, {"/NODTR", 512}, {"NODTRADD", 513},
    {"/NODTRADD", 513}, {"FORCEBYPASS", 514}, {"/FORCEBYPASS", 514}, {"FORCEPASS", 515},
    {"/FORCEPASS", 515}, {"HRESET", 516}, {"_12R", 517}, {"_FREQ", 518},
    {"_STEPSYNC", 519}, {"_FAST", 520}, {"_GOBDCOFF", 521}, {"_SYNC", 522},
    {"PROFILE", 523}, {"TRIGGER", 524}, {"ARM", 525}, {"SHOWDATA", 526}, {"LPTADDR", 530},
    {"_NOPOLL", 532}, {"_SEND8", 533}, {"_CLKSW", 534}, {"/NCL08", 550},
    {"/NCL08SYNC", 551}, {"SYNCH", 552}, {"ALTCLOCK", 553}, {"BUSCLOCK", 554},
    {"HLOADDIALOG", 556}, {"DISABLEHV", 560},
};
static_assert(std::size(target_rows) == 144);

constexpr KeywordRow gui_rows[] = {
    {"SHOWCODE", 1180}, {"SHOWCODE1", 1180}, {"SHOWCODE2", 1180}, {"SHOWCODE3", 1180},
    {"SHOWCODE4", 1180}, {"CODE", 1180}, {"CODE1", 1180}, {"CODE2", 1180}, {"CODE3", 1180},
    {"CODE4", 1180}, {"DASM", 1181}, {"MACROSTOP", 1182}, {"VIDEOMODE", 1183},
    {"SCRIPT", 1184}, {"MACRO", 1184}, {"MACS", 1184}, {"LISTON", 1185}, {"LISTOFF", 1186},
    {"MAP", 1187}, {"SHOWMAP", 1187}, {"CLEARSYMBOL", 1188}, {"NOSYMBOL", 1188},
    {"CLEARMAP", 1189}, {"NOMAP", 1189}, {"REM", 1190}, {"BELL", 1191}, {"QUIT", 1192},
    {"EXIT", 1192}, {"HELP", 1193}, {"VAR.B", 1194}, {"VAR.W", 1195}, {"VAR.L", 1196},
    {"VAR.S", 1197}, {"SYMBOL", 1198}, {"LOADMAP", 1199}, {"WHEREIS", 1200},
    {"CLEARVAR", 1201}, {"INFO", 1202}, {"EVAL", 1205}, {"TEST", 1209}, {"DUMP", 1210},
    {"DUMP.B", 1210}, {"DUMP.W", 1211}, {"DUMP.L", 1212}, {"MD", 1213}, {"SHOW", 1213},
    {"LF", 1214}, {"LOGFILE", 1214}, {"MACROSTART", 1215}, {"MACROEND", 1216},
    {"SHOWPC", 1217}, {"SHOWPC1", 1217}, {"SHOWPC2", 1217}, {"SHOWPC3", 1217},
    {"SHOWPC4", 1217}, {"LOADDESK", 1220}, {"MD1", 1221}, {"MDF3", 1221}, {"SHOWF3", 1221},
    {"MD2", 1222}, {"MDF6", 1222}, {"SHOWF6", 1222}, {"SYSINFO", 1224}, {"R", 1225},
    {"UPLOAD_SREC", 1226}, {"ASM", 1227}, {"REG", 1228}, {"STATUS", 1228},
    {"VERSION", 1229}, {"VER", 1229}, {"_LFR", 1230}, {"SAVEDESK", 1231}, {"MM", 1232},
    {"MEM", 1232}, {"MM.B", 1232}, {"MMB", 1232}, {"MEM.B", 1232}, {"MM.W", 1233},
    {"MMW", 1233}, {"MEM.W", 1233}, {"MM.L", 1234}, {"MML", 1234}, {"MEM.L", 1234},
    {"RTVAR.B", 1235}, {"RTVARB", 1235}, {"RTVAR.W", 1236}, {"RTVARW", 1236},
    {"RTVAR.L", 1237}, {"RTVARL", 1237}, {"RTVAR.S", 1238}, {"RTVARS", 1238},
    {"SNAPSHOT", 1239}, {"COLORS", 1240}, {"COLOR", 1240}, {"SOURCEPATH", 1241},
    {"RTCAPTURE", 1242}, {"VAR", 1243}, {"RTVAR", 1244}, {"_FINDVAR", 1245},
    {"FINDVAR", 1245}, {"BETA", 1246}, {"DEBUG1", 1247}, {"DEBUGINT", 1248}, {"_TR", 1249},
    {"DELAY", 1250}, {"HLOADMAP", 1251}, {"SHOWPOPUP", 1252}, {"GUIMAP", 1253},
    {"SHOWCOMMANDS", 1254},
};
static_assert(std::size(gui_rows) == 109);

constexpr auto target_table_chars = make_keyword_array(target_rows);
constexpr auto gui_table_chars = make_keyword_array(gui_rows);

} // namespace

ConstantArray target_command_table_text() {
    return {std::string_view(target_table_chars.data(), target_table_chars.size())};
}

ConstantArray gui_command_table_text() {
    return {std::string_view(gui_table_chars.data(), gui_table_chars.size())};
}

CommandTable::CommandTable(ConstantArray array) : rows_(load_constant_array(array).rows) {}

std::string CommandTable::keyword(int row) const {
    if (row < 1 || row > row_count()) return std::string(16, ' ');
    std::string k = rows_[static_cast<std::size_t>(row - 1)].substr(0, 16);
    k.resize(16, ' ');
    return k;
}

int CommandTable::code(int row) const {
    if (row < 1 || row > row_count()) return command_code_past_end;
    const std::string& r = rows_[static_cast<std::size_t>(row - 1)];
    std::string_view field = r.size() > 16 ? text::trim(std::string_view(r).substr(16, 4))
                                           : std::string_view{};
    int value = 0;
    bool negative = false;
    if (!field.empty() && field.front() == '-') {
        negative = true;
        field.remove_prefix(1);
    }
    for (char c : field) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

int CommandTable::find_last(std::string_view keyword) const {
    const std::string_view wanted = text::trim(keyword);
    int found = no_command;
    for (int row = 1; row <= row_count(); ++row)
        if (text::trim(std::string_view(rows_[static_cast<std::size_t>(row - 1)]).substr(0, 16)) ==
            wanted)
            found = code(row);
    return found;
}

int CommandTable::find_first(std::string_view keyword) const {
    const std::string_view wanted = text::trim(keyword);
    for (int row = 1; row <= row_count(); ++row)
        if (text::trim(std::string_view(rows_[static_cast<std::size_t>(row - 1)]).substr(0, 16)) ==
            wanted)
            return code(row);
    return no_command;
}

CommandTables CommandTables::hcs08() { return with_main(target_command_table_text()); }

CommandTables CommandTables::with_main(ConstantArray main_table) {
    return CommandTables{CommandTable(main_table), CommandTable(gui_command_table_text())};
}

int CommandTables::lookup(std::string_view keyword) const {
    const int code = main.find_last(keyword);
    return code != no_command ? code : ext.find_last(keyword);
}

} // namespace varnok
