#pragma once
// New projects from templates: a template is a folder under "templates" holding one project
// file (".YPF") with its sources. The folder is copied to an empty destination, the project
// file renamed, and its relative and placeholder paths ("..", "..\gnu", "__VNKTOOLS__")
// made absolute for the new place.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::editor {

inline constexpr std::string_view kTemplatesFolder = "templates";
inline constexpr std::string_view kToolsPlaceholder = "__VNKTOOLS__";

// The template folders (names of the folders under each "templates" folder, sorted, each
// name once; earlier folders win).
struct TemplateEntry {
    std::string name;
    std::filesystem::path folder;
};
std::vector<TemplateEntry> list_templates(const std::vector<std::filesystem::path>& roots);

// The questions of a template copy; the main window shows them.
class TemplateUi {
public:
    virtual ~TemplateUi() = default;
    // The destination folder dialog, starting at `start`; nothing for Cancel.
    virtual std::optional<std::string> choose_destination(std::string_view start) = 0;
    virtual void error(std::string_view text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool confirm(std::string_view text) = 0;
    // "Enter name of new project"; nothing for Cancel.
    virtual std::optional<std::string> project_name() = 0;
    // The folder browser for the compiler root; nothing for Cancel.
    virtual std::optional<std::string> choose_compiler_root(std::string_view title, std::string_view start) = 0;
};

struct TemplateProject {
    std::filesystem::path project_file;  // the new project file, ready to open
    std::filesystem::path destination;   // becomes the source path
};

// Copy the template folder `template_dir` and rewrite its project file; nothing when the user
// cancelled or an error box was shown. `program_dir` replaces "__VNKTOOLS__".
std::optional<TemplateProject> create_template_project(const std::filesystem::path& template_dir,
                                                       const std::filesystem::path& program_dir,
                                                       const std::filesystem::path& default_start, TemplateUi& ui);

// One search-path value of a template rewritten for the project folder `project_dir`: the
// placeholders replaced, each ";"-separated element holding ".." made absolute when that
// folder exists.
std::string rewrite_template_path(std::string_view value, const std::filesystem::path& project_dir,
                                  const std::optional<std::string>& compiler_root,
                                  const std::optional<std::filesystem::path>& program_dir);

}  // namespace varnok::editor
