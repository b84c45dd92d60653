/*
 * Lists project templates and creates a new project from one. create_template_project finds the
 * template's single project file, asks for destination, name and compiler folder, copies the
 * template, renames the project file and rewrites the paths in it. The questions come before the
 * copy, so a cancel leaves at most a newly created destination folder behind. Values holding path
 * lists go through rewrite_template_path.
 */
#include "editor/project_template.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

#include "base/kstring.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

// The same placeholder in both separator spellings; rewrite_template_path replaces each with the
// chosen compiler folder.
constexpr std::string_view kGnuPlaceholderBack = "..\\gnu";
constexpr std::string_view kGnuPlaceholder = "../gnu";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // The search goes on behind the inserted text, so a replacement that contains the placeholder
    // cannot loop forever.
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

// The one project file of a template, depth first; `count` tells how many were seen.
void find_project_files(const fs::path& dir, std::vector<fs::path>& found) {
    std::error_code ec;
    std::vector<fs::path> subdirs;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) {
            subdirs.push_back(it->path());
        } else if (upper_case(it->path().extension().string()) == ".YPF") {
            found.push_back(it->path());
            // Two files are enough to know that the template is ambiguous, so the search stops
            // here and in the callers above.
            if (found.size() > 1) return;
        }
    }
    // Makes the order of the walk independent of the order in which the system lists folders.
    std::sort(subdirs.begin(), subdirs.end());
    for (const auto& d : subdirs) {
        find_project_files(d, found);
        if (found.size() > 1) return;
    }
}

bool folder_empty(const fs::path& dir) {
    std::error_code ec;
    return fs::directory_iterator(dir, ec) == fs::directory_iterator();
}

}  // namespace

// Roots are searched in the given order and an earlier root hides templates of the same name in
// later ones. Sorting is done within a root, so the whole list is not in alphabetical order.
std::vector<TemplateEntry> list_templates(const std::vector<fs::path>& roots) {
    std::vector<TemplateEntry> out;
    for (const auto& root : roots) {
        std::error_code ec;
        const auto folder = resolve_path(kTemplatesFolder, root);
        if (!folder) continue;
        std::vector<TemplateEntry> here;
        for (auto it = fs::directory_iterator(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Skips plain files and folders whose names consist only of dots.
            if (!it->is_directory(ec) || name.find_first_not_of('.') == std::string::npos) continue;
            const bool known = std::any_of(out.begin(), out.end(), [&](const TemplateEntry& e) { return e.name == name; });
            if (!known) here.push_back({name, it->path()});
        }
        std::sort(here.begin(), here.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        out.insert(out.end(), here.begin(), here.end());
    }
    return out;
}

// Handles a list of paths separated by semicolons. A missing compiler_root or program_dir leaves
// its placeholders in the text.
std::string rewrite_template_path(std::string_view value, const fs::path& project_dir,
                                  const std::optional<std::string>& compiler_root,
                                  const std::optional<fs::path>& program_dir) {
    std::string text(value);
    // Has to come before the elements are resolved: the placeholders contain "..", and would
    // otherwise be taken as folders relative to the project.
    if (compiler_root) {
        replace_all(text, kGnuPlaceholderBack, *compiler_root);
        replace_all(text, kGnuPlaceholder, *compiler_root);
    }
    if (program_dir) {
        std::string dir = program_dir->string();
        if (dir.empty() || dir.back() != '/') dir += '/';
        replace_all(text, kToolsPlaceholder, dir);
    }
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t semi = text.find(';', start);
        std::string element = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        // Only elements with ".." are resolved, and only if they lead to an existing folder. In
        // /work/p the value "../lib;inc" becomes "/work/lib;inc" when /work/lib exists; otherwise
        // it stays as written.
        if (element.find("..") != std::string::npos) {
            fs::path p(normalize_separators(trim_blanks(element)));
            if (p.is_relative()) p = project_dir / p;
            std::error_code ec;
            const fs::path expanded = fs::weakly_canonical(p, ec);
            if (!ec && fs::is_directory(expanded, ec)) element = expanded.string();
        }
        out += element;
        // Separators are copied one for one, so empty elements and a final semicolon survive:
        // "a;;b;" stays "a;;b;".
        if (semi == std::string::npos) break;
        out += ';';
        start = semi + 1;
    }
    return out;
}

// Returns the new project file and destination, or nothing when the user cancels or a step fails;
// failures are reported through ui.
std::optional<TemplateProject> create_template_project(const fs::path& template_dir, const fs::path& program_dir,
                                                       const fs::path& default_start, TemplateUi& ui) {
    std::vector<fs::path> found;
    find_project_files(template_dir, found);
    if (found.size() > 1) {
        ui.error("More than one project file (.YPF) found in template directory");
        return std::nullopt;
    }
    if (found.empty()) {
        ui.error("Project file (.YPF) not found in template directory");
        return std::nullopt;
    }
    // The copy keeps the template's layout, so a project file in a subfolder of the template is
    // looked for in the same subfolder of the destination. At the top level the relative path is
    // "." and sub stays empty.
    const fs::path relative = found[0].parent_path().lexically_relative(template_dir);
    const fs::path sub = relative == "." ? fs::path() : relative;
    const std::string template_name = found[0].filename().string();
    std::string root = trim_blanks(IniFile::load(found[0]).read_string("COMPILER", "PROPKGROOT", ""));
    root = root.empty() ? root : normalize_separators(root);

    // The destination: an absolute, writable, empty folder (created on request).
    std::error_code ec;
    std::string start = root.empty() ? default_start.string() : root;
    fs::path destination;
    // A mistake the user can correct asks again, starting from the last answer. Cancelling,
    // declining to create the folder or failing to create it ends the whole operation.
    while (true) {
        const auto chosen = ui.choose_destination(start);
        if (!chosen) return std::nullopt;
        const std::string p = trim_blanks(*chosen);
        start = p;
        if (p.empty()) {
            ui.error("Select a destination directory");
            continue;
        }
        if (p.rfind("//", 0) == 0 || p.find("\\\\") != std::string::npos) {
            ui.error("Use a standard path that begins with a drive letter");
            continue;
        }
        const fs::path d(p);
        if (!d.is_absolute()) {
            ui.error("Use the full path to the destination directory");
            continue;
        }
        if (!fs::exists(d, ec)) {
            if (!ui.confirm("Destination directory " + p + " does not exist.\nCreate new directory?")) return std::nullopt;
            if (!fs::create_directories(d, ec) || ec) {
                ui.error("Failed to create destination directory: " + p);
                return std::nullopt;
            }
        }
        if (!fs::is_directory(d, ec)) {
            ui.error("Destination directory " + p + " does not exist");
            continue;
        }
        if (::access(d.c_str(), W_OK) != 0) {
            ui.error("Destination directory " + p + " is read-only");
            continue;
        }
        // The copy below is not told to overwrite, so a file of the same name already there would
        // make it fail halfway.
        if (!folder_empty(d)) {
            ui.error("Destination directory " + p + " is not empty");
            continue;
        }
        destination = d;
        break;
    }

    const auto answer = ui.project_name();
    if (!answer) return std::nullopt;
    if (trim_blanks(*answer).empty()) {
        ui.error("No project name entered");
        return std::nullopt;
    }
    // start recognizes a project on the command line by this extension, so it is forced whatever
    // the user typed.
    const std::string new_name = force_extension(trim_blanks(*answer), "ypf");

    // Decided by the file name alone, with letter case respected. Such templates skip both the
    // compiler question and the rewriting of compiler paths.
    const bool assembly_template = template_name.find("_ASM") != std::string::npos;
    std::optional<std::string> compiler_root;
    if (!assembly_template) {
        const std::string title = root.empty() ? "Select root directory of compiler\n(For example, /opt/installation_directory/gnu)"
                                               : "Select root directory of compiler\nThis is the /gnu directory";
        const std::string browse_start = root.empty() ? destination.string() : (fs::path(root) / "gnu").string();
        // Asks again until an existing folder is chosen; only a cancel leaves without one.
        while (true) {
            const auto chosen = ui.choose_compiler_root(title, browse_start);
            if (!chosen) return std::nullopt;
            if (fs::is_directory(*chosen, ec)) {
                compiler_root = *chosen;
                break;
            }
        }
        while (compiler_root->size() > 1 && compiler_root->back() == '/') compiler_root->pop_back();
    }

    fs::copy(template_dir, destination, fs::copy_options::recursive, ec);
    if (ec) {
        ui.error("Failed copy from template directory to destination directory");
        return std::nullopt;
    }
    // Files copied from a read-only installation are made writable.
    for (auto it = fs::directory_iterator(destination, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Has its own error code because ec controls the loop, and a failed permission change
        // should not end it.
        std::error_code perm;
        if (it->is_regular_file(perm)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, perm);
    }
    const fs::path project_dir = sub.empty() ? destination : destination / sub;
    const fs::path project_file = project_dir / new_name;
    fs::rename(project_dir / template_name, project_file, ec);
    if (ec || !fs::exists(project_file)) {
        ui.error("Failed to complete new project creation");
        return std::nullopt;
    }

    IniFile ini = IniFile::load(project_file);
    // Missing or empty values are left alone, so no empty keys are added. The tools placeholder is
    // replaced only where the flag is set, which is for the two PATH keys.
    auto rewrite = [&](std::string_view key, bool tools) {
        const std::string value = ini.read_string("COMPILER", key, "");
        if (value.empty()) return;
        ini.write_string("COMPILER", key,
                         rewrite_template_path(value, project_dir, compiler_root,
                                               tools ? std::optional<fs::path>(program_dir) : std::nullopt));
    };
    if (!assembly_template) {
        rewrite("M68KELFPATH", true);
        rewrite("M68KELFINCLUDE", false);
        rewrite("M68KELFLIB", false);
        // These options are not a semicolon list, so they are not passed to rewrite_template_path.
        // With destination /work/p, "-Wa,-I../src" becomes "-Wa,-I/work/p/src", in either
        // separator spelling.
        if (ini.read_string("COMPILER", "TYPE", "") == "GNU powerpc-eabi" && ini.read_bool("COMPILER", "PPCEABIUSESPE", false)) {
            std::string options = ini.read_string("COMPILER", "PPCEABICOMPILEROPTIONS", "");
            for (const char* folder : {"src", "headers"}) {
                const std::string replacement = "-Wa,-I" + (destination / folder).string();
                replace_all(options, std::string("-Wa,-I..\\") + folder, replacement);
                replace_all(options, std::string("-Wa,-I../") + folder, replacement);
            }
            ini.write_string("COMPILER", "PPCEABICOMPILEROPTIONS", options);
        }
        rewrite("PPCEABIPATH", true);
        rewrite("PPCEABIINCLUDE", false);
        rewrite("PPCEABILIB", false);
        rewrite("PPCEABIECRT", false);
    }
    std::string tools = program_dir.string();
    while (tools.size() > 1 && tools.back() == '/') tools.pop_back();
    for (const char* section : {"COMPILER", "EXECUTABLE1", "EXECUTABLE2", "EXECUTABLE3", "EXECUTABLE4"}) {
        // Sections without a NAME are skipped, so the project gains no empty entries.
        if (!ini.has_key(section, "NAME")) continue;
        std::string name = ini.read_string(section, "NAME", "");
        replace_all(name, kToolsPlaceholder, tools);
        ini.write_string(section, "NAME", name);
    }
    ini.write_string("PROJECT", "NAME", new_name);
    // PROJECTPATH has to be the actual folder, since check_moved would otherwise take the new
    // project for a moved one. OPEN lets open_settings_or_project accept the file as a project.
    ini.write_string("PROJECT", "PROJECTPATH", project_dir.string());
    ini.write_bool("PROJECT", "OPEN", true);
    if (!ini.save()) {
        ui.error("Failed to complete new project creation");
        return std::nullopt;
    }
    return TemplateProject{project_file, destination};
}

}  // namespace varnok::editor
