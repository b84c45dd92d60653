#pragma once
// Build scripts for the gcc toolchains (m68k-elf for ColdFire, powerpc-eabi and its
// powerpc-eabispe variant): the options of one build are gathered into a parameter store,
// and a POSIX shell script is written from it that runs the tools directly, sends their error
// output to the error log and waits with Wendle after each output file.
//
// Every name in a script is quoted, and the flag and folder lists hold one word per line, so
// names with blanks, quotes, "$", backquotes and non-ASCII letters reach the tools unchanged.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/settings.h"

namespace varnok::editor {

enum class Toolchain : std::uint8_t { m68k_elf, powerpc_eabi };

// The parameters of one build (the storage object of the toolchain).
struct CompilerParamStorage {
    std::string output_elf_file;
    std::string linker_script_file;
    std::string s19_file;            // empty: no S-record step
    std::string error_log_file;      // empty: error recovery off
    std::string readelf_input_file;
    std::string readelf_output_file;
    bool run_readelf = false;
    bool readelf_only = false;
    std::vector<std::string> tool_search_path;  // folders searched for the tools first
    std::vector<std::string> include_options;   // gcc words ("-I" + folder)
    std::vector<std::string> library_options;   // gcc words
    std::string crt_folder;          // powerpc-eabi without SPE
    std::vector<std::string> general_flags;     // gcc words
    std::string heap_start, stack_address, origin_address;
    bool move_data = false;
    std::string data_start_run, data_start_load;
    bool move_text = false;
    std::string text_start_run, text_start_load;
    bool use_spe = false;            // powerpc-eabispe tools
    std::vector<std::string> build_files;
    std::vector<bool> compile_flags;
    std::vector<bool> link_flags;
    bool link = true;                // compile and link; off: compile only
    bool build = true;
    std::string listing_file;
};

struct ScriptWriterOptions {
    // "<prefix>gcc", "<prefix>objcopy", "<prefix>readelf".
    std::string tool_prefix;
    // The folder of Wendle (empty: found through PATH).
    std::filesystem::path tools_dir;
};

// The gcc command line must stay within what the tools accept; the estimate follows the
// command the script runs.
inline constexpr std::size_t kCommandLineLimit = 8000;

// The script text; empty with `error` set (the message box text) when it cannot be written.
std::optional<std::string> m68kelf_build_script_text(const std::filesystem::path& script, const CompilerParamStorage& p,
                                                     const ScriptWriterOptions& options, std::string* error);
std::optional<std::string> ppceabi_build_script_text(const std::filesystem::path& script, const CompilerParamStorage& p,
                                                     const ScriptWriterOptions& options, std::string* error);

// Write the script (replacing it through a temporary file; it is made executable). False with
// `error` set when it cannot be written.
bool write_m68kelf_build_script(const std::filesystem::path& script, const CompilerParamStorage& p,
                                const ScriptWriterOptions& options, std::string* error);
bool write_ppceabi_build_script(const std::filesystem::path& script, const CompilerParamStorage& p,
                                const ScriptWriterOptions& options, std::string* error);

// The estimated length of the gcc command line of the build step.
std::size_t estimated_command_length(Toolchain toolchain, const CompilerParamStorage& p);

// ---- Producing the parameters from the settings -----------------------------------------

inline constexpr std::string_view kProcessingOptions = "Processing Compiler Options...";
inline constexpr std::string_view kProducingScript = "Producing Batch File Build Script...";

struct ProduceRequest {
    Toolchain toolchain = Toolchain::m68k_elf;
    std::filesystem::path project_path;  // relative names are resolved against it
    std::string file_value;              // what "%FILE%" in the error file name stands for
};

struct ProduceResult {
    std::optional<CompilerParamStorage> storage;
    std::string error;  // the error box text when storage is empty
};

// Check the toolchain's options and gather the parameters of one build (creating output files
// that do not exist yet). Turns the toolchain's "Recover Error from Compiler" and
// "Automatically Open Error Log" options on, as every produced script reports through its log.
ProduceResult produce_build_parameters(GccToolchainSettings& toolchain, const ProduceRequest& request);

// Text for the shell: the word itself when it holds only characters the shell takes
// literally, else the word in single quotes.
std::string shell_quote(std::string_view word);

}  // namespace varnok::editor
