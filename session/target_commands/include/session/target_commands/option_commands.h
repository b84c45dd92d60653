#pragma once
// Cable and session options: the parallel port (LPT1 to LPT5), the capture file, QUIET,
// VERSION, polling, the memory window formats, the trace and stack windows, and the rows
// of commands that belong to layers a program links separately.
#include "session/target_commands/command_group.h"
#include "session/target_commands/session_services.h"

namespace varnok {

class OptionCommands final : public TargetCommandGroup {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::options;
    explicit OptionCommands(TargetSession& session) : TargetCommandGroup(session) {}

    void cmd_lpt1(CommandContext&) { select_lpt(1); }
    void cmd_lpt2(CommandContext&) { select_lpt(2); }
    void cmd_lpt3(CommandContext&) { select_lpt(3); }
    void cmd_lpt4(CommandContext&) { select_lpt(4); }
    void cmd_lpt5(CommandContext&) { select_lpt(5); }
    void cmd_capture(CommandContext& context);
    void cmd_capture_off(CommandContext& context);
    void cmd_quiet(CommandContext& context);
    void cmd_version(CommandContext& context);
    void cmd_no_poll(CommandContext& context);
    void cmd_ascii_f3(CommandContext& context);
    void cmd_ascii_f6(CommandContext& context);
    void cmd_dump_trace(CommandContext& context);
    void cmd_show_trace(CommandContext& context);
    void cmd_stack(CommandContext& context);
    void cmd_serial(CommandContext& context);
    void cmd_serial_on(CommandContext& context);
    void cmd_serial_off(CommandContext& context);
    void cmd_synch(CommandContext& context);
    // HLOADDIALOG where the program's windows own the load dialog.
    void cmd_load_dialog(CommandContext& context);
    // A command whose service this program does not have.
    void cmd_not_available(CommandContext& context);

    const SerialSetup& serial_setup() const { return serial_; }

private:
    void select_lpt(int lpt);
    void logfile(CommandContext& context);
    void serial_usage();

    SerialSetup serial_;
};

}  // namespace varnok
