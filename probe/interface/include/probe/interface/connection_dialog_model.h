#pragma once
// The connection dialog `Tconnectiondialog1` ("VARNOK Connection Manager") without its
// window: the interface type and port boxes, what the cable reports, the connection options
// and the modal result. A Qt dialog shows this state and forwards the user's actions to the
// handlers below; tests drive the handlers directly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/interface/connection_settings.h"
#include "probe/interface/modal_result.h"
#include "probe/interface/port_list.h"
#include "probe/interface/probe_context.h"

namespace varnok {

// What the cable reports when the dialog identifies it (the cable layer implements it).
struct CableReport {
    int major = 0;
    int minor = 0;
    std::uint8_t voltage_reading = 0;  // 0..255 = 0..5 V
    bool reset_line_high = false;      // cable_check_reset != 0
    bool windriver_usb = false;        // a USB cable on the bulk-pipe back end
};

class CableProbe {
public:
    virtual ~CableProbe() = default;
    // `detect_interface`: the report, or nothing when the cable does not answer.
    virtual std::optional<CableReport> detect_interface() = 0;
    virtual void cable_line_low() = 0;
    virtual void cable_line_release() = 0;
    // A cable answered on this session's port at some time: one that is silent now may come
    // back when its port is opened afresh. Without a record of it, assume so.
    virtual bool cable_seen() const { return true; }
};

enum class TextColor : std::uint8_t { normal, navy, maroon, black };

struct DialogLabel {
    std::string text;
    TextColor color = TextColor::normal;
    bool visible = true;
    bool enabled = true;
};

// Texts of the dialog.
namespace connection_text {
inline constexpr std::string_view caption = "VARNOK Connection Manager";
inline constexpr std::string_view startup_prompt =
    "You have selected to display this dialog on startup. Specify communications parameters and click OK.";
inline constexpr std::string_view no_target =
    "Can't communicate with the target processor! Please check your connections between the cable and the "
    "target and make sure the target has power. ";
inline constexpr std::string_view no_target_detected =
    "Can't communicate with the target processor! Please check your connections between the cable and the "
    "target and  make sure the target has power. ";
inline constexpr std::string_view no_cable =
    "Can't communicate with BDM Interface Cable. Check power and connections. ";
inline constexpr std::string_view embedded = "* Contains Embedded Orvane.";
inline constexpr std::string_view note_parallel =
    "Note : If the HCS08 processor has the RESET line disabled or unconnected, powerdown the target, connect "
    "the BGND line to ground, power up the target, and disconnect the BGND line from ground.";
inline constexpr std::string_view note_other =
    "Note : Failure connecting to device. Power cycle the HCS08 processor (with debug cable attached) and try "
    "connecting again.";
// The V2/V3/V4 programmers' form.
inline constexpr std::string_view cfz_caption = "Connection Manager";
inline constexpr std::string_view frequency_group = "MCU Internal Bus Frequency (For programming)";
inline constexpr std::string_view frequency_auto = "Auto-Detect";
inline constexpr std::string_view frequency_given = "MCU Internal Bus frequency (FREQ) in Hz =";
inline constexpr std::string_view frequency_decimal = "(Decimal)";
inline constexpr std::string_view speed_note =
    "(PCI_DELAY takes effect only after the algorithm header commands are executed. Initial PCI_DELAY=10)";
inline constexpr std::string_view frequency_invalid =
    "The MCU bus frequency must be a whole number of Hz from 1 to 2147483647 (decimal). The previous setting is kept.";
inline constexpr std::string_view cfv1_note_parallel =
    "Note : If the ColdFire V1 processor has the RESET line disabled or unconnected, powerdown the target, connect "
    "the BGND line to ground, power up the target, and disconnect the BGND line from ground.";
inline constexpr std::string_view cfv1_note_other =
    "Note : Failure connecting to device. Power cycle the ColdFire V1 processor (with debug cable attached) and try "
    "connecting again.";
inline constexpr std::string_view io_delay_wait_states = "PC Parallel Port wait states : IO_DELAY_CNT = ";
inline constexpr std::string_view io_delay_divider =
    "Use IO_DELAY_CNT =                                    (Decimal)   IO_DELAY_CNT=(100000000/BDCFREQ)-1)";
inline constexpr std::string_view unsecure = "Unsecure a secured device by erasing it (mass erase)";
inline constexpr std::string_view trim_checkbox = "Use custom trim reference frequency :";
inline constexpr std::string_view trim_out_of_range =
    "The trim value entered is not within the reference range for this device. Reverting to default value.";
} // namespace connection_text

class ConnectionDialogModel final : public PortBoxHost {
public:
    // `probe` may be null (nothing is identified: the cable shows as not answering).
    ConnectionDialogModel(PortList& ports, ConnectionSettings& settings, CableProbe* probe);
    ~ConnectionDialogModel() override;
    ConnectionDialogModel(const ConnectionDialogModel&) = delete;
    ConnectionDialogModel& operator=(const ConnectionDialogModel&) = delete;

    // ---- PortBoxHost ----
    std::uint8_t scan_mask() const override;
    void show_scanning(bool visible) override;
    void set_port_lines(const std::vector<std::string>& lines) override;

    // ---- handlers ----
    void form_create();
    void form_show();
    void form_close(ModalResult result);
    // Why the dialog cannot close with `result` as it stands (empty: it can). The view keeps
    // the dialog open and shows the text; form_close never takes a bad frequency either.
    std::string close_problem(ModalResult result) const;
    // Step 6 of form_show: identify the interface on the open port and show what it reports
    // (pulls the background line low until form_close when the cable answers). form_show
    // runs it unless this is the first show with the start-up prompt switched on; a program
    // without that prompt (no display) may run it itself.
    void identify_cable();
    void pc_port_change(int index);
    void debug_interface_type_change(int index);
    void button1_click();   // Connect (Reset)
    void button3_click();   // Hotsync
    void button2_click();   // Abort
    void button4_click();   // Add LPT Port / Specify IP
    void button5_click();   // Refresh List
    void relay_checkbox_click(bool checked);
    void help_faq_link_click();
    void demoboard_label2_click();
    void custom_trim_checkbox_click(bool checked);
    void custom_trim_editbox_exit(double value);
    void show_connections_button_click();

    // Before the first contact, when asked for: shows the dialog through `run_modal`; Abort
    // or closing the window ends the session when `context` is given.
    ModalResult show_connection_problem_dialog(const std::function<ModalResult()>& run_modal,
                                               ProbeContext* context);

    // ---- the view's state ----
    DialogLabel error_label;
    std::vector<std::string> interface_items;
    int interface_index = -1;
    bool interface_as_label = false;
    std::vector<std::string> port_lines;
    int port_index = -1;
    bool port_box_visible = true;
    std::string button4_caption = "Add LPT Port";
    bool scanning_visible = false;
    DialogLabel port_value_interface_label;
    bool help_faq_visible = false;
    DialogLabel cable_detected_value;
    DialogLabel cable_flash_version_value;
    DialogLabel mcu_voltage_value;
    DialogLabel mcu_reset_line_value;
    bool cable_labels_visible = true;   // the four cable-answer labels
    bool demo_labels_visible = false;
    bool voltage_visible = true;
    DialogLabel note_label;
    std::vector<std::string> cpu_items;
    int cpu_index = 0;
    bool cpu_as_label = false;
    bool reset_delay_checked = false;
    std::string reset_delay_text = "0";
    bool power_group_visible = true;
    TextColor power_group_color = TextColor::black;
    bool relay_checked = false;
    bool relay_enabled = true;
    bool power_controls_enabled = false;
    bool power_off_on_exit_checked = false;
    int voltage_index = 0;              // "5V", "3V", "2V"
    std::int32_t power_down_delay = 250;
    std::int32_t power_up_delay = 250;
    std::vector<std::string> speed_lines;
    int speed_index = -1;
    DialogLabel speed_label;
    bool speed_group_visible = false;
    bool io_delay_enabled = false;
    std::int32_t io_delay_field = 0;    // the hidden IO-delay field
    bool show_dialog_checked = true;
    bool hotsync_visible = true;
    // "Socket Programming Adapter Settings ...": the HCS08 builds' adapter notes.
    bool adapter_button_visible = true;
    bool trim_group_visible = false;
    bool trim_edit_enabled = false;     // the custom trim box is ticked
    double trim_value = 0;
    std::string trim_range_text;        // "Range : 31250.00 - 39060.00 Hz"
    std::string trim_default_text;      // "Default : 31250.00 Hz"
    bool unsecure_visible = false;
    bool unsecure_checked = true;       // secure-erase allowed
    std::string io_delay_caption = std::string(connection_text::io_delay_wait_states);
    bool frequency_enabled = true;
    bool connect_mode = false;
    ModalResult modal_result = ModalResult::none;
    bool cable_identified = false;      // identify_cable ran since the last form_show began
    bool programmer_build = false;      // the flash programmers' dialog: no Hotsync
    // The V2/V3/V4 forms' heading is their only word on what went wrong: it is bold.
    bool heading_bold = false;
    // What the V2/V3/V4 programmers' form changes (set up by form_create from the settings'
    // flavour).
    std::string caption = std::string(connection_text::caption);
    std::string connect_caption = "&Connect (Reset)";
    std::string reset_group_caption = "Reset Options";
    bool show_dialog_visible = true;
    bool frequency_group_visible = false;
    int frequency_index = 0;            // 0 Auto-Detect, 1 the frequency in the field
    std::string frequency_text;         // up to 10 decimal digits
    DialogLabel speed_note{std::string(connection_text::speed_note), TextColor::normal, false, false};
    bool speed_list_enabled = true;
    static constexpr std::size_t kFrequencyDigits = 10;
    bool cfz_programmer() const { return settings_.flavour == ConnectionFlavour::cfz_programmer; }
    bool cfv1() const { return cfv1_flavour(settings_.flavour); }
    // The programmers that take the MCU bus frequency from the dialog.
    bool frequency_choice() const {
        return cfz_programmer() || settings_.flavour == ConnectionFlavour::cfv1_programmer;
    }

    static constexpr std::string_view voltage_items[3] = {"5V", "3V", "2V"};

    // ---- hooks of the program ----
    std::function<void()> show_parallel_address_dialog;
    std::function<void()> show_ip_list_dialog;
    std::function<void()> show_adapter_notes;
    std::function<void(std::string_view url)> open_url;
    std::function<void(std::string_view text)> inform;
    std::function<void()> changed;      // the view refreshes itself
    std::string help_faq_url = "https://www.varnok.example/support/connection-faq";
    std::string demo_board_url = "https://www.varnok.example/support/embedded-orvane";

    bool first_show() const { return first_show_; }
    bool line_held() const { return line_held_; }
    PortList& ports() const { return ports_; }
    ConnectionSettings& settings() const { return settings_; }

private:
    void show_bdm_speed_text(PortNumber n);
    // Beside the port box: the device port n stands for is missing on this machine.
    void show_missing_device(PortNumber n);
    void update_cable_labels();
    void update_power_controls();
    void select_speed_line();
    void notify();
    // The class that leads the chosen item.
    const CableKind& selection_kind() const;
    bool identifies_cable() const;

    PortList& ports_;
    ConnectionSettings& settings_;
    CableProbe* probe_;
    bool created_ = false;
    bool first_show_ = true;
    bool line_held_ = false;
};

// The cable labels as one line ("Cable Detected : Yes, Cable Flash Version : 4.08, MCU
// Voltage : 3.29, MCU Reset Line : High"); empty before any identification.
std::string cable_state_summary(const ConnectionDialogModel& model);

// The speed line texts for index i of a port class (empty when the class has none).
std::string bdm_speed_line(int i, std::uint32_t hz);

// The frequency field's value: 1 to 2147483647 Hz in decimal digits, else nothing.
std::optional<std::uint32_t> parse_bus_frequency(std::string_view text);

} // namespace varnok
