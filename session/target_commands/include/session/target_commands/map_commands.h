#pragma once
// The GUI commands over the loaded program's maps and symbols and the small session tools
// beside them: MAP/SHOWMAP, CLEARMAP/NOMAP, LOADMAP, HLOADMAP, SYMBOL, CLEARSYMBOL/NOSYMBOL,
// WHEREIS, EVAL, SHOWPOPUP, SOURCEPATH, BETA, DEBUG1 and DEBUGINT. Numbers this set has no
// routine for go to the next set of the chain.
#include <functional>
#include <string>

#include "session/command/command_sets.h"
#include "session/target_commands/target_session.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
}  // namespace varnok::debuginfo

namespace varnok {

// What these commands change in the windows; every hook is optional.
struct MapCommandHooks {
    // BETA: the source-level tool buttons of the main window become visible.
    std::function<void()> show_source_buttons;
    // SOURCEPATH: where the code windows look for source files.
    std::function<void(const std::string&)> set_source_path;
    // HLOADMAP: the file the main window's reload button loads again.
    std::function<void(const std::string&)> loaded_file;
    // DEBUGINT: opens the debug trace file "ieee695.dat" in the program's folder.
    std::function<void()> open_debug_trace;
};

class MapGuiCommands final : public ChainedGuiCommands<MapGuiCommands> {
public:
    MapGuiCommands(TargetSession& session, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader,
                   MapCommandHooks hooks = {}, GuiCommandSet* next = nullptr)
        : ChainedGuiCommands(next), session_(session), map_(map), loader_(loader), hooks_(std::move(hooks)) {}
    static const std::span<const GuiRoutineRow<MapGuiCommands>> routines;

    void cmd_showmap(CommandContext& context);
    void cmd_nomap(CommandContext& context);
    void cmd_loadmap(CommandContext& context);
    void cmd_hloadmap(CommandContext& context);
    void cmd_symbol(CommandContext& context);
    void cmd_nosymbol(CommandContext& context);
    void cmd_whereis(CommandContext& context);
    void cmd_eval(CommandContext& context);
    void cmd_showpopup(CommandContext& context);
    void cmd_sourcepath(CommandContext& context);
    void cmd_beta(CommandContext& context);
    void cmd_debug1(CommandContext& context);
    void cmd_debugint(CommandContext& context);

    // The directory of the last MAP file LOADMAP loaded.
    const std::string& map_directory() const { return map_directory_; }

private:
    void refresh_symbols();

    TargetSession& session_;
    debuginfo::MapFacade& map_;
    debuginfo::DebugInfoLoader& loader_;
    MapCommandHooks hooks_;
    std::string map_directory_;
};

// EVAL's result line: hex, decimal, octal and binary, and the character when printable.
std::string eval_result_text(std::int64_t value);

}  // namespace varnok
