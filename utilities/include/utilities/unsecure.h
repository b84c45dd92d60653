#pragma once
// Rudmere, the unsecure utility: brings an HCS08 or ColdFire V1 device whose flash security
// blocks background debugging back to an unsecured state by erasing it, through the two
// target-interface libraries it loads by name from its own folder. The ColdFire library
// stays loaded while the window is open and serves the port list; the HCS08 library is
// loaded for one HCS08 unsecure only.
//
// Nothing is erased unless the user answers "Device is secure. Erase?" with Yes: Rudmere
// asks before its own HCS08 mass erase, and the libraries' questions (the ColdFire library's
// erase question, either library's power cycle) reach the same boxes through the question
// functions the program exports (libraries/client/host_prompt.h). Without anyone at the
// screen every question is answered No.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/timer.h"
#include "libraries/client/hcs08_library.h"
#include "libraries/client/target_library.h"
#include "probe/flash/flash_controller.h"
#include "probe/interface/port_types.h"

namespace varnok::utilities {

inline constexpr std::string_view kUnsecureSettingsFile = "Unsecure_CF.ini";
// The two libraries, beside the program (installed as links to our own libraries).
inline constexpr std::string_view kHcs08UnsecureLibrary = "libKelvane08.so";
inline constexpr std::string_view kColdFireUnsecureLibrary = "libKelvanecf.so";

inline constexpr std::string_view kUnsecureCaption = "Varnok CFV1/HCS08 Unsecure Program";
inline constexpr std::string_view kUnsecureTitle = "Varnok ColdFIRE Unsecure Program";
inline constexpr std::string_view kSelectArchitecture = "Select Architecture...";
inline constexpr std::array<std::string_view, 2> kArchitectures = {"HCS08 Device", "CFV1 Device"};
// `DebugInterfaceType`: the interface types the libraries list by name, in type order (the USB
// cable, the serial, USB and Ethernet programmers).
const std::vector<const CableKind*>& interface_types();
inline constexpr std::string_view kEraseQuestion = "Device is secure. Erase?";
inline constexpr std::string_view kLinkText = "ZIRARE Tool Kit Link  (Latest Utilities)";
inline constexpr std::string_view kMakerUrl = "https://www.varnok.example/";
inline constexpr std::string_view kChipMakerUrl = "https://www.zirare.example/";
inline constexpr std::string_view kUtilitiesUrl = "https://www.varnok.example/zirare/utilities";

// HCS08 flash module registers and the option byte.
inline constexpr std::uint32_t kFcdiv = 0x1820;
inline constexpr std::uint32_t kFopt = 0x1821;
inline constexpr std::uint32_t kFprot = 0x1824;
inline constexpr std::uint32_t kFstat = 0x1825;
inline constexpr std::uint32_t kFcmd = 0x1826;
inline constexpr std::uint32_t kNvopt = 0xFFBF;

// `compute_fcdiv`: the flash clock divider for a clock of f Hz (near 175 kHz); nothing when
// f is outside the clocks the divider can serve, so no flash command runs at a wrong flash
// clock. The flash-controller routines' own rule.
using flash::compute_fcdiv;

// The questions and boxes the utility shows.
class UnsecurePrompts {
public:
    virtual ~UnsecurePrompts() = default;
    // Yes and No; true only for Yes.
    virtual bool ask_yes_no(std::string_view text) = 0;
    // Switch the target's power off and on, then OK; true once that is done (false for
    // Cancel).
    virtual bool power_cycle(std::string_view caption, std::string_view text) = 0;
    // An OK box (the library binder's warnings, a settings file that cannot be written).
    virtual void warning(std::string_view text) = 0;
};

class UnsecureModel {
public:
    struct Options {
        std::string hcs08_library;           // with its folder
        std::string coldfire_library;        // with its folder
        std::filesystem::path settings_file; // Unsecure_CF.ini
        UnsecurePrompts* prompts = nullptr;  // required
        Clock* clock = nullptr;              // default: the system clock
    };

    explicit UnsecureModel(Options options);
    ~UnsecureModel();
    UnsecureModel(const UnsecureModel&) = delete;
    UnsecureModel& operator=(const UnsecureModel&) = delete;

    // ---- handlers ----
    void form_show();                         // `TMainform.FormShow`
    // `TMainform.FormClose`: stores the choices; false (and the box) when that failed.
    bool form_close();
    void architecture_change(int index);      // `TMainform.ComboBox1Change`, 0 HCS08, 1 CFV1
    void interface_type_change(int index);    // `TMainform.DebugInterfaceTypeChange`
    void refresh_list_click();                // `TMainform.Button5Click`
    void select_port(int index) { port_index = index; }
    void unsecure_click();                    // `TMainform.Button1Click`

    // ---- what the window shows ----
    int architecture = -1;                    // -1: "Select Architecture..."
    std::string button_caption = "Perform Unsecure by Erasing Device";
    bool button_enabled = false;
    int interface_index = -1;
    std::vector<std::string> ports;           // `PCPort`
    int port_index = -1;
    std::vector<std::string> messages;        // `ListBox1`
    std::int32_t frequency = 48000000;        // CPU_SPEED/FREQUENCY, kept as read

    // Called after each new message line and when the button is disabled for a run, so
    // the window can show the line (scrolled into view) while the run goes on.
    std::function<void()> repaint;

    // The binders (tests look at what is loaded).
    TargetLibraryBinder& coldfire() { return coldfire_; }
    Hcs08LibraryBinder& hcs08() { return hcs08_; }

    // The host status routine's work: a library message ("U" or "E" and the text) becomes
    // a line.
    std::uint8_t library_status(std::string_view text);
    // The libraries' question functions' work (HostPromptKind): the answer.
    int library_prompt(int kind, std::string_view caption, std::string_view text);

private:
    void add_message_line(std::string text);
    void clear_message_lines();
    bool select_coldfire_library();
    std::string coldfire_library_problem() const;
    bool select_hcs08_library();
    void fill_port_list();
    // The library type of the chosen item; 0 with none chosen.
    std::int32_t interface_type() const;
    void unsecure_hcs08();
    void unsecure_coldfire();
    bool hcs08_unsecured();

    Options options_;
    HiresTimer timer_;
    TargetLibraryBinder coldfire_;
    Hcs08LibraryBinder hcs08_;
    HostCallbackRecord host_record_{};
    // The ColdFire library's erase question during this run: not asked, answered Yes or No.
    std::optional<bool> erase_answer_;
};

} // namespace varnok::utilities
