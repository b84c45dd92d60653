#pragma once
// How to wire a processor in a socket programming adapter to the debug cable, read from the
// header files of the two processor families (MON08_HEADER.INI, BDM_HEADER.INI and their
// continuations "2_" to "10_") and PACKAGES.INI. The shipped files are read from the data
// folder; overlays ("*.ADD") dropped in the user's config folder are merged into copies kept
// there, and the window's last selection is written there too, never beside the program.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "probe/interface/user_prompt.h"

namespace varnok {

struct AdapterDisplay {
    std::array<std::string, 16> pins;
    bool pins_7_to_16_visible = true;
    bool picture_visible = false;      // else "No Image Available"
    std::filesystem::path picture;
    std::string connection_information;
    std::string part_number;
    std::string vdd_label;
    std::string vss_label;
};

// Pins joined for the VDD/GND texts: one alone; else each but the last followed by ",",
// the last preceded by " and " and followed by a blank.
std::string join_adapter_pins(const std::vector<std::string>& pins);
// A header-file section that names a processor.
bool is_processor_section(std::string_view name);

class AdapterNotesModel {
public:
    static constexpr std::string_view caption = "Programming Adapter Connections";
    static constexpr std::string_view no_notes = "No Additional Connection Notes for this particular processor";
    static constexpr std::array<std::string_view, 2> families{"HC08", "HC(R)S08"};

    AdapterNotesModel(const AppPaths& paths, UserPrompt& prompt) : paths_(paths), prompt_(prompt) {}

    // Prepares the window; false (after its message) when it cannot be shown.
    bool show_adapter_notes();
    void processor_radiogroup_click(int family);
    void processor_combobox_change(int index);
    void package_combobox_change(int index);
    void form_close();
    // Merges every overlay of the config folder once; returns how many were merged.
    int merge_overlays();

    int family = 0;
    std::vector<std::string> processors;
    int processor_index = -1;
    std::string processor_box_text;
    std::vector<std::string> packages;
    int package_index = -1;
    std::array<std::string, 3> notes;
    AdapterDisplay display;

private:
    bool open_header(int family);
    std::optional<std::filesystem::path> header_part(int family, int part) const;
    void build_processor_list();
    void build_package_list();
    void clear_display();
    IniFile packages_ini() const;

    const AppPaths& paths_;
    UserPrompt& prompt_;
    int header_count_ = 0;
    std::optional<std::filesystem::path> header_with_processor_;
    std::string processor_;
};

} // namespace varnok
