/*
 * Runs a gcc build by way of a shell script, which it either writes from the settings first or
 * takes as it stands. GccBuild::run checks settings and paths, writes the script if asked, puts
 * the programs to ProgramTrust, then hands the script to ProgramRunner and reads the error log. A
 * stage that fails ends the build with a message box; a question the user declines ends it with an
 * empty result. The path of the last ELF output is kept between runs so that the old file can be
 * deleted before the next start.
 */
#include "editor/gcc_build.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "base/kstring.h"
#include "editor/placeholders.h"
#include "editor/program_runner.h"
#include "editor/project_paths.h"
#include "platform/command_line.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

// The build scripts are POSIX shell scripts; the name says so, compared as typed.
constexpr std::string_view kScriptExtension = "sh";
constexpr std::string_view kShell = "/bin/sh";

// An early end: the result carries just the message, and its other members keep their defaults.
GccBuildResult ended(std::string text, MessageBox::Kind kind = MessageBox::Kind::error) {
    GccBuildResult r;
    r.box = MessageBox{kind, std::move(text)};
    return r;
}

}  // namespace

// The first directory holding a regular file of that name wins, so the order of tool_dirs matters;
// a bare name is looked up in PATH only after them.
std::optional<fs::path> find_tool(std::string_view name, const std::vector<std::string>& tool_dirs) {
    std::error_code ec;
    for (const auto& dir : tool_dirs) {
        const fs::path candidate = fs::path(dir) / std::string(name);
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return ProgramTrust::locate_program(name);
}

GccBuild::GccBuild(ProgramRunner& runner, BuildQuestions& questions, ProgramTrust* trust, RunQuestion* run_question)
    : runner_(runner), questions_(questions), trust_(trust), run_question_(run_question) {}

GccBuildResult GccBuild::run(EditorSettings& settings, const GccBuildRequest& request,
                             const std::vector<std::string>& members, const FileSearch& search) {
    const bool ppc = request.toolchain == Toolchain::powerpc_eabi;
    // A reference, so the compile and link flags set below change the caller's settings too.
    GccToolchainSettings& t = ppc ? settings.ppc : settings.m68k;

    // The build compiles and links every file of its list.
    if (!t.readelf_only) {
        if (t.build_files.empty())
            return ended("Error: in the Environment Settings Build Dialog, specify at least one file to build ");
        for (auto& f : t.build_files) f.compile = f.link = true;
    }
    if (t.get_error && trim_blanks(t.error_file_name).empty())
        return ended("Error: Specify Error File Name in Scrivel Error Options (Paths)");

    const std::string name = trim_blanks(request.script_name);
    if (just_extension(name) != kScriptExtension)
        return ended("Using the Environment Settings dialog ,\nspecify a valid batch file build script\n"
                     "in the form /folder/file.sh");
    const fs::path script = native_path(resolve_project_path(name, request.project_path));
    std::error_code ec;
    // Two modes: create writes the script anew and needs a writable folder; otherwise the script
    // must already exist.
    const bool create = t.batch_option == kBatchCreateAndLaunch;
    if (create) {
        const fs::path folder = script.parent_path();
        if (!fs::is_directory(folder, ec))
            return ended("Destination directory for batch file build script does not exist: " + folder.string());
        if (::access(folder.c_str(), W_OK) != 0)
            return ended("Destination directory for batch file build script: " + folder.string() + " is Read-only");
        if (fs::exists(script, ec)) {
            // Declining gives a default result without a message, because the user already knows
            // why nothing ran.
            if (!questions_.confirm_overwrite("Overwrite batch file build script: " + script.string() + " ?"))
                return GccBuildResult{};
            if (::access(script.c_str(), W_OK) != 0)
                return ended("Batch file build script: " + script.string() + " is Read-only");
        }
    } else if (!fs::is_regular_file(script, ec)) {
        return ended("Batch file build script not found: " + script.string());
    }

    const std::string prefix = ppc ? (t.use_spe ? settings.host.ppc_spe_prefix : settings.host.ppc_prefix)
                                   : settings.host.m68k_prefix;
    // What the script will run, with the options the settings give gcc: those can name other
    // programs for gcc to start, so they are part of the line asked about.
    std::vector<ToolCommandLine> programs;
    if (create) {
        ProduceResult produced = produce_build_parameters(t, {request.toolchain, request.project_path, request.file_value});
        if (!produced.storage) return ended(produced.error);
        const CompilerParamStorage& p = *produced.storage;
        std::string error;
        const ScriptWriterOptions writer{prefix, request.tools_dir};
        const bool written = ppc ? write_ppceabi_build_script(script, p, writer, &error)
                                 : write_m68kelf_build_script(script, p, writer, &error);
        if (!written) {
            const std::string producing = "Error producing batch file build script: " + script.string();
            return ended(error.empty() || error == producing ? producing : error + "\n" + producing);
        }
        // Set only when a script is written; a later launch of an existing script still uses this
        // path for the deletion below.
        if (!p.output_elf_file.empty()) last_output_elf_ = fs::path(p.output_elf_file);
        // With the prefix "x-" this looks for x-gcc, x-objcopy and x-readelf, first in the tool
        // search path. A tool that is not found is left out of the list.
        for (const std::string tool : {"gcc", "objcopy", "readelf"})
            if (auto found = find_tool(prefix + tool, p.tool_search_path))
                programs.push_back({found->string(), tool == "gcc" ? trim_blanks(t.compiler_options) : std::string()});
    } else {
        programs.push_back({script.string(), {}});
    }
    // Asked after the script is written but before anything is deleted or started: a refusal
    // leaves the new script on disk and the old ELF file in place.
    if (trust_ && run_question_ && !trust_->check_commands(request.project_key, programs, *run_question_))
        return GccBuildResult{};

    // Without this, a build that fails to link would leave the earlier ELF file looking like its
    // output.
    if (last_output_elf_ && fs::exists(*last_output_elf_, ec)) fs::remove(*last_output_elf_, ec);
    runner_.set_wait_limit(tool_wait_limit(settings));
    GccBuildResult result;
    result.script = script;
    // Quoted because run_program splits its parameters into words; a script path with a blank
    // would otherwise become two arguments.
    std::string parameters = quote_command_word(script.string());
    if (request.starting) request.starting();
    result.run_result = runner_.run_program(kShell, parameters, false, true);
    if (result.run_result == ETIMEDOUT) {
        result.box = MessageBox{MessageBox::Kind::error, "Batch file build script " + script.string() +
                                                             " did not end within " +
                                                             std::to_string(settings.host.tool_wait_seconds) +
                                                             " seconds and was stopped."};
        return result;
    }
    if (result.run_result != 0) {
        result.box = MessageBox{MessageBox::Kind::information,
                                runner_.last_error() + ".  Check EXE path(s) in Scrivel Environment Settings."};
        return result;
    }
    // A zero result says nothing about the script's exit status, which run_program keeps apart;
    // compile errors show up through the log read below.
    result.ran = true;

    if (t.get_error) {
        const auto log_name = substituted_file_name(t.error_file_name, request.file_value);
        if (!log_name) {
            result.box = MessageBox{MessageBox::Kind::information, std::string(kIllegalErrorFileName)};
            return result;
        }
        const fs::path log = native_path(resolve_project_path(*log_name, request.project_path));
        // A missing log is no error: the result then simply has no report.
        if (fs::exists(log, ec)) {
            result.error_log = log;
            result.report = read_error_file(log.string(), {kErrorFormatGcc, ScanDirection::first_to_last}, members, search);
        }
    }
    return result;
}

}  // namespace varnok::editor
