#pragma once
// The build and run keys: F4 builds the edited or main file with the configured assembler or
// compiler (our two assemblers, another program, or a gcc toolchain's build script) and shows
// the first error line of its result; F6 to F9 start the four configured programs. Every
// "%FILE%" placeholder becomes one argument of the started program; nothing goes through a
// shell.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/error_file.h"
#include "editor/files.h"
#include "editor/gcc_build.h"
#include "editor/program_runner.h"
#include "editor/settings.h"

namespace varnok::editor {

class ProgramRunner;
class ProgramTrust;
class RunQuestion;

// The tool buttons, by their tags.
enum class ToolCommand : std::uint8_t { build = 1, exe1 = 3, exe2 = 4, exe3 = 13, exe4 = 14 };

// The program of an EXE command (0 to 3), or nothing for the build.
std::optional<std::size_t> executable_index(ToolCommand command);

// The assembler/compiler types, by the text of the type box.
enum class BuildKind : std::uint8_t { classic, pro, m68k_elf, powerpc_eabi, other };
inline constexpr std::string_view kClassicAssemblerType = "VNK QuorvelxxZ Assembler";
inline constexpr std::string_view kOlderClassicAssemblerType = "VNK QuorvelWxx Assembler";
inline constexpr std::string_view kProAssemblerType = "VNK Quorvelxx_Pro Assembler";
inline constexpr std::string_view kM68kElfType = "GNU m68k-elf";
inline constexpr std::string_view kPowerPcEabiType = "GNU powerpc-eabi";
inline constexpr std::string_view kOtherCompilerType = "Other Assembler/Compiler...";
// Every unlisted text is the classic assembler (the settings dialog shows its panel).
BuildKind build_kind(std::string_view compiler_type);

inline constexpr std::string_view kNoEditFile = "No edit file is currently open. The %FILE% parameter will be ignored.";
inline constexpr std::string_view kIllegalParameter = "%FILE% Option Parameter specified Illegally.";
inline constexpr std::string_view kCheckExePaths = ".  Check EXE path(s) in Scrivel Environment Settings.";
inline constexpr std::string_view kExecutingScript = "Executing Batch File Build Script...";
inline constexpr std::string_view kProcessingOutput = "Processing Compiler Output...";

// What the command needs of the main window and its editor windows.
class BuildCommandUi : public BuildQuestions {
public:
    // Save every editor window (untitled ones through Save As).
    virtual void save_all_files() = 0;
    // Ask for each modified window whether to save it.
    virtual void ask_save_all_modified() = 0;
    // The active editor window's file name; nothing without an editor window.
    virtual std::optional<std::string> edited_file() = 0;
    // An information box with OK and Cancel; true for OK.
    virtual bool confirm(std::string_view text) = 0;
    virtual void show_box(const MessageBox& box) = 0;
    virtual void show_status(std::string_view text, StatusColour colour) = 0;
    // Remove every editor window's error mark and the message it belongs to.
    virtual void clear_error_marks() = 0;
    // A result read from an error file: open the source at the error line, show the messages.
    virtual void show_error_report(const ErrorReport& report) = 0;
    // Offer a reload for every window whose file changed on disk.
    virtual void check_all_files_changed() = 0;
    // The window showing exactly `file` offers a reload at its next check.
    virtual void mark_file_stale(const std::filesystem::path& file) = 0;
    // Show the error log: the window showing it is reloaded and comes to the front, or it is
    // opened in a new window.
    virtual void show_error_log(const std::filesystem::path& file) = 0;
    virtual void beep() = 0;
    // A tool is running (the window shows it; the tool keys are refused meanwhile).
    virtual void set_busy(bool busy) = 0;
};

// Where the command runs.
struct ToolContext {
    std::filesystem::path project_path;  // names are resolved against it
    std::vector<std::string> members;    // the project's members (error lines naming a bare file)
    FileSearch search;                   // how files named in error lines are found
    std::filesystem::path tools_dir;     // Wendle's folder (gcc build scripts)
    std::string project_key;             // the open project's file (empty: none), for the run question
    // Without a project: the settings file the commands come from (empty: nothing to ask).
    std::string settings_key;
    // Whose command lines the run question is about: the project's, else the settings file's.
    const std::string& trust_key() const { return project_key.empty() ? settings_key : project_key; }
};

class BuildCommand {
public:
    BuildCommand(EditorSettings& settings, ProgramRunner& runner, BuildCommandUi& ui, ProgramTrust* trust = nullptr,
                 RunQuestion* run_question = nullptr);

    // The handler of the five tool buttons. Returns false when the command ended before a
    // program ran (a question cancelled, a message shown).
    bool run(ToolCommand command, const ToolContext& context);

    // The parameter text of a command before its placeholders are replaced.
    std::string parameter_template(ToolCommand command) const;

    // The command line a key starts as the run question sees it: the program and its options
    // as the settings name them. The placeholders stand for the file being edited, which the
    // user chose; with the main file set in the settings they stand for a file the settings
    // name, and that file's name is part of the line.
    ToolCommandLine command_line(ToolCommand command, const ToolContext& context) const;

    const GccBuild& gcc() const { return gcc_; }

private:
    bool run_gcc(BuildKind kind, const std::string& file_value, const ToolContext& context);
    bool allowed(const ToolCommandLine& command, const ToolContext& context);
    void report_start_failure(std::uint32_t code);

    EditorSettings& settings_;
    ProgramRunner& runner_;
    BuildCommandUi& ui_;
    ProgramTrust* trust_;
    RunQuestion* run_question_;
    GccBuild gcc_;
};

}  // namespace varnok::editor
