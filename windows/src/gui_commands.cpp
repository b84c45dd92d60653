/*
 * Runs the general commands of the GUI: bell, delay, help, quit and a few status reports. A table
 * pairs each command number with its handler, and the handlers answer through the loop's status
 * output. What the screen side must supply comes through hooks_, each of which is tested before it
 * is called. The loops in cmd_bell and cmd_delay keep looking for a key, so the user can break
 * into them.
 */
#include "windows/gui_commands.h"

#include <chrono>

#include "session/command/command_numbers.h"

namespace varnok::ui {

namespace {
const GuiRoutineRow<SessionGuiCommands> gui_routines[] = {
    {gui_cmd::kVideoMode, &SessionGuiCommands::cmd_videomode},
    {gui_cmd::kBell, &SessionGuiCommands::cmd_bell},
    {gui_cmd::kQuit, &SessionGuiCommands::cmd_quit},
    {gui_cmd::kHelp, &SessionGuiCommands::cmd_help},
    {gui_cmd::kTest, &SessionGuiCommands::cmd_test},
    {gui_cmd::kSystemInfo, &SessionGuiCommands::cmd_sysinfo},
    {gui_cmd::kDelay, &SessionGuiCommands::cmd_delay},
};
}  // namespace

const std::span<const GuiRoutineRow<SessionGuiCommands>> SessionGuiCommands::routines{gui_routines};

void SessionGuiCommands::cmd_quit(CommandContext&) {
    if (hooks_.quit) hooks_.quit();
}

void SessionGuiCommands::cmd_test(CommandContext& context) {
    context.loop.status().write_status_line("Source Path = " + context.loop.state().working_directory);
}

void SessionGuiCommands::cmd_sysinfo(CommandContext& context) {
    context.loop.status().write_status_line("Function not available in 32-bit version.");
}

void SessionGuiCommands::cmd_videomode(CommandContext& context) {
    // Without a screen hook the line still appears, with the default values of ScreenInfo.
    const ScreenInfo s = hooks_.screen ? hooks_.screen() : ScreenInfo{};
    context.loop.status().write_status_line("Screen Size = " + std::to_string(s.width) + "x" +
                                            std::to_string(s.height) + "      Font PixelsPerInch = " +
                                            std::to_string(s.pixels_per_inch));
}

void SessionGuiCommands::cmd_bell(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    // The command name counts as a token, so fewer than 2 means no parameter and gives a single
    // beep.
    if (context.command.token_count < 2) {
        status.beep();
        return;
    }
    const ParameterResult& p = context.parameters.result;
    if (p.not_evaluated) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    // A count of 3 beeps three times; zero or a negative count does not beep at all.
    for (std::int32_t i = 0; i < p.value; ++i) {
        status.beep();
        // Lets a key press arrive during the loop; without it key_waiting could stay unchanged
        // until the last beep.
        state.process_messages();
        if (state.key_waiting) {
            status.report_error(ErrorMessage::aborted_by_user);
            return;
        }
    }
}

void SessionGuiCommands::cmd_help(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    if (context.loop.state().gui_status.macro_playing()) {
        status.report_error(ErrorMessage::not_during_macro);
        return;
    }
    if (!hooks_.help_available || !hooks_.help_available()) {
        status.write_status_line("Help file not found.");
        return;
    }
    status.write_error_line("Error loading help file.");
}

void SessionGuiCommands::cmd_delay(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    // The name and one parameter make 2 tokens.
    if (context.command.token_count > 2) {
        status.write_error_line("Error: Too many parameters.");
        return;
    }
    auto& params = context.parameters;
    const int saved_radix = params.default_radix;
    // The delay is read as decimal whatever radix the session uses: "100" means 100 ms, where a
    // hexadecimal default would make it 256. The old radix goes back before the result is checked,
    // so the error return below does not leave 10 behind.
    params.default_radix = 10;
    params.eval_command_parameter(context.command, 2);
    params.default_radix = saved_radix;
    if (params.result.not_evaluated) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    // A negative delay becomes 0; the loop then ends at once and the command reports "Done."
    const std::int64_t ms = params.result.value < 0 ? 0 : params.result.value;
    status.write_status_text("Delaying for " + std::to_string(ms) + "mS ... ");
    Clock& clock = state.clock();
    const auto end = clock.now() + std::chrono::milliseconds(ms);
    bool aborted = false;
    while (clock.now() < end) {
        if (poll_keyboard(state)) {
            aborted = true;
            break;
        }
        // The short sleep keeps the wait from taking the whole processor and still polls the
        // keyboard often enough for a quick abort.
        clock.sleep_for(std::chrono::milliseconds(1));
    }
    // The key has done its work here. Left set, the flag would also abort the next command that
    // looks at it.
    if (aborted) state.key_waiting = false;
    status.write_status_line(aborted ? "Aborted." : "Done.");
}

} // namespace varnok::ui
