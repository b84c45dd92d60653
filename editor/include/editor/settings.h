#pragma once
// The editor's whole environment as one key set: the four user programs, the assembler and
// gcc toolchain options with their build-file lists, general behaviour, main window placement,
// editor options and font. The same key set is stored in the settings file "Scrivel.ini" and
// in every project file (".YPF"), in one fixed order.
//
// EditorSettings is the model the settings dialogs show and edit; a dialog that can be
// cancelled keeps a copy and puts it back.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {
class IniFile;
}

namespace varnok::editor {

struct ExecutableSettings {
    std::string type;     // the program's kind, shown on its tool button
    std::string name;     // program path
    std::string options;  // parameter template
    bool confirm = false;
    bool wait = false;    // written, never read: the user programs are never waited for
    bool save_files = false;
    bool add_quotes = true;
    bool operator==(const ExecutableSettings&) const = default;
};

// Options of the professional assembler type (its options dialog).
struct ProAssemblerOptions {
    bool no_screen_writes = false;
    bool exit_immediately = false;
    bool ignore_errors = false;
    bool s19 = false;
    bool map = false;
    bool trunc_map_labels = false;
    std::string trunc_map_labels_num = "255";
    bool listing = false;
    bool show_cycles = false;
    bool expand_includes = false;
    bool expand_macros = false;
    bool cross_reference = false;
    bool case_sensitive = false;
    bool detab = false;
    std::string detab_num = "1";
    bool radix = false;
    std::string radix_num = "16";
    bool trunc_labels = false;
    std::string trunc_labels_num = "255";
    bool operator==(const ProAssemblerOptions&) const = default;
};

// The assembler or compiler the build key (F4) starts.
struct AssemblerSettings {
    std::string type = "Assembler Type";
    std::string name;
    std::string options = "%FILE%  S  L  D";
    bool output_s19 = true;
    bool output_dwarf = false;
    bool output_695 = false;
    bool output_debug = true;
    bool output_listing = true;
    bool show_assembler = true;
    bool wait_for = false;
    bool sound_bell = false;
    bool save_files_before = false;
    bool show_cycles = true;
    bool expand_includes = false;
    bool expand_macros = false;
    bool other_get_error = true;
    bool other_confirm = true;
    bool other_wait = true;
    bool other_save_files = true;
    std::string other_error_format = "Error Format";
    std::string other_error_filename = "%FILE.ERR%";
    bool other_add_quotes = false;
    std::string quorvelz_additional_options;
    std::string quorvelpro_additional_options;
    ProAssemblerOptions pro;
    bool operator==(const AssemblerSettings&) const = default;
};

// One entry of a toolchain's build list.
struct BuildFile {
    std::string file;
    bool compile = false;
    bool link = false;
    bool operator==(const BuildFile&) const = default;
};

// How the build key treats a gcc toolchain's script ("When building application...").
inline constexpr int kBatchCreateAndLaunch = 0;
inline constexpr int kBatchLaunchOnly = 1;

// Options of one gcc toolchain (m68k-elf or powerpc-eabi).
struct GccToolchainSettings {
    int batch_option = kBatchCreateAndLaunch;
    std::string compiler_options;
    bool save_files = false;
    bool use_spe = false;        // powerpc-eabi only
    bool get_error = true;
    std::string error_file_name = "%FILE.ERR%";
    bool open_error = true;
    bool verbose = false;
    bool no_warn = false;
    bool warn_all = false;
    bool debug = false;
    int optimize = 0;            // 0 none, 1 size, 2 level 1, 3 level 2, 4 level 3
    bool gen_list = false;
    bool gen_s19 = true;
    bool gen_obj = false;
    bool readelf = false;
    bool readelf_only = false;
    std::string gen_list_name;
    std::string gen_s19_name;
    std::string out_file;
    std::string linker;
    std::string path;            // tool folders, ";" between
    std::string include;         // include folders, ";" between
    std::string lib;             // library folders, ";" between
    std::string ecrt;            // powerpc-eabi only: start-up object folder
    std::string readelf_in_name;
    std::string readelf_out_name;
    std::string stack;
    std::string heap;
    std::string origin;
    std::string data_ram;
    std::string data_flash;
    std::string text_ram;
    std::string text_flash;
    bool move_text = false;
    bool move_data = false;
    std::vector<BuildFile> build_files;
    bool operator==(const GccToolchainSettings&) const = default;
};

// The file that "%FILE%" stands for when a tool starts.
enum class FileChoice : std::uint8_t { edited_file, main_file };

struct GeneralSettings {
    FileChoice file_choice = FileChoice::edited_file;
    bool exit_auto_save_project = false;
    bool exit_auto_save_all_files = false;
    bool modified_file_ask = true;
    bool save_project_saves_files = false;
    bool ask_exit_application = true;
    std::string main_file_edit_name;
    bool operator==(const GeneralSettings&) const = default;
};

// Window states as stored.
inline constexpr int kWindowNormal = 0;
inline constexpr int kWindowMinimized = 1;
inline constexpr int kWindowMaximized = 2;

struct MainWindowSettings {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int tree_width = 150;
    int state = kWindowNormal;
    bool operator==(const MainWindowSettings&) const = default;
};

struct EditorOptions {
    bool create_backup_file = true;
    bool grouped_undo = true;
    bool undo_after_save = true;
    int default_syntax = 6;
    std::vector<std::string> file_filters;  // "description|pattern", at most ten stored
    int file_filter_index = 0;
    bool operator==(const EditorOptions&) const = default;
};

struct EditorFont {
    int size = 10;
    int color = 0;
    std::string name = "Monospace";
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool operator==(const EditorFont&) const = default;
};

// Linux additions, kept in a section of their own: the gcc tool-name prefixes (the tools are
// "<prefix>gcc", "<prefix>objcopy", "<prefix>readelf") and the longest wait for a build.
struct HostToolSettings {
    std::string m68k_prefix = "m68k-linux-gnu-";
    std::string ppc_prefix = "powerpc-linux-gnu-";
    std::string ppc_spe_prefix = "powerpc-linux-gnuspe-";
    int tool_wait_seconds = 600;  // 0: no limit
    bool operator==(const HostToolSettings&) const = default;
};

struct EditorSettings {
    std::array<ExecutableSettings, 4> executables = default_executables();
    AssemblerSettings compiler;
    GccToolchainSettings m68k;
    GccToolchainSettings ppc;
    bool ppc_add_quotes = false;
    GeneralSettings general;
    MainWindowSettings main_window;
    EditorOptions editor;
    EditorFont font;
    HostToolSettings host;

    static std::array<ExecutableSettings, 4> default_executables();
    bool operator==(const EditorSettings&) const = default;
};

// The longest wait for a build tool the settings allow (nothing: no limit).
std::optional<std::chrono::milliseconds> tool_wait_limit(const EditorSettings& settings);

// The project fields the PROJECT section carries.
struct ProjectKeys {
    std::string name = "NO PROJECT";  // file-name part of the project file
    bool open = false;
    std::string source_path;
    std::string project_path;
    bool operator==(const ProjectKeys&) const = default;
};

// The screen the main window is placed on.
struct ScreenInfo {
    int width = 1920;
    int height = 1080;
    // The first monitor's work area.
    int monitor_left = 0;
    int monitor_top = 0;
    int monitor_width = 1920;
    int monitor_height = 1080;
};

inline constexpr std::string_view kSettingsFileName = "Scrivel.ini";
inline constexpr std::string_view kSettingsTemplateName = "SCRIVEL.DEF";
inline constexpr std::string_view kNoProject = "NO PROJECT";

inline constexpr std::string_view kErrorWritingSettings = "Error writing to IDE initialization file.";
inline constexpr std::string_view kErrorReadingSettings = "Error reading from IDE initialization file.";

// Where the editor keeps its files: a name without a folder stands for that name in the
// configuration folder (the program's folder of the original layout).
std::filesystem::path settings_file_path(std::string_view name, const std::filesystem::path& config_dir);

struct SaveOptions {
    ProjectKeys project;
    // The screen size written with the window placement.
    ScreenInfo screen;
    // EDITORFONT is written only while an editor window is open.
    bool editor_window_open = false;
};

// Write the whole key set into `file` (kept sections of other kinds stay). False with
// `error` set (the message to show) when the file cannot be written; an old file is then left
// as it was.
bool save_settings(const std::filesystem::path& file, const EditorSettings& settings, const SaveOptions& options,
                   std::string* error = nullptr);
// The same into an open INI object (project files write their own sections first).
void write_settings(IniFile& ini, const EditorSettings& settings, const SaveOptions& options);

struct LoadResult {
    bool ok = true;           // false: the file could not be read; defaults stay
    std::string error;        // the message to show when not ok
    std::string detail;       // why, for the log
    std::string source_path;  // SOURCEPATH (default: the configuration folder)
    bool placement_override_cleared = false;  // PROPKGWINDOWOVERRIDE was set and is now 0
};

struct LoadOptions {
    std::filesystem::path config_dir;
    ScreenInfo screen;
    // The font the editor uses when the file has none (the font dialog's font).
    EditorFont dialog_font;
};

// Read the key set from `file` into `settings`: keys that are absent keep the value they have
// (with the exceptions the key set names). A damaged or unreadable file changes nothing.
LoadResult load_settings(const std::filesystem::path& file, EditorSettings& settings, const LoadOptions& options);
// The same from an INI object (no write-back of the placement override).
LoadResult read_settings(const IniFile& ini, EditorSettings& settings, const LoadOptions& options);

// The main window's placement from the stored MAINWIN keys and the current screen.
MainWindowSettings place_main_window(const IniFile& ini, const ScreenInfo& screen);

struct RestoreResult {
    enum class Kind : std::uint8_t { existed, restored, halt };
    Kind kind = Kind::existed;
    std::string message;  // restored: the information text; halt: the error text
};

// Make sure the settings file exists: when it does not, write it from the template
// "SCRIVEL.DEF" with every "DEFAULTD" replaced by the program folder.
RestoreResult restore_default_settings(const std::filesystem::path& file, const std::optional<std::filesystem::path>& templ,
                                       const std::filesystem::path& program_dir);

}  // namespace varnok::editor
