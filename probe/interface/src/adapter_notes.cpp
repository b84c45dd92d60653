/*
 * Fills the display model of an adapter-connection window from INI files. Header files hold one
 * section per processor, whose package slots name adapter sections in PACKAGES.INI, and those
 * supply the part number, socket, header and picture. Control runs downwards: opening a header
 * family counts its part files, building the processor list collects their section names, choosing
 * a processor loads packages and notes, and choosing a package fills the display. Each step
 * depends on state left by the one before, chiefly header_count_, processor_ and
 * header_with_processor_. Overlay files are merged in before anything is read, and the last
 * choices are stored when the window closes.
 */
#include "probe/interface/adapter_notes.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok {
namespace {

// Indexed by family, 0 or 1, so the order here fixes what the stored processor_family number
// means.
constexpr std::array<std::string_view, 2> kHeaderNames{"MON08_HEADER.INI", "BDM_HEADER.INI"};
constexpr std::string_view kPackages = "PACKAGES.INI";

// Pairs the start of an overlay's file name with the INI file it is merged into.
struct Overlay {
    // Compared with an upper-cased file name, so a lower-case letter here would never match.
    std::string_view prefix;  // upper case
    std::string_view target;
};
constexpr std::array<Overlay, 3> kOverlays{{{"PACKAGES_INI_", "PACKAGES.INI"},
                                            {"MON08_HEADER_INI_", "MON08_HEADER.INI"},
                                            {"BDM_HEADER_INI_", "BDM_HEADER.INI"}}};

// Slots count from 1: k = 3 with "_vdd" gives "Package3_vdd", to which the pin lists append the
// pin's own number, as in "Package3_vdd1".
std::string package_key(int k, std::string_view suffix) { return "Package" + std::to_string(k) + std::string(suffix); }

} // namespace

// Pins "1", "3" and "5" become "1,3, and 5 " with a trailing space, while a single pin is returned
// bare.
std::string join_adapter_pins(const std::vector<std::string>& pins) {
    if (pins.empty()) return {};
    if (pins.size() == 1) return pins[0];
    std::string text;
    for (std::size_t i = 0; i + 1 < pins.size(); ++i) text += pins[i] + ",";
    return text + " and " + pins.back() + " ";
}

// Matches a family mark anywhere in the name, whatever its case. This is how processor sections
// are told from the other sections of a header file.
bool is_processor_section(std::string_view name) {
    const std::string u = upper_case(name);
    for (std::string_view mark : {"HC908", "9S08", "MC9RS08", "HC08", "MC1321"})
        if (u.find(mark) != std::string::npos) return true;
    return false;
}

// Part 1 carries the plain name and later parts a number in front, such as "2_BDM_HEADER.INI". The
// family f indexes the name table unchecked, so callers must pass 0 or 1.
std::optional<std::filesystem::path> AdapterNotesModel::header_part(int f, int part) const {
    const std::string name = (part == 1 ? "" : std::to_string(part) + "_") + std::string(kHeaderNames[static_cast<std::size_t>(f)]);
    return paths_.find_readable(name);
}

// A file that cannot be found gives an empty IniFile, so later reads fall back to their defaults.
IniFile AdapterNotesModel::packages_ini() const {
    const auto file = paths_.find_readable(kPackages);
    return file ? IniFile::load(*file) : IniFile();
}

// Resets the notes even when it fails, but a failure leaves header_count_ as it was.
bool AdapterNotesModel::open_header(int f) {
    notes = {std::string(no_notes), "", ""};
    if (!header_part(f, 1)) {
        const auto full = paths_.data_dir() / std::string(kHeaderNames[static_cast<std::size_t>(f)]);
        prompt_.inform("Information", "INI File Not Found (" + full.string() + ")!");
        return false;
    }
    header_count_ = 1;
    // Counting stops at the first gap: with parts 1, 2 and 4 present the count is 2 and part 4 is
    // not read.
    for (int i = 2; i <= 10 && header_part(f, i); ++i) header_count_ = i;
    return true;
}

int AdapterNotesModel::merge_overlays() {
    int merged = 0;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(paths_.config_dir(), ec)) files.push_back(e.path());
    // Directory order is unspecified. Sorting makes the result repeatable: when two overlays for
    // one target set the same key, the later name wins.
    std::sort(files.begin(), files.end());
    for (const Overlay& o : kOverlays) {
        for (const auto& file : files) {
            const std::string name = upper_case(file.filename().string());
            if (name.rfind(o.prefix, 0) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".ADD") continue;
            const IniFile overlay = IniFile::load(file);
            if (overlay.load_status() != IniFile::LoadStatus::loaded) continue;
            const auto source = paths_.find_readable(o.target);
            IniFile target = source ? IniFile::load(*source) : IniFile();
            for (const std::string& section : overlay.sections()) {
                // Sections with neither a processor mark nor an underscore are left out, so an
                // overlay cannot replace the "settings" section that holds the user's last
                // choices.
                if (!is_processor_section(section) && section.find('_') == std::string::npos) continue;
                for (const std::string& key : overlay.keys(section))
                    target.write_string(section, key, overlay.read_string(section, key, ""));
            }
            std::string error;
            // A failed save leaves the overlay under its .ADD name, so the next merge tries it
            // again.
            if (!target.save_as(paths_.writable(o.target), &error)) {
                prompt_.inform("Information", "Cannot merge " + file.filename().string() + " - " + error);
                continue;
            }
            auto done = file;
            // The new extension no longer matches .ADD, which keeps a merged overlay from being
            // applied again. An older .VKD file of that name is removed first to make way for the
            // rename.
            done.replace_extension(".VKD");
            std::filesystem::remove(done, ec);
            std::filesystem::rename(file, done, ec);
            ++merged;
        }
    }
    return merged;
}

void AdapterNotesModel::build_processor_list() {
    processors.clear();
    for (int part = 1; part <= header_count_; ++part) {
        const auto file = header_part(family, part);
        if (!file) continue;
        for (const std::string& section : IniFile::load(*file).sections())
            if (is_processor_section(section)) processors.push_back(section);
    }
    // processor_index, which is also what gets saved, is a position in this sorted list, so a
    // changed sort order would make a stored index point at another processor.
    std::sort(processors.begin(), processors.end());
    build_package_list();
}

// Uses the first part whose section for processor_ has a non-zero package count and remembers that
// file for package_combobox_change. With no processor chosen, the list stays empty.
void AdapterNotesModel::build_package_list() {
    packages.clear();
    package_index = -1;
    header_with_processor_.reset();
    if (processor_.empty()) return;
    const IniFile pk = packages_ini();
    for (int part = 1; part <= header_count_; ++part) {
        const auto file = header_part(family, part);
        if (!file) continue;
        const IniFile header = IniFile::load(*file);
        // Package slots are named Package1 to Package30; more are not supported.
        const int count = std::clamp(header.read_int(processor_, "num_packages", 0), 0, 30);
        if (count == 0) continue;
        header_with_processor_ = *file;
        // A slot without an adapter still adds an entry, "none", so that list index i keeps
        // standing for slot i + 1.
        for (int k = 1; k <= count; ++k)
            packages.push_back(pk.read_string(header.read_string(processor_, package_key(k, "_Adapter"), "none"), "package", "none"));
        break;
    }
}

void AdapterNotesModel::clear_display() { display = AdapterDisplay{}; }

// An index out of range changes nothing. The package list is rebuilt before the notes are looked
// up, and choosing a package is left to a separate call.
void AdapterNotesModel::processor_combobox_change(int index) {
    if (index < 0 || index >= static_cast<int>(processors.size())) return;
    processor_index = index;
    processor_ = processors[static_cast<std::size_t>(index)];
    build_package_list();
    notes = {std::string(no_notes), "", ""};
    clear_display();
    for (int part = 1; part <= header_count_; ++part) {
        const auto file = header_part(family, part);
        if (!file) continue;
        const IniFile header = IniFile::load(*file);
        // Notes come from the first part that has the section at all, even if its package count is
        // zero, so they may come from a different file than the packages.
        if (!header.has_section(processor_)) continue;
        const std::string note1 = header.read_string(processor_, "note1", "");
        // An empty note1 leaves the no_notes text in place.
        if (!note1.empty()) notes[0] = note1;
        notes[1] = header.read_string(processor_, "note2", "");
        notes[2] = header.read_string(processor_, "note3", "");
        break;
    }
}

// The display is cleared before the index is checked, so a bad index leaves it blank and keeps the
// earlier package_index.
void AdapterNotesModel::package_combobox_change(int index) {
    clear_display();
    if (index < 0 || index >= static_cast<int>(packages.size()) || !header_with_processor_) return;
    package_index = index;
    const int k = index + 1;
    const IniFile header = IniFile::load(*header_with_processor_);
    const IniFile pk = packages_ini();
    const bool six_pin = header.read_bool(processor_, package_key(k, "_6pin"), false);
    const std::string adapter = header.read_string(processor_, package_key(k, "_adapter"), "Not Available");
    if (adapter == "Not Available") {
        display.connection_information = "This package type is currently not supported.";
        return;
    }
    // The adapter value is itself a section name in PACKAGES.INI. Without an "adapter" key there,
    // the display stops at "Not Available".
    display.part_number = pk.read_string(adapter, "adapter", "Not Available");
    if (display.part_number == "Not Available") return;
    const std::string headers = pk.read_string(adapter, "headers", "");
    const std::string picture = pk.read_string(adapter, "picture", "Not Available");
    const std::string socket = pk.read_string(adapter, "socket", "");
    const std::string six_pin_reference = six_pin ? pk.read_string(adapter, "6pin_reference", "") : "";

    auto pin_list = [&](std::string_view count_key, std::string_view pin_key) {
        std::vector<std::string> pins;
        // Bounded by the 16 header pins: a damaged count cannot run away.
        const int count = std::clamp(header.read_int(processor_, package_key(k, count_key), 0), 0, 16);
        for (int i = 1; i <= count; ++i)
            pins.push_back(header.read_string(processor_, package_key(k, pin_key) + std::to_string(i), "ERROR"));
        return pins;
    };
    const auto vdd = pin_list("_num_vdd", "_vdd");
    const auto vss = pin_list("_num_vss", "_vss");
    if (!vdd.empty()) display.vdd_label = "Connect " + headers + " pin(s) " + join_adapter_pins(vdd) + " to the VDD header.";
    if (!vss.empty()) display.vss_label = "Connect " + headers + " pin(s) " + join_adapter_pins(vss) + " to the GND header.";

    // In family 1, processors without "MC9RS" in their name use the "_a" picture unless the slot
    // is six-pin: picture "X" gives "X_a.jpg" instead of "X.jpg".
    const bool alternate = family == 1 && upper_case(processor_).find("MC9RS") == std::string::npos && !six_pin;
    if (const auto file = paths_.find_readable(picture + (alternate ? "_a.jpg" : ".jpg"))) {
        display.picture = *file;
        display.picture_visible = true;
    }
    if (!socket.empty() && !headers.empty())
        display.connection_information = "Place the MCU in socket " + socket + ". Connections should be made from " +
                                         (six_pin ? six_pin_reference : std::string("J3")) + " to " + headers + ".";

    for (int i = 1; i <= 16; ++i) {
        std::string label = header.read_string(processor_, package_key(k, "_mon") + std::to_string(i), "N/C");
        if (label.find("N/C") != std::string::npos) label = "N/C";
        display.pins[static_cast<std::size_t>(i - 1)] = label;
    }
    // Entry 1 is pin 2, the reference label. If pins 2 and 4 both read "GND", pin 4 becomes
    // "GND*". Pin 2 itself must be skipped, since changing it midway would spoil the comparison
    // for the pins after it.
    for (std::size_t i = 0; i < 16; ++i)
        if (i != 1 && display.pins[i] == display.pins[1]) display.pins[i] = "GND*";
    display.pins_7_to_16_visible = !six_pin;
}

void AdapterNotesModel::processor_radiogroup_click(int f) {
    if (f < 0 || f > 1) return;
    family = f;
    if (!open_header(f)) return;
    // Must be empty before the lists are rebuilt, so that build_package_list drops the packages of
    // the previous processor.
    processor_.clear();
    build_processor_list();
    clear_display();
    processor_index = -1;
    processor_box_text = " - Please Select - ";
}

bool AdapterNotesModel::show_adapter_notes() {
    merge_overlays();
    if (!open_header(family)) return false;
    if (!paths_.find_readable(kPackages)) {
        prompt_.inform("Information", "Error Finding PACKAGES.INI. Cannot Initialize Adapter Form Connections Feature.");
        return false;
    }
    build_processor_list();
    processor_index = -1;
    processor_box_text = " - Please Select - ";
    clear_display();

    const IniFile pk = packages_ini();
    const int saved_family = pk.read_int("settings", "processor_family", 0);
    // Adding 2 after the first remainder keeps negative values in range: -1 gives -1, then 1, and
    // a stored 3 also gives 1.
    family = ((saved_family % 2) + 2) % 2;
    if (open_header(family)) build_processor_list();
    if (!processors.empty()) {
        const int n = static_cast<int>(processors.size());
        // The same wrap over n entries: with n = 5, a stored or default -1 selects index 4, the
        // last one.
        processor_combobox_change(((pk.read_int("settings", "processor", -1) % n) + n) % n);
        if (!packages.empty()) {
            const int m = static_cast<int>(packages.size());
            package_combobox_change(((pk.read_int("settings", "package", -1) % m) + m) % m);
        }
    }
    // The window always opens on the first family with no processor chosen.
    const auto kept_packages = packages;
    processor_radiogroup_click(0);
    packages = kept_packages;
    return true;
}

// Loads the current file before setting the three keys, so the adapter sections are written back
// along with them. An index of -1 is stored when nothing is chosen.
void AdapterNotesModel::form_close() {
    IniFile pk = packages_ini();
    pk.write_int("settings", "processor_family", family);
    pk.write_int("settings", "processor", processor_index);
    pk.write_int("settings", "package", package_index);
    std::string error;
    if (!pk.save_as(paths_.writable(kPackages), &error))
        prompt_.inform("Information", "Cannot save " + std::string(kPackages) + " - " + error);
}

} // namespace varnok
