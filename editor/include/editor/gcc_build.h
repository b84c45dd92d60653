#pragma once
// The build key's road for the gcc toolchains: mark the build list, check the script's name
// and folder, write the script (or take the existing one), run it through the program runner
// and read the error log it left.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/build_script.h"
#include "editor/error_file.h"
#include "editor/files.h"
#include "editor/settings.h"

namespace varnok::editor {

class ProgramRunner;
class ProgramTrust;
class RunQuestion;

// The one question of the road; the editor's window asks it.
class BuildQuestions {
public:
    virtual ~BuildQuestions() = default;
    // "Overwrite batch file build script: <path> ?" with OK and Cancel; true for OK.
    virtual bool confirm_overwrite(std::string_view question) = 0;
};

struct GccBuildRequest {
    Toolchain toolchain = Toolchain::m68k_elf;
    std::string script_name;             // the assembler/compiler path of the settings
    std::filesystem::path project_path;
    std::string file_value;              // what "%FILE%" stands for
    std::filesystem::path tools_dir;     // the folder of Wendle
    std::string project_key;             // the project, for the run question
    std::function<void()> starting;      // the script is about to run (every check passed)
};

struct GccBuildResult {
    bool ran = false;                    // the script was started and has ended
    std::optional<MessageBox> box;       // why the build ended early, or why the start failed
    std::uint32_t run_result = 0;
    std::filesystem::path script;
    std::optional<std::filesystem::path> error_log;  // the log the script wrote, when it exists
    std::optional<ErrorReport> report;   // what the log says
};

class GccBuild {
public:
    GccBuild(ProgramRunner& runner, BuildQuestions& questions, ProgramTrust* trust = nullptr,
             RunQuestion* run_question = nullptr);

    GccBuildResult run(EditorSettings& settings, const GccBuildRequest& request,
                       const std::vector<std::string>& members, const FileSearch& search);

    // The ELF file of the last script written in this run of the editor; deleted before
    // every start so that a failed build leaves none behind.
    const std::optional<std::filesystem::path>& last_output_elf() const { return last_output_elf_; }

private:
    ProgramRunner& runner_;
    BuildQuestions& questions_;
    ProgramTrust* trust_;
    RunQuestion* run_question_;
    std::optional<std::filesystem::path> last_output_elf_;
};

// The full path of a tool the script runs: first in the project's tool folders, then in PATH.
std::optional<std::filesystem::path> find_tool(std::string_view name, const std::vector<std::string>& tool_dirs);

}  // namespace varnok::editor
