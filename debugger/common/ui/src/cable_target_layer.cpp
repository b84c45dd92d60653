/*
 * Holds the parts of the cable target layer that don't depend on its template parameters, mostly
 * turning shell services and layer options into arguments for the cable stack and dialogs.
 */
#include "debugger/common/ui/cable_target_layer.h"

#include <iostream>

#include "probe/interface/ui/connection_dialog_runner.h"
#include "shell/ini_access.h"
#include "windows/text_question.h"

namespace varnok::debugger {

CableStackOptions cable_stack_options(ui::ShellServices& services) {
    CableStackOptions o;
    o.clock = &services.state.clock();
    o.config_dir = services.state.program_directory;
    // The callback keeps a pointer to the status output and not to services, which the shell
    // passes as a temporary that the callback would outlive.
    StatusOutput* status = &services.status;
    o.status = [status](std::string_view line) { status->write_status_line(line); };
    return o;
}

std::unique_ptr<ConnectionDialogRunner> make_dialog_runner(CableStack& cables, const TargetLayerOptions& options) {
    // A null err selects std::cerr, here and in ask_input.
    return make_connection_dialog_runner(cables, options.headless, options.err ? *options.err : std::cerr,
                                         options.dialog_parent);
}

std::filesystem::path desktop_file(SessionState& state) { return IniAccess(state).write_path(state.desktop_file_name); }

std::optional<std::string> ask_input(const TargetLayerOptions& options, std::string_view caption,
                                    std::string_view prompt, std::size_t max_length) {
    return ui::ask_text_line(options.headless, options.err ? *options.err : std::cerr, options.dialog_parent, caption,
                             prompt, max_length);
}

}  // namespace varnok::debugger
