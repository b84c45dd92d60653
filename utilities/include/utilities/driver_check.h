#pragma once
// Kestrum, the installed-driver check: tells a user or a support engineer whether the
// pieces the programs need on Linux are in place, without testing any of them: the two
// target-interface libraries and the links the programs load them by, the udev rule that
// gives users the cables, the access rights on the cables' device files, and the kernel
// drivers for parallel ports (ppdev), USB devices (usbfs) and serial lines. Every missing
// piece comes with a fix in words a user can act on. The list can also be written to the
// report file "driver_information.txt".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/system_root.h"

namespace varnok::utilities {

inline constexpr std::string_view kDriverCheckCaption = "VNK Driver Installation Test";
inline constexpr std::string_view kReportFile = "driver_information.txt";
inline constexpr std::string_view kCableRuleFile = "99-varnok-cables.rules";

// What one file holds in place of a version resource: the number after the marker text
// (the libraries' banners read "... Libraries Version 1.22 (..."), as "1.22"; empty when
// the file has no such text or cannot be read.
std::string file_version_text(const std::filesystem::path& file, std::string_view marker = "Libraries Version ");

// The character-device drivers the kernel has registered (<proc>/devices).
std::set<std::string> char_drivers(const std::filesystem::path& proc);

// The pieces of the tool set besides the libraries: what `cmake --install` puts under a
// prefix, or what a build folder holds in the same places (bin/ and lib/ of links there).
struct InstallLayout {
    bool build_folder = false;  // headers and the udev rule stay in the source tree
    std::vector<std::string> programs;  // in bin/
    std::filesystem::path data_dir;     // the shipped data (an install: <prefix>/share/varnok)
};

// Every program of the tool set.
std::vector<std::string> tool_set_programs();

struct DriverCheckOptions {
    SystemRoot system;
    // Install prefix: programs and the by-name links in bin/, the libraries in lib/.
    std::filesystem::path prefix;
    // The report file, and the rule file shipped with the tools (empty: none to compare).
    std::filesystem::path report_file;
    std::filesystem::path shipped_rule;
    // Whether this user may open a device file for reading and writing; default: ask the
    // kernel (which also knows the access lists udev sets).
    std::function<bool(const std::filesystem::path&)> can_read_write;
    // With a layout, the check starts with the installation: every piece of it in its place
    // and one line that says whether it is complete (empty: the libraries and links only).
    std::optional<InstallLayout> installation;
};

class DriverCheckModel {
public:
    explicit DriverCheckModel(DriverCheckOptions options);

    // `TForm1.Button1Click`: runs the whole check from the start.
    void test_click();

    std::string folder_label = "(Autodetected)";  // `Label3`
    bool output = false;                           // "Generate Output File"
    std::vector<std::string> lines;                // `Memo1`
    // Why the report file could not be written (empty when it was, or was not asked for).
    std::string report_error;
    // Counts of the last check.
    int found = 0;
    int missing = 0;

    const DriverCheckOptions& options() const { return options_; }

private:
    void detected(const std::string& what, const std::string& note);
    void not_found(const std::string& what, std::string_view why, std::initializer_list<std::string> fixes);
    void check_installation();
    void check_libraries();
    void check_udev_rule();
    void check_kernel_drivers();
    void check_usb_cables();
    void check_parallel_ports();
    void write_report();
    std::string stamp_text(const std::filesystem::path& file) const;

    DriverCheckOptions options_;
};

} // namespace varnok::utilities
