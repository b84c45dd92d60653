#pragma once
// The rules of the settings dialogs, apart from their widgets: which panel the environment
// settings dialog shows for an assembler type, the captions and tool-button hints of the four
// program pages, the file-filter list, the professional assembler's option checks, the gcc
// option dialogs' enabling rules, and the project folder chooser's folder names.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/settings.h"

namespace varnok::editor {

// ---- Environment settings dialog ------------------------------------------------------------

inline constexpr std::string_view kEnvironmentCaption = "Environment Settings";
// The items of the type box, in order.
inline constexpr std::array<std::string_view, 5> kCompilerTypes = {
    "VNK QuorvelxxZ Assembler", "VNK Quorvelxx_Pro Assembler", "GNU m68k-elf", "GNU powerpc-eabi",
    "Other Assembler/Compiler..."};

enum class CompilerPanel : std::uint8_t { classic, pro, other, m68k_elf, powerpc_eabi };

struct PanelChoice {
    CompilerPanel panel = CompilerPanel::classic;
    std::string type;        // what the type box shows (the first item for unlisted texts)
    std::string path_label;  // "EXE Path" or "Batch File Build Script"
    bool classic_flag = false;
};
PanelChoice panel_for_type(std::string_view compiler_type);

// Page caption of program n (0 to 3): "EXE1 (" + type + ")".
std::string executable_page_caption(std::size_t n, const ExecutableSettings& e);
// The hint of program n's tool button: the short hint and the long one.
std::pair<std::string, std::string> executable_hint(std::size_t n, const ExecutableSettings& e);

// ---- File types ----------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 5> kDefaultFileFilters = {
    "Assembly files (*.asm)|*.asm", "C-source Files (*.c)|*.c;*.cpp", "Include files (*.inc)|*.inc",
    "Text files (*.txt)|*.txt", "All files (*.*)|*.*"};
inline constexpr std::size_t kMaxFilterText = 250;
inline constexpr std::string_view kFilterTooLong = "Filter length is too long, remove current filters before adding.";

struct AddFilterResult {
    bool added = false;
    std::optional<std::string> message;  // the refusal to show
};
// "&Add New Filter": description + "|" + pattern, both required, within the length limit.
AddFilterResult add_file_filter(std::vector<std::string>& entries, std::string_view pattern,
                                std::string_view description);
// "&Remove Selected Filter": the row to select afterwards, when any remain.
std::optional<std::size_t> remove_file_filter(std::vector<std::string>& entries, std::size_t row);
// The default file type: entry `row` moves to the top.
void make_default_file_filter(std::vector<std::string>& entries, std::size_t row);
// The five built-in entries when the list is empty; the combined filter text of the file
// dialogs (all entries joined with "|").
std::string rebuild_file_types(std::vector<std::string>& entries);
// Row of the filter list: pattern, a tab, description.
std::string file_filter_row(std::string_view entry);

// ---- Professional assembler options -------------------------------------------------------

inline constexpr std::string_view kProOptionsCaption = "VNK Quorvelxx_Pro Options";
inline constexpr std::string_view kUsePositiveInteger = "Use a postive integer";

enum class ProNumberField : std::uint8_t { trunc_map_labels, detab, radix, trunc_labels };
// The first number field that blocks OK (checked in this order, each only while its check box
// is on and enabled): not empty and digits only.
std::optional<ProNumberField> first_invalid_pro_field(const ProAssemblerOptions& options);

// ---- gcc option dialogs ---------------------------------------------------------------------

// Which controls of a compile options dialog are enabled, and the states the rules force.
struct CompileOptionStates {
    bool readelf_enabled = true;
    bool readelf_only_enabled = true;
    bool optimize_enabled = true;
    bool verbose_enabled = true;
    bool debug_enabled = true;
    bool nowarn_enabled = true;
    bool warnall_enabled = true;
    bool genlist_enabled = true;
    bool gens19_enabled = true;
    bool genobj_enabled = true;
};
// The rules on showing and after every click on a box they involve: "Run READELF Only"
// forces READELF processing on and greys the build choices (their marks stay); otherwise
// "Inhibit Warnings" and "Generate Extra Warnings" exclude each other and "Produce Object
// Files Only" greys "Generate S19 File".
CompileOptionStates apply_compile_option_rules(GccToolchainSettings& t);

// The error options dialog leaves both of its check boxes on.
void error_options_closed(GccToolchainSettings& t);

// A folder chosen for a search-path field is appended after a ";".
std::string append_search_folder(std::string_view field, std::string_view folder);

// ---- Project folder chooser ------------------------------------------------------------------

inline constexpr std::string_view kSelectDestinationCaption = "Select an empty destination directory for new project";
inline constexpr std::string_view kUseFullPath = "Use the full path to the destination directory";
inline constexpr std::string_view kUseStandardPath = "Use a standard path that begins with a drive letter";

// The folder "Create New Folder" makes for the typed path `typed`: the path itself when it
// does not exist, else "New Folder", "New Folder (2)", ... inside it. Nothing (and the
// message) for a path that is not absolute or names a network share.
struct NewFolderChoice {
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> message;
};
NewFolderChoice new_folder_for(std::string_view typed);

}  // namespace varnok::editor
