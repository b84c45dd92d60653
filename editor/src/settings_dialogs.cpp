/*
 * Works out what the settings dialogs show and how an edit changes the stored values, without
 * touching widgets. The functions keep no state between calls; the caller owns the filter list and
 * toolchain settings, which some of them change in place. File filters travel as
 * "description|pattern" entries: add_file_filter builds them, rebuild_file_types joins them into
 * one text and file_filter_row splits one for display. new_folder_for consults the file system but
 * only proposes a path and creates nothing.
 */
#include "editor/settings_dialogs.h"

#include <system_error>

#include "base/kstring.h"
#include "editor/build_command.h"
#include "editor/program_runner.h"

namespace varnok::editor {
namespace fs = std::filesystem;

// The match is exact, so a type differing in case or carrying extra blanks falls through to the
// classic panel, and the returned type is then replaced by the first entry of kCompilerTypes.
PanelChoice panel_for_type(std::string_view type) {
    PanelChoice c;
    c.type = std::string(type);
    c.path_label = "EXE Path";
    if (type == kProAssemblerType) {
        c.panel = CompilerPanel::pro;
    } else if (type == kOtherCompilerType) {
        c.panel = CompilerPanel::other;
    } else if (type == kM68kElfType) {
        c.panel = CompilerPanel::m68k_elf;
        c.path_label = "Batch File Build Script";
    } else if (type == kPowerPcEabiType) {
        c.panel = CompilerPanel::powerpc_eabi;
        c.path_label = "Batch File Build Script";
    } else {
        // The older name of the classic assembler and every unknown text show its panel.
        c.panel = CompilerPanel::classic;
        c.type = std::string(kCompilerTypes[0]);
    }
    c.classic_flag = c.panel == CompilerPanel::classic;
    return c;
}

std::string executable_page_caption(std::size_t n, const ExecutableSettings& e) {
    return "EXE" + std::to_string(n + 1) + " (" + trim_blanks(e.type) + ")";
}

std::pair<std::string, std::string> executable_hint(std::size_t n, const ExecutableSettings& e) {
    const std::string k = std::to_string(n + 1);
    // Numbering starts at zero in n, so n 0 is EXE1 on F6 and n 1 is EXE2 on F7.
    const std::string key = "F" + std::to_string(n + 6);
    const std::string name = trim_blanks(e.name);
    // A name with a wildcard does not denote one program, so it skips the lookup and gets the
    // fallback hint.
    if (name.find_first_of("*?") == std::string::npos) {
        if (auto found = ProgramTrust::locate_program(name)) {
            return {e.type + " (EXE" + k + ")", "Run the " + e.type + " (External program " + k + " set as  " +
                                                     found->string() + ") - Hotkey " + key};
        }
    }
    return {"External Program " + k, "This button runs an external program. The executable name is either invalid or "
                                     "undefined. Hotkey " +
                                         key + (n == 0 ? "" : ".")};
}

AddFilterResult add_file_filter(std::vector<std::string>& entries, std::string_view pattern,
                                std::string_view description) {
    AddFilterResult r;
    // Blank input is refused with no message set; only the length limit explains itself to the
    // user.
    if (trim_blanks(pattern).empty() || trim_blanks(description).empty()) return r;
    std::size_t total = description.size() + pattern.size();
    // The extra character per entry accounts for the "|" that rebuild_file_types puts between
    // entries.
    for (const auto& e : entries) total += e.size() + 1;
    if (total > kMaxFilterText) {
        r.message = std::string(kFilterTooLong);
        return r;
    }
    entries.push_back(std::string(description) + "|" + std::string(pattern));
    r.added = true;
    return r;
}

// Returns the row to select next: removing row 2 of three gives 1, removing row 0 gives 0. An
// invalid row and a list that has become empty both give nullopt.
std::optional<std::size_t> remove_file_filter(std::vector<std::string>& entries, std::size_t row) {
    if (row >= entries.size()) return std::nullopt;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(row));
    if (entries.empty()) return std::nullopt;
    return std::min(row, entries.size() - 1);
}

// Moves the entry to the front instead of swapping, so the others keep their order: row 2 of A, B,
// C gives C, A, B.
void make_default_file_filter(std::vector<std::string>& entries, std::size_t row) {
    if (row == 0 || row >= entries.size()) return;
    std::string entry = std::move(entries[row]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(row));
    entries.insert(entries.begin(), std::move(entry));
}

// An empty list is refilled with the defaults in the caller's vector too, so the list and the
// returned text stay in step.
std::string rebuild_file_types(std::vector<std::string>& entries) {
    if (entries.empty())
        for (auto d : kDefaultFileFilters) entries.emplace_back(d);
    std::string combined;
    for (const auto& e : entries) combined += e + "|";
    if (!combined.empty()) combined.pop_back();
    return combined;
}

std::string file_filter_row(std::string_view entry) {
    // Splits at the first bar and swaps the halves, so the pattern becomes the first column. An
    // entry without a bar is shown whole.
    const auto bar = entry.find('|');
    if (bar == std::string_view::npos) return std::string(entry);
    return std::string(entry.substr(bar + 1)) + "\t" + std::string(entry.substr(0, bar));
}

namespace {

bool positive_integer_text(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// A number is checked only while its option is on, and the map label length needs both of its
// switches. The order of the tests decides which field is reported when several are wrong.
std::optional<ProNumberField> first_invalid_pro_field(const ProAssemblerOptions& o) {
    if (o.map && o.trunc_map_labels && !positive_integer_text(o.trunc_map_labels_num))
        return ProNumberField::trunc_map_labels;
    if (o.detab && !positive_integer_text(o.detab_num)) return ProNumberField::detab;
    if (o.radix && !positive_integer_text(o.radix_num)) return ProNumberField::radix;
    if (o.trunc_labels && !positive_integer_text(o.trunc_labels_num)) return ProNumberField::trunc_labels;
    return std::nullopt;
}

CompileOptionStates apply_compile_option_rules(GccToolchainSettings& t) {
    CompileOptionStates s;
    // This mode overrides the rest: the early return leaves the stored warning and output choices
    // as they were, merely disabled.
    if (t.readelf_only) {
        t.readelf = true;
        s.readelf_enabled = false;
        s.optimize_enabled = s.verbose_enabled = s.debug_enabled = false;
        s.nowarn_enabled = s.warnall_enabled = false;
        s.genlist_enabled = s.gens19_enabled = s.genobj_enabled = false;
        return s;
    }
    // The two warning switches exclude each other, and no_warn wins: if both arrive set, warn_all
    // is cleared.
    if (t.no_warn) {
        s.warnall_enabled = false;
        t.warn_all = false;
    } else if (t.warn_all) {
        s.nowarn_enabled = false;
        t.no_warn = false;
    }
    s.gens19_enabled = !t.gen_obj;
    return s;
}

void error_options_closed(GccToolchainSettings& t) {
    t.get_error = true;
    t.open_error = true;
}

// The trimmed copy only decides whether a separator is needed; the field's own text is kept. "a"
// plus "b" gives "a;b", while "a; " plus "b" gives "a; b".
std::string append_search_folder(std::string_view field, std::string_view folder) {
    std::string text(field);
    const std::string trimmed = trim_blanks(text);
    if (!trimmed.empty() && trimmed.back() != ';') text += ";";
    return text + std::string(folder);
}

NewFolderChoice new_folder_for(std::string_view typed) {
    NewFolderChoice c;
    const std::string p = trim_blanks(typed);
    if (p.empty()) return c;
    // Network-style prefixes and doubled backslashes are turned away before the absolute path
    // test, so they get their own message.
    if (p.rfind("//", 0) == 0 || p.rfind("\\\\", 0) == 0 || p.find("\\\\") != std::string::npos) {
        c.message = std::string(kUseStandardPath);
        return c;
    }
    const fs::path path(p);
    if (!path.is_absolute()) {
        c.message = std::string(kUseFullPath);
        return c;
    }
    std::error_code ec;
    // A path that is not an existing directory is taken as the folder the user wants; an existing
    // one becomes the parent of a new folder.
    if (!fs::is_directory(path, ec)) {
        c.folder = path;
        return c;
    }
    fs::path candidate = path / "New Folder";
    // Numbering starts at 2 because the plain name counts as the first. If "New Folder" and "New
    // Folder (2)" exist, the result is "New Folder (3)".
    for (int n = 2; fs::exists(candidate, ec); ++n) candidate = path / ("New Folder (" + std::to_string(n) + ")");
    c.folder = candidate;
    return c;
}

}  // namespace varnok::editor
