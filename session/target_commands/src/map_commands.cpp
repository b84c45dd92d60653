/*
 * Carries out the GUI commands for maps, symbols and expressions, with a few session tools beside
 * them. A table ties command numbers to methods, and the handlers work on one shared map. Its
 * debug_info_active flag tells debug information from a plain MAP file: cmd_hloadmap turns it on
 * and cmd_loadmap turns it off. After a change the session's fanout redraws what depends on the
 * map. Parameters go through the evaluator in the context, which holds one result at a time, so a
 * value must be copied before the next evaluation.
 */
#include "session/target_commands/map_commands.h"

#include "base/kstring.h"
#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/debug_info.h"

namespace varnok {

namespace {

const GuiRoutineRow<MapGuiCommands> gui_routines[] = {
    {gui_cmd::kShowMap, &MapGuiCommands::cmd_showmap},
    {gui_cmd::kClearMap, &MapGuiCommands::cmd_nomap},
    {gui_cmd::kLoadMap, &MapGuiCommands::cmd_loadmap},
    {gui_cmd::kHighLevelLoadMap, &MapGuiCommands::cmd_hloadmap},
    {gui_cmd::kSymbol, &MapGuiCommands::cmd_symbol},
    {gui_cmd::kClearSymbol, &MapGuiCommands::cmd_nosymbol},
    {gui_cmd::kWhereIs, &MapGuiCommands::cmd_whereis},
    {gui_cmd::kEvaluate, &MapGuiCommands::cmd_eval},
    {gui_cmd::kShowPopup, &MapGuiCommands::cmd_showpopup},
    {gui_cmd::kSourcePath, &MapGuiCommands::cmd_sourcepath},
    {gui_cmd::kBeta, &MapGuiCommands::cmd_beta},
    {gui_cmd::kDebug1, &MapGuiCommands::cmd_debug1},
    {gui_cmd::kDebugInt, &MapGuiCommands::cmd_debugint},
};

constexpr std::string_view kMapFilter = "VNK Debug Mapfile (*.map) | *.map";

// The line after its first blank (the raw line, so a name may hold characters the
// tokenizer separates at), cut before a ";" and trimmed.
std::string rest_of_line(const ParsedCommand& c) {
    const std::size_t blank = c.raw_line.find(' ');
    if (blank == std::string::npos) return {};
    std::string rest = trim_blanks(c.raw_line.substr(blank + 1));
    return trim_blanks(rest.substr(0, rest.find(';')));
}

bool is_operator(char c) { return c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^'; }

}  // namespace

// The span takes its length from the array, so a new row needs no count changed here.
const std::span<const GuiRoutineRow<MapGuiCommands>> MapGuiCommands::routines{gui_routines};

// Called after symbols are defined or cleared, since code windows and variables can show their
// names; loading a map refreshes all windows instead.
void MapGuiCommands::refresh_symbols() {
    session_.fanout().refresh_code_windows();
    session_.fanout().refresh_variables();
}

// ---- maps ----

void MapGuiCommands::cmd_showmap(CommandContext& context) {
    // The MAP-file map says itself when it has nothing; the debug map does not.
    if (!map_.map_list_symbols() && map_.debug_info_active)
        context.loop.status().report_error(ErrorMessage::no_mapfile);
}

void MapGuiCommands::cmd_nomap(CommandContext&) {
    map_.map_clear_all();
    refresh_symbols();
}

void MapGuiCommands::cmd_loadmap(CommandContext& context) {
    SessionState& state = context.loop.state();
    StatusOutput& status = context.loop.status();
    std::string name = trim_blanks(context.command.token(2));
    // A macro has to supply the name. The refusal comes before anything is cleared, so the map in
    // use stays loaded.
    if (state.gui_status.macro_playing() && name.empty()) {
        status.report_error(ErrorMessage::parameter_needed_in_macro);
        return;
    }
    // Moving from debug information to a MAP file clears the old contents while the flag still
    // marks them as debug information, and only then drops the flag. This happens before the file
    // is chosen, so it holds even if no file gets loaded.
    if (map_.debug_info_active) {
        map_.map_clear_all();
        map_.debug_info_active = false;
    }
    FileChooser& chooser = context.loop.file_chooser();
    std::string directory = state.working_directory;
    const bool found = chooser.resolve_default_file(name, "Specify MAP File to Load", kMapFilter, 0, directory, false);
    if (!name.empty() && (found || chooser.file_choice_result == 0)) {
        // The condition above also lets through a name with choice result 0 that the chooser did
        // not find, so the file is tested before map_load gets it.
        if (!file_exists(name)) {
            status.write_status_line("Map file does not exist.");
            return;
        }
        map_.map_load(name);
        map_directory_ = just_path_name(name);
        session_.fanout().refresh_all_windows();
    } else if (chooser.file_choice_result == 2) {
        status.write_status_line("Loadmap aborted - File not found.");
    } else {
        status.write_status_line("Loadmap aborted - No file specified.");
    }
}

void MapGuiCommands::cmd_hloadmap(CommandContext& context) {
    std::string name = rest_of_line(context.command);
    if (!choose_object_file(context.loop, name, loader_.load_dialog_filter())) return;
    map_.map_clear_all();
    map_.debug_info_active = true;
    // Read before the load, so the warning at the end is about breakpoints that were there under
    // the earlier information.
    const bool had_breakpoints = session_.breakpoints().any_breakpoints();
    // The hook is optional and is called only after a successful load. If the name is still empty,
    // the loader's own record of the file is passed instead.
    if (loader_.load_object_file_command(name, 1) && hooks_.loaded_file)
        hooks_.loaded_file(name.empty() ? loader_.last_loaded_file().string() : name);
    session_.fanout().refresh_all_windows();
    if (had_breakpoints) context.loop.status().report_error(ErrorMessage::breakpoints_before_load);
}

// ---- symbols ----

void MapGuiCommands::cmd_symbol(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    const std::string name = trim_blanks(context.command.token(2));
    if (name.empty()) {
        map_.map_list_user_symbols();
        return;
    }
    ParameterEvaluator& p = context.parameters;
    p.eval_command_parameter(context.command, 3);
    if (p.result.not_evaluated) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    const auto value = static_cast<std::uint32_t>(p.result.value);
    // Tried as typed and then in upper case, so "start" also meets an existing START. A match with
    // another value is refused below, while the same value may be defined again.
    auto existing = map_.map_label_to_address(name);
    if (!existing) existing = map_.map_label_to_address(upper_case(name));
    if (existing && *existing != value) {
        status.write_status_line("Cannot change value of pre-existing symbol.");
        return;
    }
    // A name that reads as a hex number would never be taken for the symbol.
    std::uint32_t as_number = 0;
    // FACE is refused because "$FACE" converts to a number; LOOP does not convert and goes on.
    if (text_to_long("$" + name, as_number)) {
        status.report_error(ErrorMessage::symbol_name_hex);
        return;
    }
    map_.map_define_symbol(name, mask_value(context.loop.state(), value));
    refresh_symbols();
}

void MapGuiCommands::cmd_nosymbol(CommandContext&) {
    map_.map_clear_user_symbols();
    refresh_symbols();
}

void MapGuiCommands::cmd_whereis(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    // Nothing is evaluated here: the result must already be in the context when this handler is
    // called.
    const ParameterResult& p = context.parameters.result;
    if (p.not_evaluated) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    if (context.command.token_count > 2) {
        status.report_error(ErrorMessage::too_many_parameters);
        return;
    }
    const auto address = static_cast<std::uint32_t>(p.value);
    const std::string hex = long_to_hex(address);
    const int digits = context.loop.state().address_digits();
    // Keeps the last digits of the address: with four digits, 0000F800 prints as F800.
    status.write_status_line(hex.substr(hex.size() - static_cast<std::size_t>(digits)) + " = " +
                             map_.map_address_to_label(address));
}

// ---- EVAL ----

std::string eval_result_text(std::int64_t value) {
    // Values from 0 to 0xFFFF are printed in 16-bit form, others in 32-bit form from their low 32
    // bits. So 65 starts with 0041H 65T, and -1 with FFFFFFFFH -1T.
    const auto v = static_cast<std::uint32_t>(value);
    std::string text;
    if (value < 0 || value > 0xFFFF)
        text = long_to_hex(v) + "H " + long_to_text(static_cast<std::int32_t>(v)) + "T " + long_to_octal(v) + "O " +
               long_to_binary(v) + "Q ";
    else
        text = word_to_hex(static_cast<std::uint16_t>(v)) + "H " + std::to_string(v) + "T " +
               word_to_octal(static_cast<std::uint16_t>(v)) + "O " + word_to_binary(static_cast<std::uint16_t>(v)) + "Q ";
    // 32 to 126 are the printable ASCII codes, so 65 also shows "A", while a control character is
    // not sent to the status window.
    if (value >= 32 && value <= 126) text += std::string(" \"") + static_cast<char>(value) + "\"";
    return text;
}

void MapGuiCommands::cmd_eval(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    // The operators stand alone as words, except a sign: a + or - at the start or right
    // after another operator (or "?") belongs to the number behind it.
    const std::string& raw = context.command.line;
    const std::size_t blank = raw.find(' ');
    // Puts blanks round the operators so that the tokenizer sees them as words of their own. "EVAL
    // 5+-3" becomes "EVAL 5 + -3": the + follows a 5 and is an operator, the - follows the + and
    // stays with its number.
    std::string rebuilt = raw.substr(0, blank == std::string::npos ? raw.size() : blank + 1);
    if (blank != std::string::npos) {
        const std::string expression = trim_blanks(raw.substr(blank + 1));
        char previous = 0;  // the last character that was not a blank
        for (char c : expression) {
            const bool sign = (c == '+' || c == '-') && (previous == 0 || is_operator(previous) || previous == '?');
            if (is_operator(c) && !sign) rebuilt += std::string(" ") + c + " ";
            else rebuilt += c;
            // Blanks are not remembered, so in "5 + -3" the - is still seen as following the + and
            // is kept as a sign.
            if (c != ' ') previous = c;
        }
    }
    // A command of its own, so the one in the context keeps the text as typed.
    ParsedCommand command;
    set_command_line(command, rebuilt, context.loop.tables());
    ParameterEvaluator& p = context.parameters;
    p.eval_command_parameter(command, 2);
    if (p.result.not_evaluated) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    std::int64_t result = p.result.value;
    if (command.token_count > 2) {
        const std::string_view op = command.token(3);
        if (op.size() != 1) {
            status.report_error(ErrorMessage::second_parameter_invalid);
            return;
        }
        // Copied before the second evaluation overwrites the result. Both operands are cut to 16
        // bits, but the sum, difference and product are worked out in 64 bits: 0xFFFF + 1 gives
        // 0x10000 and 3 - 5 gives -2. A lone operand skips this and keeps its full value.
        const std::uint16_t a = static_cast<std::uint16_t>(p.result.value);
        p.eval_command_parameter(command, 4);
        std::uint16_t b = 0;
        if (p.result.not_evaluated) status.report_error(ErrorMessage::third_parameter_invalid);
        else b = static_cast<std::uint16_t>(p.result.value);
        switch (op[0]) {
        case '&': result = a & b; break;
        case '*': result = std::int64_t{a} * b; break;
        case '+': result = std::int64_t{a} + b; break;
        case '-': result = std::int64_t{a} - b; break;
        case '^': result = a | b; break;
        case '/':
            // Must come before the division, because integer division by zero is undefined in C++.
            if (b == 0) {
                status.report_error(ErrorMessage::division_by_zero);
                return;
            }
            result = a / b;
            break;
        default: status.write_status_line("Unknown operation attempted."); return;
        }
    }
    status.write_status_line(eval_result_text(result));
}

// ---- the session tools beside them ----

void MapGuiCommands::cmd_showpopup(CommandContext& context) {
    Dialogs* dialogs = context.loop.dialogs();
    // The text as typed, with the blanks that pad the line to 80 characters.
    const std::string& line = context.command.line;
    const std::size_t blank = line.find(' ');
    const std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // Without a dialog provider the command ends quietly, with nothing shown.
    if (dialogs) dialogs->message_box("VNK Information Popup", text);
}

void MapGuiCommands::cmd_sourcepath(CommandContext& context) {
    // The hook is optional; the code windows are refreshed whether it is set or not.
    if (hooks_.set_source_path) hooks_.set_source_path(trim_blanks(context.command.token(2)));
    session_.fanout().refresh_code_windows();
}

void MapGuiCommands::cmd_beta(CommandContext&) {
    if (hooks_.show_source_buttons) hooks_.show_source_buttons();
}

void MapGuiCommands::cmd_debug1(CommandContext& context) {
    loader_.set_loader_debug(true);
    cmd_beta(context);
}

// The three commands build on each other: this one does all that cmd_debug1 does, which in turn
// runs cmd_beta, and adds the trace at the end.
void MapGuiCommands::cmd_debugint(CommandContext& context) {
    cmd_debug1(context);
    if (hooks_.open_debug_trace) hooks_.open_debug_trace();
}

}  // namespace varnok
