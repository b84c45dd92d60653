/*
 * Replaces the old folder by the new one in a project file whose folder has moved. plan_import
 * does this on a copy in memory and returns the new text with a preview of each changed value;
 * nothing on disk changes. import_moved_project loads the file, shows the preview, and only if the
 * user chooses the new paths makes a backup and writes the text. Most values go through
 * Rewriter::key, which lets replaced find the places and at_path_end reject partial folder names.
 */
#include "editor/project_import.h"

#include <system_error>

#include "base/kstring.h"
#include "editor/files.h"
#include "editor/project_file.h"
#include "platform/ini_file.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

// An occurrence of a folder path counts only where the path ends: a stored "/work/proj2/a.c"
// does not name the old location "/work/proj".
bool at_path_end(std::string_view text, std::size_t end) {
    if (end >= text.size()) return true;
    const char c = text[end];
    return c == '/' || c == '\\' || c == ';' || c == '"' || c == ' ' || c == '\'';
}

// The value with the first (or every) occurrence of `from` replaced; unchanged when none.
std::string replaced(std::string_view value, std::string_view from, std::string_view to, bool all) {
    std::string out;
    std::size_t pos = 0;
    bool done = false;
    // An empty search text would match everywhere without moving forward, so it replaces nothing.
    while (!from.empty()) {
        // A hit inside a longer name is passed over by searching on from the next character: with
        // /work/proj, the text "/work/proj2;/work/proj/a" changes only in its second path.
        std::size_t hit = value.find(from, pos);
        while (hit != std::string_view::npos && !at_path_end(value, hit + from.size())) hit = value.find(from, hit + 1);
        if (hit == std::string_view::npos || (done && !all)) break;
        out.append(value.substr(pos, hit - pos));
        out.append(to);
        // Continues behind the replaced text in the original value, so the inserted path is never
        // searched. Moving /a to /a/b therefore cannot replace twice.
        pos = hit + from.size();
        done = true;
    }
    out.append(value.substr(pos));
    return out;
}

// A single separator is kept, so the root folder stays "/".
std::string without_trailing_separators(std::string text) {
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

// The folder a location lies in (for powerpc-eabispe projects the replacement works one level up).
std::string parent_folder(const std::string& location) {
    // "/work/proj" gives "/work" and "/proj" gives "/"; text without a separator comes back
    // unchanged.
    const auto cut = location.find_last_of("/\\");
    if (cut == std::string::npos) return location;
    return cut == 0 ? location.substr(0, 1) : location.substr(0, cut);
}

// Works directly on the ini it refers to, which has to outlive it. The search respects letter
// case.
struct Rewriter {
    IniFile& ini;
    std::string from, to;

    // Rewrite one key; a row for the grid when it changed.
    bool key(std::vector<ImportRow>& grid, std::string_view section, std::string_view key, bool all,
             std::string_view description = {}) {
        const auto value = ini.get(section, key);
        // A missing key is not created.
        if (!value || value->find(from) == std::string::npos) return false;
        const std::string next = replaced(*value, from, to, all);
        // The old folder may occur only as part of a longer name, in which case replaced changes
        // nothing and no row is added.
        if (next == *value) return false;
        ini.write_string(section, key, next);
        grid.push_back({std::string(description), *value, next});
        return true;
    }
};

}  // namespace

// applies stays false only when both locations are the same apart from case and trailing
// separators. Otherwise it is true even if no value changed, and the grids may be empty.
ImportPlan plan_import(const IniFile& original, std::string_view old_location_in, std::string_view new_location_in) {
    ImportPlan plan;
    const std::string old_location = without_trailing_separators(std::string(old_location_in));
    const std::string new_location = without_trailing_separators(std::string(new_location_in));
    plan.preview.old_location = old_location;
    plan.preview.new_location = new_location;
    if (upper_case(old_location) == upper_case(new_location)) return plan;

    // Parsed again from text to get an independent copy, so the original stays as it was if the
    // user declines.
    IniFile ini = IniFile::parse(original.to_string());
    const std::string type = ini.read_string("COMPILER", "TYPE", "");
    const bool m68k = type == "GNU m68k-elf";
    const bool ppc = type == "GNU powerpc-eabi";
    const bool spe = ppc && ini.read_bool("COMPILER", "PPCEABIUSESPE", false);
    // With /old/proj moved to /new/proj, an SPE project replaces /old by /new, which also covers
    // folders beside the project.
    Rewriter w{ini, spe ? parent_folder(old_location) : old_location, spe ? parent_folder(new_location) : new_location};
    auto& grids = plan.preview.grids;

    // Members and editor windows name files of the project whatever its tools are.
    const int members = ini.read_int("PROJECTFILES", "NUMFILES", 0);
    for (int n = 1; n <= std::min(members, static_cast<int>(kMaxProjectMembers)); ++n)
        w.key(grids[0], "PROJECTFILES", member_key(static_cast<std::size_t>(n)), false);
    // Stops at the first slot without a FILENAME, as write_project_sections fills the slots from
    // FILEA without gaps.
    for (std::size_t k = 1; k <= kMaxDesktopWindows && ini.has_key(window_section(k), "FILENAME"); ++k)
        w.key(grids[1], window_section(k), "FILENAME", false);

    // For other compiler types only the member and window names are rewritten.
    if (m68k || ppc) {
        const std::string prefix = m68k ? "M68KELF" : "PPCEABI";
        const std::string section = prefix + "BUILDFILES";
        const int files = ini.read_int(section, prefix + "NUMBUILDFILES", 0);
        // Build files are numbered from 0, unlike members, which start at 1.
        for (int i = 0; i < files; ++i) w.key(grids[2], section, prefix + "BUILDFILE" + std::to_string(i), false);

        w.key(grids[3], "COMPILER", "NAME", false, "Batch File Build Script");
        if (spe) {
            // Only the two source folders the templates give the assembler are rewritten here.
            const auto value = ini.get("COMPILER", "PPCEABICOMPILEROPTIONS");
            if (value) {
                // The four replacements build on each other and yield one preview row.
                // "-Wa,-I/old/src" becomes "-Wa,-I/new/src", while "/old/srclib" is left alone by
                // the path end test.
                std::string next = *value;
                for (const char* sub : {"/src", "/headers", "\\src", "\\headers"})
                    next = replaced(next, "-Wa,-I" + w.from + sub, "-Wa,-I" + w.to + sub, false);
                if (next != *value) {
                    ini.write_string("COMPILER", "PPCEABICOMPILEROPTIONS", next);
                    grids[3].push_back({"Additional Options Passed to GCC", *value, next});
                }
            }
        }
        // The three search paths can name the old folder in several entries, so every occurrence
        // is replaced; for the other keys only the first is.
        const struct {
            const char* suffix;
            const char* description;
            bool all;
        } keys[] = {
            {"ERRORFILENAME", "Error Filename", false},
            {"GENLISTNAME", "GNU Assembler Listing File", false},
            {"GENS19NAME", "Output S19 File", false},
            {"OUTFILE", "Output ELF/DWARF File", false},
            {"LINKER", "Linker Script", false},
            {"PATH", "Executable Search Path", true},
            {"INCLUDE", "Include File Search Path", true},
            {"LIB", "Library Search Path", true},
            {"READELFINNAME", "READELF Input File", false},
            {"READELFOUTNAME", "READELF Output File", false},
        };
        for (const auto& k : keys) w.key(grids[3], "COMPILER", prefix + k.suffix, k.all, k.description);
    }
    plan.rewritten = ini.to_string();
    plan.applies = true;
    return plan;
}

// An error is set only when the backup or the write fails. If there is nothing to import, or the
// user declines, the result is simply not imported, with no error.
ImportResult import_moved_project(std::string_view old_location, const fs::path& new_location,
                                  std::string_view project_name, ImportDialog& dialog) {
    ImportResult result;
    const fs::path file = new_location / std::string(project_name);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return result;
    const IniFile ini = IniFile::load(file);
    // Only a file that loaded properly is rewritten, since the new text is produced from what was
    // parsed.
    if (ini.load_status() != IniFile::LoadStatus::loaded) return result;
    const ImportPlan plan = plan_import(ini, old_location, new_location.string());
    if (!plan.applies) return result;
    if (dialog.confirm_import(plan.preview) != ImportChoice::new_paths) return result;

    // The old file stays as "<name>.~pf"; the new one replaces it in one rename.
    const fs::path backup = new_location / force_extension(std::string(project_name), "~pf");
    // The backup comes first: if the copy fails, the write is not attempted and the project file
    // stays unchanged. A backup from an earlier import is overwritten.
    fs::copy_file(file, backup, fs::copy_options::overwrite_existing, ec);
    if (ec || !write_file_atomically(file, plan.rewritten)) {
        result.error = std::string(kImportError);
        return result;
    }
    result.imported = true;
    return result;
}

}  // namespace varnok::editor
