/*
 * Runs the program behind a tool command: one of four user programs, or the compiler chosen in the
 * settings. run() builds the parameter text, has files saved, replaces the file placeholder, gets
 * approval and starts the program; for a compiler it then shows the errors reported. The GNU
 * toolchains branch off to run_gcc(), which hands the work to gcc_ and shows its result.
 * command_line() gives the form of the command that the approval check sees, so it has to stay in
 * step with run().
 */
#include "editor/build_command.h"

#include <cerrno>
#include <system_error>

#include "base/kstring.h"
#include "editor/assembler_parameters.h"
#include "editor/placeholders.h"
#include "editor/program_runner.h"
#include "editor/project_paths.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

// Takes the place of the error file's own extension while the old file is set aside, so
// "build.log" waits as "build.VNKTMPBAK".
constexpr std::string_view kErrorBackupExtension = "VNKTMPBAK";

struct CommandValues {
    std::string parameters;
    bool confirm = false;
    bool wait = true;
    bool quote = false;
    bool save_all = false;
};

void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// The result file our assemblers leave beside the source: the extension "ERR" in either case.
void delete_result_file(const std::string& source) {
    if (trim_blanks(source).empty()) return;
    // On a case-sensitive file system the two spellings are two different files, so both are
    // removed.
    remove_quietly(native_path(force_extension(source, "ERR")));
    remove_quietly(native_path(force_extension(source, "err")));
}

// The file "%FILE%" stands for when the settings name the main file.
std::string main_file_value(const EditorSettings& settings, const ToolContext& context) {
    return native_path(resolve_project_path(trim_blanks(settings.general.main_file_edit_name), context.project_path));
}

}  // namespace

// An index into settings_.executables, or no value for the compiler command; callers use that to
// tell the two apart.
std::optional<std::size_t> executable_index(ToolCommand command) {
    switch (command) {
    case ToolCommand::exe1: return 0;
    case ToolCommand::exe2: return 1;
    case ToolCommand::exe3: return 2;
    case ToolCommand::exe4: return 3;
    default: return std::nullopt;
    }
}

BuildKind build_kind(std::string_view type) {
    if (type == kProAssemblerType) return BuildKind::pro;
    if (type == kM68kElfType) return BuildKind::m68k_elf;
    if (type == kPowerPcEabiType) return BuildKind::powerpc_eabi;
    if (type == kOtherCompilerType) return BuildKind::other;
    // A type that matches none of the names above is treated as the classic assembler.
    return BuildKind::classic;
}

BuildCommand::BuildCommand(EditorSettings& settings, ProgramRunner& runner, BuildCommandUi& ui, ProgramTrust* trust,
                           RunQuestion* run_question)
    : settings_(settings),
      runner_(runner),
      ui_(ui),
      trust_(trust),
      run_question_(run_question),
      gcc_(runner, ui, trust, run_question) {}

std::string BuildCommand::parameter_template(ToolCommand command) const {
    if (auto n = executable_index(command)) return settings_.executables[*n].options;
    switch (build_kind(settings_.compiler.type)) {
    case BuildKind::classic: return classic_assembler_parameters(settings_.compiler);
    case BuildKind::pro: return pro_assembler_parameters(settings_.compiler);
    case BuildKind::other: return settings_.compiler.options;
    // The GNU toolchains get their options through the build script, so their template is empty.
    default: return {};
    }
}

// The command as the approval check sees it: trimmed program name and option text, before the
// edited file is filled in. run() takes its parameters from the same parameter_template().
ToolCommandLine BuildCommand::command_line(ToolCommand command, const ToolContext& context) const {
    const auto exe = executable_index(command);
    ToolCommandLine line{trim_blanks(exe ? settings_.executables[*exe].name : settings_.compiler.name),
                         parameter_template(command)};
    // With a main file chosen, its name is part of what gets approved, so another main file makes
    // another command line. own_options then keeps its initial value.
    if (settings_.general.file_choice == FileChoice::main_file && has_file_placeholder(line.options)) {
        substitute_file_parameters(line.options, main_file_value(settings_, context), false);
        return line;
    }
    // Our assemblers' switches are the editor's own; what the settings add to them is not.
    std::string added = line.options;
    if (!exe && build_kind(settings_.compiler.type) == BuildKind::classic)
        added = settings_.compiler.quorvelz_additional_options;
    if (!exe && build_kind(settings_.compiler.type) == BuildKind::pro)
        added = settings_.compiler.quorvelpro_additional_options;
    line.own_options = only_own_placeholders(added);
    return line;
}

// True also when there is nothing to ask with: no trust store, no question or an empty trust key.
// run() calls this before it starts a program; for the GNU toolchains the constructor has handed
// trust and question to gcc_ instead.
bool BuildCommand::allowed(const ToolCommandLine& command, const ToolContext& context) {
    // A command line a project or settings file names is asked about once, unless the user
    // wrote it in the editor's own dialogs (which allowed it then).
    if (!trust_ || !run_question_ || context.trust_key().empty()) return true;
    return trust_->check_commands(context.trust_key(), {command}, *run_question_);
}

void BuildCommand::report_start_failure(std::uint32_t code) {
    // A timeout gets the runner's text alone; other codes add the hint about the executable paths.
    if (code == ETIMEDOUT) {
        ui_.show_box({MessageBox::Kind::error, runner_.last_error() + "."});
        return;
    }
    ui_.show_box({MessageBox::Kind::information, runner_.last_error() + std::string(kCheckExePaths)});
}

// False means that the command was refused, cancelled or came back with a failure code. Once the
// program ran the result is true, whatever errors it reported.
bool BuildCommand::run(ToolCommand command, const ToolContext& context) {
    const auto exe = executable_index(command);
    const BuildKind kind = build_kind(settings_.compiler.type);
    const bool gcc = !exe && (kind == BuildKind::m68k_elf || kind == BuildKind::powerpc_eabi);

    // First stage: the parameter text and the command's flags.
    CommandValues v;
    v.parameters = parameter_template(command);
    if (exe) {
        const ExecutableSettings& e = settings_.executables[*exe];
        v.confirm = e.confirm;
        v.wait = false;  // the user programs run beside the editor
        v.quote = e.add_quotes;
        v.save_all = e.save_files;
    } else {
        switch (kind) {
        case BuildKind::classic:
            v.quote = true;
            v.save_all = settings_.compiler.save_files_before;
            break;
        case BuildKind::pro:
            v.quote = true;
            break;
        case BuildKind::m68k_elf:
        case BuildKind::powerpc_eabi: {
            const GccToolchainSettings& t = kind == BuildKind::m68k_elf ? settings_.m68k : settings_.ppc;
            v.save_all = t.save_files;
            // A READELF-only run compiles nothing, so it may go ahead with an empty file list.
            if (!t.readelf_only && t.build_files.empty()) {
                ui_.show_box({MessageBox::Kind::error,
                              "Error: in the Environment Settings Build Dialog, specify at least one file to build "});
                return false;
            }
            break;
        }
        case BuildKind::other:
            v.confirm = settings_.compiler.other_confirm;
            v.wait = settings_.compiler.other_wait;
            v.quote = settings_.compiler.other_add_quotes;
            v.save_all = settings_.compiler.other_save_files;
            break;
        }
    }
    // Saving comes before any program starts, so that the tool can read the current text from
    // disk. The question about modified files is left for commands that do not save by themselves.
    if (v.save_all) ui_.save_all_files();
    else if (settings_.general.modified_file_ask) ui_.ask_save_all_modified();

    // The file "%FILE%" stands for.
    std::string file_value;
    if (settings_.general.file_choice == FileChoice::edited_file) {
        // Without an edited file the command goes on with an empty name: silently if the
        // parameters hold no file placeholder, otherwise after the user agrees.
        if (auto edited = ui_.edited_file()) {
            file_value = trim_blanks(*edited);
        } else if (has_file_placeholder(v.parameters) && !ui_.confirm(kNoEditFile)) {
            return false;
        }
    } else {
        // The main file must exist whether or not the parameters mention it. The box shows the
        // name as typed, not the resolved path, so it can be recognised in the settings.
        const std::string typed = settings_.general.main_file_edit_name;
        file_value = main_file_value(settings_, context);
        std::error_code ec;
        if (trim_blanks(typed).empty() || !fs::is_regular_file(file_value, ec)) {
            ui_.show_box({MessageBox::Kind::error,
                          "%FILE% parameter passed to external programs is invalid. Please setup environment. "
                          "Specified file was: " +
                              typed});
            return false;
        }
    }

    // Works on v.parameters in place; an illegal placeholder stops the command before the error
    // marks are cleared.
    if (substitute_file_parameters(v.parameters, file_value, v.quote) == PlaceholderResult::illegal) {
        ui_.show_box({MessageBox::Kind::information, std::string(kIllegalParameter)});
        return false;
    }
    v.parameters = trim_blanks(v.parameters);
    ui_.clear_error_marks();

    if (exe) {
        const std::string program = trim_blanks(settings_.executables[*exe].name);
        // command_line() is built afresh from the settings, so the approval covers the option text
        // and not the substituted name of the edited file.
        if (!allowed(command_line(command, context), context)) return false;
        runner_.set_working_dir(context.project_path);
        const std::uint32_t code = runner_.run_program(program, v.parameters, v.confirm, false);
        // A cancel was the user's own choice and gets no box, unlike a failure to start.
        if (code == kRunCancelled) return false;
        if (code != 0) {
            report_start_failure(code);
            return false;
        }
        return true;
    }
    if (gcc) return run_gcc(kind, file_value, context);
    runner_.set_working_dir(context.project_path);
    // The other type's old error file waits under its backup name until the build started.
    struct Restore {
        fs::path error_file, backup;
        bool active = false;
        // Renames the backup back, provided this run made it (active) and it is still there. The
        // ways out after a refusal, a cancel or a failure code have to call it, or the old error
        // file stays under the backup name.
        void undo() const {
            std::error_code ec;
            if (active && fs::exists(backup, ec)) fs::rename(backup, error_file, ec);
        }
    } restore;

    const std::string source = file_value;
    if (kind == BuildKind::classic || kind == BuildKind::pro) {
        // A leftover ERR file would be read further down as the result of this build.
        delete_result_file(source);
    } else if (settings_.compiler.other_get_error) {
        // An illegal name sets nothing aside here; the box about it comes after the program has
        // run.
        if (auto name = substituted_file_name(settings_.compiler.other_error_filename, file_value)) {
            restore.error_file = native_path(resolve_project_path(*name, context.project_path));
            restore.backup = native_path(force_extension(restore.error_file.string(), kErrorBackupExtension));
            std::error_code ec;
            if (fs::exists(restore.error_file, ec)) {
                fs::rename(restore.error_file, restore.backup, ec);
                // A failed rename leaves the old file in place, and undo() must then do nothing.
                restore.active = !ec;
            }
        }
    }

    const std::string program = trim_blanks(settings_.compiler.name);
    if (!allowed(command_line(command, context), context)) {
        restore.undo();
        return false;
    }
    runner_.set_wait_limit(tool_wait_limit(settings_));
    ui_.set_busy(true);
    std::string parameters = v.parameters;
    const std::uint32_t code = runner_.run_program(program, parameters, v.confirm, v.wait);
    ui_.set_busy(false);
    if (code == kRunCancelled) {
        restore.undo();
        return false;
    }
    if (code != 0) {
        report_start_failure(code);
        restore.undo();
        return false;
    }

    const ErrorFormatChoice format = choose_error_format(settings_.compiler.type, settings_.compiler.other_error_format);
    if (kind == BuildKind::other) {
        if (!settings_.compiler.other_get_error) return true;
        std::error_code ec;
        // The program has run, so the old error file is obsolete and undo() is no longer wanted.
        if (restore.active) fs::remove(restore.backup, ec);
        const auto name = substituted_file_name(settings_.compiler.other_error_filename, file_value);
        // The result is still true: the program ran, and what failed is finding its error file by
        // name.
        if (!name) {
            ui_.show_box({MessageBox::Kind::information, std::string(kIllegalErrorFileName)});
            return true;
        }
        const fs::path error_file = native_path(resolve_project_path(*name, context.project_path));
        if (fs::exists(error_file, ec))
            ui_.show_error_report(read_error_file(error_file.string(), format, context.members, context.search));
        ui_.check_all_files_changed();
        return true;
    }
    const ErrorReport report =
        read_error_file(force_extension(source, "ERR"), format, context.members, context.search);
    ui_.show_error_report(report);
    if (kind == BuildKind::classic && settings_.compiler.sound_bell && report.colour == StatusColour::maroon) ui_.beep();
    return true;
}

// Called by run() after saving and substitution, with file_value already settled. Returns whether
// the script ran, not whether it built without errors.
bool BuildCommand::run_gcc(BuildKind kind, const std::string& file_value, const ToolContext& context) {
    const bool ppc = kind == BuildKind::powerpc_eabi;
    const GccToolchainSettings& t = ppc ? settings_.ppc : settings_.m68k;
    // The log the build is about to rewrite: its window offers a reload afterwards.
    if (t.get_error && t.save_files && t.open_error) {
        if (auto name = substituted_file_name(t.error_file_name, file_value)) {
            const fs::path log = native_path(resolve_project_path(*name, context.project_path));
            std::error_code ec;
            if (fs::exists(log, ec)) ui_.mark_file_stale(log);
        }
    }
    GccBuildRequest request;
    request.toolchain = ppc ? Toolchain::powerpc_eabi : Toolchain::m68k_elf;
    request.script_name = settings_.compiler.name;
    request.project_path = context.project_path;
    request.file_value = file_value;
    request.tools_dir = context.tools_dir;
    request.project_key = context.project_key;
    // Said when the script really starts, and cleared once it has ended: a build refused
    // before it starts leaves no "Executing" behind.
    request.starting = [this] { ui_.show_status(kExecutingScript, StatusColour::navy); };
    runner_.set_working_dir(context.project_path);

    ui_.set_busy(true);
    const GccBuildResult result = gcc_.run(settings_, request, context.members, context.search);
    ui_.set_busy(false);
    ui_.show_status("", StatusColour::normal);
    if (result.box) ui_.show_box(*result.box);
    // A build that did not run ends here, after its box; report and log are used for a script that
    // ran.
    if (!result.ran) return false;
    if (result.report) {
        ui_.show_status(kProcessingOutput, StatusColour::navy);
        ui_.show_error_report(*result.report);
    }
    // The flags are read after the run, as produce_build_parameters() sets get_error and
    // open_error in the toolchain settings it is given.
    const GccToolchainSettings& after = ppc ? settings_.ppc : settings_.m68k;
    if (after.get_error && after.open_error && result.error_log) ui_.show_error_log(*result.error_log);
    else ui_.check_all_files_changed();
    return true;
}

}  // namespace varnok::editor
