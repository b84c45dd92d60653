#include "utilities/unsecure.h"

#include <chrono>

#include "base/kstring.h"
#include "libraries/client/host_prompt.h"
#include "platform/ini_file.h"

namespace varnok::utilities {

namespace {

constexpr std::string_view kVersionLine = "Varnok - CFV1/HCS08 Unsecure - Version 1.00";
constexpr std::string_view kNotErased = "Nothing was erased. The device stays secured.";

// The libraries call their host routines and question functions with no context of ours;
// one window per program, so the model that owns the record is the one to call.
UnsecureModel* g_status_host = nullptr;

// Nothing may be thrown into a library's frames: a failure gives 0 (for a question, No).
std::uint8_t status_trampoline(const char* text) noexcept {
    if (!g_status_host || !text) return 0;
    try {
        return g_status_host->library_status(text);
    } catch (...) {
        return 0;
    }
}

int prompt_trampoline(int kind, const char* caption, const char* text) noexcept {
    if (!g_status_host) return 0;
    try {
        return g_status_host->library_prompt(kind, caption ? caption : "", text ? text : "");
    } catch (...) {
        return 0;
    }
}

}  // namespace

}  // namespace varnok::utilities

// The question functions the libraries look up in the program (exported by the build: see
// varnok_export_host_prompts).
extern "C" __attribute__((visibility("default"))) int tavrin_cfz_host_prompt(int kind, const char* caption,
                                                                              const char* text) {
    return varnok::utilities::prompt_trampoline(kind, caption, text);
}

extern "C" __attribute__((visibility("default"))) int tavrin_hcs08z_host_prompt(int kind, const char* caption,
                                                                                 const char* text) {
    return varnok::utilities::prompt_trampoline(kind, caption, text);
}

namespace varnok::utilities {

namespace {

// The flash-controller routines' view of an HCS08 target, through the HCS08 library.
class LibraryMemory final : public flash::TargetMemory {
public:
    explicit LibraryMemory(Hcs08LibraryBinder& library) : library_(library) {}
    std::uint8_t read_byte(std::uint32_t address) override { return library_.read_data_byte(address); }
    void write_byte(std::uint32_t address, std::uint8_t value) override { library_.write_data_byte(address, value); }

private:
    Hcs08LibraryBinder& library_;
};

}  // namespace

const std::vector<const CableKind*>& interface_types() {
    static const std::vector<const CableKind*> types = library_interface_kinds();
    return types;
}

std::int32_t UnsecureModel::interface_type() const {
    const auto& types = interface_types();
    if (interface_index < 0 || interface_index >= static_cast<int>(types.size())) return 0;
    return types[static_cast<std::size_t>(interface_index)]->library_type;
}

UnsecureModel::UnsecureModel(Options options)
    : options_(std::move(options)),
      timer_(options_.clock ? *options_.clock : system_clock()),
      coldfire_([this](std::string_view text) { options_.prompts->warning(text); }) {
    host_record_.status = &status_trampoline;
    g_status_host = this;
}

UnsecureModel::~UnsecureModel() {
    coldfire_.unload_interface_library();
    hcs08_.unload_library();
    if (g_status_host == this) g_status_host = nullptr;
}

// ---------------------------------------------------------------- messages

void UnsecureModel::add_message_line(std::string text) {
    messages.push_back(std::move(text));
    if (repaint) repaint();
}

void UnsecureModel::clear_message_lines() { messages.clear(); }

std::uint8_t UnsecureModel::library_status(std::string_view text) {
    if (text.empty()) return 0;
    std::string_view rest = text.substr(1);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    if (!rest.empty()) add_message_line(std::string(rest));
    return 0;
}

int UnsecureModel::library_prompt(int kind, std::string_view caption, std::string_view text) {
    switch (kind) {
    case kPromptConfirm: {
        const bool yes = options_.prompts->ask_yes_no(text);
        if (text == kEraseQuestion) erase_answer_ = yes;
        return yes ? 1 : 0;
    }
    case kPromptPowerCycle:
        return options_.prompts->power_cycle(caption, text) ? 1 : 0;
    default:
        // The connection dialog belongs to show_communication_dialog, which Rudmere never
        // calls; any other kind is one this program does not know: cancel.
        return 0;
    }
}

// ---------------------------------------------------------------- libraries

bool UnsecureModel::select_coldfire_library() {
    hcs08_.unload_library();
    coldfire_.unload_interface_library();
    if (!coldfire_.load_library(options_.coldfire_library)) return false;
    // Messages and the erase question come back through the status routine.
    coldfire_.init_interface(&host_record_);
    coldfire_.reenumerate_all_port_types();
    return true;
}

bool UnsecureModel::select_hcs08_library() {
    coldfire_.unload_interface_library();
    hcs08_.unload_library();
    if (!hcs08_.load_library(options_.hcs08_library)) return false;
    hcs08_.reenumerate_all_port_types();
    return true;
}

// ---------------------------------------------------------------- window

void UnsecureModel::form_show() {
    const bool loaded = select_coldfire_library();
    if (interface_index < 0) interface_index = 0;
    coldfire_.reenumerate_all_port_types();
    fill_port_list();

    const IniFile settings = IniFile::load(options_.settings_file);
    const std::int32_t type = settings.read_int("COMMUNICATIONS", "DEBUGINTERFACETYPE", -1);
    if (type >= 0 && type < static_cast<std::int32_t>(interface_types().size())) {
        interface_index = type;
        fill_port_list();
    }
    const std::int32_t port = settings.read_int("COMMUNICATIONS", "PCPORT", -1);
    if (port >= 0 && port < static_cast<std::int32_t>(ports.size())) port_index = port;
    frequency = settings.read_int("CPU_SPEED", "FREQUENCY", 48000000);

    add_message_line(std::string(kVersionLine));
    if (!loaded) add_message_line(coldfire_library_problem());
}

std::string UnsecureModel::coldfire_library_problem() const {
    // The loader's text names the file and why it did not load; missing entries were shown
    // one box each by the binder.
    if (!coldfire_.loaded()) return coldfire_.last_error();
    return "Cannot use library " + options_.coldfire_library + ": entries the utility needs are missing.";
}

bool UnsecureModel::form_close() {
    IniFile settings = IniFile::load(options_.settings_file);
    settings.write_int("COMMUNICATIONS", "DEBUGINTERFACETYPE", interface_index);
    settings.write_int("COMMUNICATIONS", "PCPORT", port_index);
    settings.write_int("CPU_SPEED", "FREQUENCY", frequency);
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(options_.settings_file.parent_path(), ec);
    if (settings.save_as(options_.settings_file, &error)) return true;
    options_.prompts->warning("The settings could not be saved to " + options_.settings_file.string() + ": " + error);
    return false;
}

void UnsecureModel::architecture_change(int index) {
    if (index < 0 || index >= static_cast<int>(kArchitectures.size())) return;
    architecture = index;
    button_caption = index == 0 ? "Perform Unsecure (by Erasing) HCS08 Device"
                                : "Perform Unsecure (by Erasing) ColdFire V1 Device";
    button_enabled = true;
}

void UnsecureModel::interface_type_change(int index) {
    if (index < 0 || index >= static_cast<int>(interface_types().size())) return;
    interface_index = index;
    fill_port_list();
}

void UnsecureModel::refresh_list_click() {
    coldfire_.reenumerate_all_port_types();
    fill_port_list();
}

void UnsecureModel::fill_port_list() {
    ports.clear();
    port_index = -1;
    if (interface_index < 0) return;
    const std::int32_t n = coldfire_.get_enumerated_number_of_ports(interface_type());
    // Indexes are one byte in the export set.
    for (std::int32_t i = 1; i <= n && i <= 255; ++i)
        ports.push_back(coldfire_.get_port_descriptor(interface_type(), static_cast<std::uint8_t>(i)));
    if (!ports.empty()) port_index = 0;
}

// ---------------------------------------------------------------- unsecure

void UnsecureModel::unsecure_click() {
    if (architecture < 0 || !button_enabled) return;
    clear_message_lines();
    button_enabled = false;
    if (repaint) repaint();
    erase_answer_.reset();
    if (architecture == 0) unsecure_hcs08();
    else unsecure_coldfire();
    button_enabled = true;
    if (repaint) repaint();
}

void UnsecureModel::unsecure_hcs08() {
    if (!select_hcs08_library()) {
        add_message_line(hcs08_.loaded() ? "Cannot use library " + options_.hcs08_library + ": " +
                                               hcs08_.first_missing() + " is missing."
                                         : hcs08_.last_error());
        hcs08_.unload_library();
        select_coldfire_library();
        return;
    }
    // Every way out closes the port and brings the ColdFire library back for the port list.
    struct End {
        UnsecureModel& m;
        ~End() {
            m.hcs08_.close_port();
            m.select_coldfire_library();
        }
    } end{*this};

    add_message_line(hcs08_.version());
    if (port_index < 0 || !hcs08_.open_port(interface_type(), static_cast<std::uint16_t>(port_index + 1))) {
        add_message_line("Error opening port.");
        return;
    }
    hcs08_.reset_cable();
    if (!hcs08_.force_background_mode()) {
        add_message_line("Unable to reset device.");
        return;
    }
    if (hcs08_unsecured()) {
        add_message_line("Device is already unsecure.");
        return;
    }
    if (!options_.prompts->ask_yes_no(kEraseQuestion)) {
        add_message_line(std::string(kNotErased));
        return;
    }
    const std::int32_t f = hcs08_.read_bdc_frequency();
    const std::optional<std::uint8_t> fcdiv = compute_fcdiv(f);
    if (!fcdiv) {
        // A divider from a failed measurement would run the flash far outside its clock range.
        add_message_line(f == 0 ? "Unable to measure the device's clock. " + std::string(kNotErased)
                                : "The device's clock (" + long_to_text(f) +
                                      " Hz) is outside the range the flash clock can be set for. " +
                                      std::string(kNotErased));
        return;
    }
    add_message_line("Device is secured. Erasing ...");
    LibraryMemory memory(hcs08_);
    flash::FlashControllerRoutines routines(memory, timer_, flash::FlashControllerMap::hcs08());
    routines.init_flash_clock(f);
    routines.flash_mass_erase();
    routines.flash_blank_check();
    routines.program_nvopt_unsecure();
    add_message_line(" Done.");
    hcs08_.force_background_mode();  // the reset loads FOPT from the option byte just programmed
    add_message_line(hcs08_unsecured() ? "Device has been Unsecured." : "Failed to unsecure device.");
}

bool UnsecureModel::hcs08_unsecured() { return (hcs08_.read_data_byte(kFopt) & 0x03) == 0x02; }

void UnsecureModel::unsecure_coldfire() {
    if (!coldfire_.load_result()) {
        add_message_line(coldfire_library_problem());
        return;
    }
    struct End {
        UnsecureModel& m;
        ~End() { m.coldfire_.close_port(); }
    } end{*this};

    add_message_line(coldfire_.version());
    if (interface_index >= 0 &&
        (port_index < 0 || !coldfire_.open_port(interface_type(), static_cast<std::uint16_t>(port_index + 1)))) {
        add_message_line("Error opening port.");
        return;
    }
    coldfire_.reset_hardware_interface();
    clear_message_lines();
    if (coldfire_.check_critical_error() & kCriticalLinkLost) {
        add_message_line("ERROR - Trying to contact interface CABLE.");
        add_message_line("  Check LPT/USB port, POWER, and Connections.");
        return;
    }
    add_message_line("Interface Cable Detected.");
    if (coldfire_.force_background_mode()) add_message_line("Device is Unsecure.");
    else if (erase_answer_ == false) add_message_line(std::string(kNotErased));
    else if (erase_answer_ == true) add_message_line("Failed to unsecure device.");
    else add_message_line("Unable to reset device.");
}

} // namespace varnok::utilities
