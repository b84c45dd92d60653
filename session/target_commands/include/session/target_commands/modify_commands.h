#pragma once
// GUI commands that read or change target memory word by word from the command line:
// UPLOAD_SREC (memory as S-records into the status window and log) and MM/MEM in bytes,
// words and longs (values on the line, or from a playing macro file one location at a
// time). Numbers this set has no routine for go to the next set of the chain.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/command/command_sets.h"
#include "session/target_commands/target_session.h"

namespace varnok {

class ModifyGuiCommands final : public ChainedGuiCommands<ModifyGuiCommands> {
public:
    // `show_modify_form` opens the memory modify form modally with the element size and the
    // address (MM with an address only, typed by hand); empty: the program has none.
    ModifyGuiCommands(TargetSession& session, std::function<void(int size, std::uint32_t address)> show_modify_form = {},
                      GuiCommandSet* next = nullptr)
        : ChainedGuiCommands(next), session_(session), show_modify_form_(std::move(show_modify_form)) {}
    static const std::span<const GuiRoutineRow<ModifyGuiCommands>> routines;

    void cmd_upload_srec(CommandContext& context);
    void cmd_modify_bytes(CommandContext& context) { modify(context, 1); }
    void cmd_modify_words(CommandContext& context) { modify(context, 2); }
    void cmd_modify_longs(CommandContext& context) { modify(context, 4); }

private:
    struct TokenRun {
        bool lone_terminator = false;
    };
    void modify(CommandContext& context, int size);
    // Data tokens from `first` on, written from `address` (which moves on).
    TokenRun write_tokens(CommandContext& context, const ParsedCommand& command, int first, std::uint32_t& address,
                          int size);
    std::string contents(CommandContext& context, std::uint32_t address, int size);
    void write_record(CommandContext& context, std::uint32_t address, const std::vector<std::uint8_t>& bytes);

    TargetSession& session_;
    std::function<void(int, std::uint32_t)> show_modify_form_;
};

}  // namespace varnok
