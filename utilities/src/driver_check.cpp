#include "utilities/driver_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/ftdi_device.h"
#include "platform/text.h"
#include "platform/ini_file.h"
#include "platform/port_io.h"
#include "probe/usb/usb_cable_backends.h"
#include "probe/usb/wd_link.h"

namespace varnok::utilities {

namespace fs = std::filesystem;

namespace {

// The libraries, and the names other programs load them by (links in the program folder).
struct LibraryRow {
    std::string_view file;
    std::string_view family;
};
constexpr LibraryRow kLibraries[] = {
    {"libtavrin_hcs08z.so", "HCS08"},
    {"libtavrin_cfz.so", "ColdFire V1"},
};

struct LinkRow {
    std::string_view link;
    std::string_view target;
    std::string_view used_by;
};
constexpr LinkRow kLinks[] = {
    {"libKelvane08.so", "libtavrin_hcs08z.so", "Rudmere"},
    {"libKelvanecf.so", "libtavrin_cfz.so", "Rudmere"},
    {"libPravoline.so", "libtavrin_cfz.so", "Zindel and Tilmora"},
};

constexpr std::string_view kPrograms[] = {"BrevikHCS08", "BrevikCFW",    "Scrivel",      "Quorvelw",
                                          "Quorvel32w",  "TolvanHCS08",  "CTolvanHCS08", "TolvanCFZ",
                                          "CTolvanCFZ",  "Wendle",       "Strelka",      "Zindel",
                                          "Tilmora",     "Rudmere",      "Portvell",     "Kestrum"};
constexpr std::string_view kHeaders[] = {"tavrin_hcs08z.h", "tavrin_cfz.h"};
// Shipped files the programs cannot start or work without.
constexpr std::string_view kDataFiles[] = {"SCRIVEL.DEF", "BREVIKHCS08.DEF", "BREVIKCFW.DEF", "PRGVIDMD.DEF",
                                           "CPRGVIDM.DEF", "FLAT60K.S8P", "CFV1.CFP", "99-varnok-cables.rules"};
constexpr std::string_view kWindowModule = "libvarnok_quorvel_window.so";

// Where udev takes rules from, the administrator's folder first.
constexpr std::string_view kRuleFolders[] = {"/etc/udev/rules.d", "/lib/udev/rules.d", "/usr/lib/udev/rules.d"};

// Kernel drivers by the name they register their character devices under.
struct DriverRow {
    std::string_view name;        // as the check names it
    std::string_view registered;  // in /proc/devices
    std::string_view serves;
    std::string_view fix;
};
constexpr DriverRow kDrivers[] = {
    {"ppdev", "ppdev", "parallel ports through /dev/parportN",
     "Load it with: sudo modprobe ppdev. To load it at every start: echo ppdev | sudo tee "
     "/etc/modules-load.d/varnok.conf"},
    {"usbfs", "usb_device", "USB cables through /dev/bus/usb",
     "The USB cables need the kernel's USB device files in /dev/bus/usb: use a kernel with USB support "
     "(CONFIG_USB); in a container, pass /dev/bus/usb through to it."},
    {"serial", "ttyS", "serial ports through /dev/ttySn",
     "Load the serial port driver with: sudo modprobe 8250 (USB serial adapters: sudo modprobe ftdi_sio or "
     "cdc_acm, then plug the adapter in again)."},
};

constexpr std::string_view kRuleFix =
    "Install the rule: sudo cp {shipped} /etc/udev/rules.d/ && sudo udevadm control --reload-rules && "
    "sudo udevadm trigger, then plug the cables in again.";

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimmed(std::string_view text) { return std::string(text::trim(text)); }

bool kernel_access(const fs::path& file) {
    return ::faccessat(AT_FDCWD, file.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

std::string file_version_text(const fs::path& file, std::string_view marker) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Larger files are no library of ours; reading them would only cost time.
    if (ec || size > 256u * 1024u * 1024u) return {};
    const std::string bytes = read_text(file);
    for (std::size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        std::size_t p = at + marker.size();
        const std::size_t start = p;
        while (p < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[p]))) ++p;
        if (p == start || p >= bytes.size() || bytes[p] != '.') continue;
        const std::size_t dot = p++;
        while (p < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[p]))) ++p;
        if (p == dot + 1) continue;
        return bytes.substr(start, p - start);
    }
    return {};
}

std::set<std::string> char_drivers(const fs::path& proc) {
    std::set<std::string> names;
    std::istringstream in(read_text(proc / "devices"));
    std::string line;
    bool in_chars = false;
    while (std::getline(in, line)) {
        if (line.rfind("Character devices:", 0) == 0) {
            in_chars = true;
            continue;
        }
        if (line.rfind("Block devices:", 0) == 0) break;
        if (!in_chars) continue;
        std::istringstream fields(line);
        int major = -1;
        std::string name;
        if (fields >> major >> name) names.insert(name);
    }
    return names;
}

std::vector<std::string> tool_set_programs() { return {std::begin(kPrograms), std::end(kPrograms)}; }

DriverCheckModel::DriverCheckModel(DriverCheckOptions options) : options_(std::move(options)) {
    if (!options_.can_read_write) options_.can_read_write = kernel_access;
}

void DriverCheckModel::detected(const std::string& what, const std::string& note) {
    lines.push_back("(detected) " + what + " (" + note + ")");
    ++found;
}

void DriverCheckModel::not_found(const std::string& what, std::string_view why,
                                 std::initializer_list<std::string> fixes) {
    lines.push_back("ERROR!!!!!! " + what + " " + std::string(why));
    bool first = true;
    for (const std::string& fix : fixes) {
        lines.push_back((first ? "    Fix: " : "         ") + fix);
        first = false;
    }
    ++missing;
}

std::string DriverCheckModel::stamp_text(const fs::path& file) const {
    // Without a version, the time of day of the file's time stamp, as the system shows times.
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return "no time stamp";
    std::tm local{};
    ::localtime_r(&st.st_mtime, &local);
    char text[64];
    if (std::strftime(text, sizeof text, "%X", &local) == 0) return "no time stamp";
    return text;
}

void DriverCheckModel::test_click() {
    lines.clear();
    found = missing = 0;
    report_error.clear();
    folder_label = options_.prefix.string();
    check_installation();
    check_udev_rule();
    check_kernel_drivers();
    check_usb_cables();
    check_parallel_ports();
    lines.push_back(std::to_string(found) + " found, " + std::to_string(missing) + " missing.");
    if (output) write_report();
}

void DriverCheckModel::check_installation() {
    if (!options_.installation) {
        check_libraries();
        return;
    }
    const InstallLayout& layout = *options_.installation;
    const fs::path& prefix = options_.prefix;
    const std::string where = (layout.build_folder ? "the build folder " : "the installation in ") + prefix.string();
    lines.push_back(layout.build_folder
                        ? "Checked " + where + ": the programs' links in bin/, the libraries' links in lib/ and the "
                          "links the programs load them by in bin/, the window module in lib/, the shipped data in " +
                          layout.data_dir.string() + "."
                        : "Checked " + where + ": the programs in bin/, the libraries in lib/ with their headers in "
                          "include/ and the links the programs load them by in bin/, the window module in lib/varnok/, "
                          "the shipped data in " + layout.data_dir.string() + " and the udev rule in lib/udev/rules.d/.");
    const std::string fix = layout.build_folder ? "Build the tools again: cmake --build " + prefix.string()
                                                : "Install the tools again: cmake --install <build folder> --prefix " +
                                                      prefix.string();
    const int missing_before = missing;
    std::error_code ec;
    auto piece = [&](const fs::path& file, const std::string& what, bool executable) {
        const bool there = fs::is_regular_file(file, ec) &&
                           (!executable || ::access(file.c_str(), X_OK) == 0);
        if (there) detected(file.string(), what);
        else not_found(file.string(), executable && fs::exists(file, ec) ? "cannot be run" : "not found", {fix});
    };
    for (const std::string& program : layout.programs) piece(prefix / "bin" / program, "program", true);
    if (!layout.build_folder)
        for (std::string_view header : kHeaders) piece(prefix / "include" / header, "header", false);
    piece(prefix / "lib" / (layout.build_folder ? "" : "varnok") / kWindowModule, "the assemblers' window module",
          false);
    for (std::string_view file : kDataFiles) piece(layout.data_dir / file, "shipped data", false);
    if (!layout.build_folder)
        piece(prefix / "lib/udev/rules.d" / kCableRuleFile, "the cables' udev rule, to copy where udev reads it",
              false);
    check_libraries();
    const int absent = missing - missing_before;
    lines.push_back(absent == 0 ? "The " + std::string(layout.build_folder ? "build folder " : "installation in ") +
                                      prefix.string() + " is complete."
                                : "The " + std::string(layout.build_folder ? "build folder " : "installation in ") +
                                      prefix.string() + " is incomplete: " + std::to_string(absent) +
                                      " missing.");
}

void DriverCheckModel::check_libraries() {
    const fs::path lib = options_.prefix / "lib";
    const fs::path bin = options_.prefix / "bin";
    const bool build_folder = options_.installation && options_.installation->build_folder;
    const std::string install = build_folder ? "Build the tools again (cmake --build " + options_.prefix.string() + ")"
                                             : "Install the tools again (cmake --install <build folder> --prefix " +
                                                   options_.prefix.string() + ")";
    for (const LibraryRow& row : kLibraries) {
        const fs::path file = lib / row.file;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            not_found(file.string(), "not found",
                      {install + ", which puts the " + std::string(row.family) + " target-interface library there."});
            continue;
        }
        const std::string version = file_version_text(file);
        detected(file.string(), version.empty() ? stamp_text(file) : "Version " + version);
    }
    for (const LinkRow& row : kLinks) {
        const fs::path link = bin / row.link;
        const fs::path target = lib / row.target;
        std::error_code ec;
        const fs::path relative = fs::relative(target, bin, ec);
        const std::string make_link = "Make the link " + std::string(row.used_by) + " loads: ln -sfn " +
                                      (ec ? target : relative).string() + " " + link.string();
        const fs::file_status st = fs::symlink_status(link, ec);
        if (!fs::exists(st)) {
            not_found(link.string(), "not found", {make_link});
            continue;
        }
        if (!fs::exists(link, ec)) {
            not_found(link.string(), "is a link to " + fs::read_symlink(link, ec).string() + ", which is not there",
                      {make_link});
            continue;
        }
        if (!fs::exists(target, ec) || !fs::equivalent(link, target, ec)) {
            const fs::path points_to = fs::is_symlink(st) ? fs::canonical(link, ec) : link;
            not_found(link.string(),
                      fs::is_symlink(st) ? "is a link to " + points_to.string() + ", not to " + target.string()
                                         : "is a file of its own, not a link to " + target.string(),
                      {make_link});
            continue;
        }
        const std::string version = file_version_text(target);
        detected(link.string(), "link to " + target.string() + ", " + (version.empty() ? stamp_text(target) : "Version " + version));
    }
}

void DriverCheckModel::check_udev_rule() {
    const std::string shipped =
        options_.shipped_rule.empty() ? std::string(kCableRuleFile) : options_.shipped_rule.string();
    const std::string fix = replace_all(std::string(kRuleFix), "{shipped}", shipped);
    std::error_code ec;
    for (std::string_view folder : kRuleFolders) {
        const fs::path rule = options_.system.under(folder) / kCableRuleFile;
        if (!fs::is_regular_file(rule, ec)) continue;
        if (!options_.shipped_rule.empty() && fs::is_regular_file(options_.shipped_rule, ec) &&
            read_text(rule) != read_text(options_.shipped_rule)) {
            not_found(rule.string(), "differs from the rule shipped with the tools (" + shipped + ")", {fix});
            return;
        }
        detected(rule.string(), stamp_text(rule));
        return;
    }
    not_found((options_.system.under(kRuleFolders[0]) / kCableRuleFile).string(), "not found",
              {fix, "Without it only root may use the USB cables."});
}

void DriverCheckModel::check_kernel_drivers() {
    const std::set<std::string> drivers = char_drivers(options_.system.proc());
    std::error_code ec;
    for (const DriverRow& row : kDrivers) {
        bool present = drivers.count(std::string(row.registered)) != 0;
        // The USB device files are what the cables are opened through.
        if (row.name == "usbfs") present = present && fs::is_directory(options_.system.under("/dev/bus/usb"), ec);
        const std::string what = "kernel driver " + std::string(row.name);
        if (present) detected(what, std::string(row.serves));
        else not_found(what, "not found", {std::string(row.fix)});
    }
}

void DriverCheckModel::check_usb_cables() {
    const fs::path devices = options_.system.under("/sys/bus/usb/devices");
    const std::vector<UsbIdPair> ftdi_ids = default_ftdi_ids();
    struct Cable {
        fs::path node;
        std::string name;
    };
    std::vector<Cable> cables;
    std::error_code ec;
    for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        const std::string vid_text = trimmed(read_text(dir / "idVendor"));
        const std::string pid_text = trimmed(read_text(dir / "idProduct"));
        if (vid_text.size() != 4 || pid_text.size() != 4) continue;  // an interface, not a device
        const auto vid = static_cast<std::uint16_t>(std::strtoul(vid_text.c_str(), nullptr, 16));
        const auto pid = static_cast<std::uint16_t>(std::strtoul(pid_text.c_str(), nullptr, 16));
        const std::string product = trimmed(read_text(dir / "product"));
        const std::string serial = trimmed(read_text(dir / "serial"));
        bool cable = vid == kWdVendorId;
        if (!cable && std::find(ftdi_ids.begin(), ftdi_ids.end(), UsbIdPair{vid, pid}) != ftdi_ids.end()) {
            FtdiDeviceInfo info;
            info.vendor_id = vid;
            info.product_id = pid;
            info.description = product;
            info.serial = serial;
            cable = !filter_ftdi_cables({info}).empty();
        }
        if (!cable) continue;
        const int bus = std::atoi(trimmed(read_text(dir / "busnum")).c_str());
        const int address = std::atoi(trimmed(read_text(dir / "devnum")).c_str());
        char node[32];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, address);
        cables.push_back({options_.system.under(node), "USB cable " + vid_text + ":" + pid_text +
                                                           (product.empty() ? "" : " " + product)});
    }
    if (cables.empty()) {
        lines.push_back("No USB cable is plugged in: the access rights of the cables were not checked.");
        return;
    }
    std::sort(cables.begin(), cables.end(), [](const Cable& a, const Cable& b) { return a.node < b.node; });
    for (const Cable& c : cables) {
        if (!fs::exists(c.node, ec)) {
            not_found(c.node.string() + " (" + c.name + ")", "not found",
                      {"The kernel made no device file for the cable: see the usbfs driver above, then plug the "
                       "cable in again."});
        } else if (!options_.can_read_write(c.node)) {
            not_found(c.node.string() + " (" + c.name + ")", "cannot be opened for reading and writing",
                      {"Install the udev rule (see above) and join the plugdev group: sudo usermod -aG plugdev "
                       "$USER; then log out and in again and plug the cable in again."});
        } else {
            detected(c.node.string(), c.name + ", read and write");
        }
    }
}

void DriverCheckModel::check_parallel_ports() {
    PpdevPortIoProvider provider(options_.system.parport_proc(), options_.system.dev());
    const std::vector<ParallelPortInfo> ports = provider.list_ports();
    if (ports.empty()) {
        lines.push_back("No parallel port is listed by the kernel: the access rights of parallel ports were not checked.");
        return;
    }
    std::error_code ec;
    for (const ParallelPortInfo& port : ports) {
        char address[8];
        std::snprintf(address, sizeof address, "$%04X", static_cast<unsigned>(port.base_address));
        const std::string name = "LPT" + std::to_string(port.number) + " at " + address;
        if (!fs::exists(port.device, ec)) {
            not_found(port.device + " (" + name + ")", "not found",
                      {"The device file comes with the ppdev driver: sudo modprobe ppdev"});
        } else if (!options_.can_read_write(port.device)) {
            not_found(port.device + " (" + name + ")", "cannot be opened for reading and writing",
                      {"Join the lp group: sudo usermod -aG lp $USER; then log out and in again."});
        } else {
            detected(port.device, name + ", read and write");
        }
    }
}

void DriverCheckModel::write_report() {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    std::error_code ec;
    fs::create_directories(options_.report_file.parent_path(), ec);
    std::string error;
    if (!write_file_atomically(options_.report_file, text, &error))
        report_error = "The report file " + options_.report_file.string() + " could not be written: " + error;
}

} // namespace varnok::utilities
