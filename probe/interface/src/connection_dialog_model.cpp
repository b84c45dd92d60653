/*
 * Holds the state and behaviour of the connection dialog apart from its view. form_show copies the
 * settings into plain fields, the handlers change those fields as the user clicks, and form_close
 * writes them back; notify tells the view to redraw. The port list fills port_lines through the
 * host interface, and port_index points into them. Which groups, labels and notes appear depends
 * on the connection flavour and the selected interface. Showing the dialog may hold a cable line
 * low, which form_close releases, so a show has to be followed by a close.
 */
#include "probe/interface/connection_dialog_model.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok {

// Accepts decimal digits alone, with blanks around them ignored: "33000000" is read, while "33
// MHz", "0" and an empty text give no value.
std::optional<std::uint32_t> parse_bus_frequency(std::string_view text) {
    const std::string digits = trim_blanks(std::string(text));
    if (digits.empty() || digits.size() > ConnectionDialogModel::kFrequencyDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The engine keeps the frequency as a signed 32-bit number.
    if (value == 0 || value > 0x7FFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Item 5 at 2200000 Hz reads " 5  -  BDM CLOCK FREQ  =  2200000 Hz".
std::string bdm_speed_line(int i, std::uint32_t hz) {
    return " " + std::to_string(i) + "  -  BDM CLOCK FREQ  =  " + std::to_string(hz) + " Hz";
}

ConnectionDialogModel::ConnectionDialogModel(PortList& ports, ConnectionSettings& settings, CableProbe* probe)
    : ports_(ports), settings_(settings), probe_(probe) {
    ports_.set_port_box_host(this);
}

ConnectionDialogModel::~ConnectionDialogModel() {
    // Another dialog may have registered itself in the meantime, and its registration must survive
    // this one's end.
    if (ports_.port_box_host() == this) ports_.set_port_box_host(nullptr);
}

void ConnectionDialogModel::notify() {
    if (changed) changed();
}

const CableKind& ConnectionDialogModel::selection_kind() const {
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return varnok::selection_kind(settings_.flavour, settings_.selection);
}

std::uint8_t ConnectionDialogModel::scan_mask() const {
    return scan_mask_for_selection(settings_.flavour, settings_.selection);
}

bool ConnectionDialogModel::identifies_cable() const {
    // The V2/V3/V4 forms carry no cable-answer labels.
    return !cfz_programmer() && settings_.flavour != ConnectionFlavour::cfv234_debugger;
}

void ConnectionDialogModel::show_scanning(bool visible) {
    scanning_visible = visible;
    notify();
}

void ConnectionDialogModel::set_port_lines(const std::vector<std::string>& lines) {
    port_lines = lines;
    // An old position means nothing among new lines, so the caller has to find the selected port
    // again after a refill.
    port_index = -1;
}

// ---------------------------------------------------------------- create and show

void ConnectionDialogModel::form_create() {
    // form_show calls this too, so the view may create the form beforehand or not; the work is
    // done once.
    if (created_) return;
    created_ = true;
    if (cfz_programmer()) {
        caption = settings_.caption_prefix + std::string(connection_text::cfz_caption);
        connect_caption = "&Connect";
        reset_group_caption = "Reset Delay";
        // The show box stays hidden; its state is still loaded, saved and used at start-up.
        show_dialog_visible = false;
        frequency_group_visible = true;
        speed_note.visible = true;
    }
    const ConnectionFlavour flavour = settings_.flavour;
    if (flavour == ConnectionFlavour::cfv1_programmer) {
        frequency_group_visible = true;
        speed_note.visible = true;
    }
    if (flavour == ConnectionFlavour::cfv234_debugger) {
        // Shown for its place in the form; the debugger never programs.
        frequency_group_visible = true;
        frequency_enabled = false;
    }
    heading_bold = !identifies_cable();
    interface_items.clear();
    for (const InterfaceItem& item : interface_items_for(flavour)) interface_items.emplace_back(item.text);
    speed_group_visible = coldfire_flavour(flavour);
    trim_group_visible = cfv1();
    unsecure_visible = cfv1();
    if (cfv1()) {
        io_delay_caption = std::string(connection_text::io_delay_divider);
        trim_range_text = "Range : " + real_to_text(kTrimReferenceMin, 1, 2) + " - " +
                          real_to_text(kTrimReferenceMax, 1, 2) + " Hz";
        trim_default_text = "Default : " + real_to_text(kTrimReferenceDefault, 1, 2) + " Hz";
    }
    cpu_items.clear();
    // Names are cut to 59 characters for display. One item is made for each CPU in the settings,
    // so an index here is also an index into cpu_list.
    for (const std::string& cpu : settings_.cpu_list) cpu_items.push_back(cpu.substr(0, 59));
    // A list with a single entry offers no choice and is marked to be shown as a label.
    cpu_as_label = cpu_items.size() == 1;
    interface_as_label = interface_items.size() == 1;
    speed_lines.clear();
    // These lines stand until show_bdm_speed_text finds a port with its own clock table. They run
    // from 33000000 / 5 = 6600000 Hz at item 0 down to 33000000 / 67 = 492537 Hz at item 31.
    for (int i = 0; i < 32; ++i) speed_lines.push_back(bdm_speed_line(i, 33000000u / static_cast<std::uint32_t>(2 * i + 5)));
    notify();
}

// The power controls can be used only while the relay box is checked.
void ConnectionDialogModel::update_power_controls() {
    power_group_color = TextColor::black;
    relay_enabled = true;
    power_controls_enabled = relay_checked;
}

void ConnectionDialogModel::update_cable_labels() {
    // With no valid selection the text is empty and matches neither name below, so the selection
    // is not taken for an embedded board.
    const std::string line =
        port_index >= 0 && port_index < static_cast<int>(port_lines.size()) ? port_lines[static_cast<std::size_t>(port_index)] : "";
    const bool embedded = selection_kind().embedded_boards &&
                          (line.find("REF") != std::string::npos || line.find("DEMO") != std::string::npos);
    // The V2/V3/V4 programmers' form has neither the cable's answer nor the embedded-cable note.
    demo_labels_visible = embedded && identifies_cable();
    cable_labels_visible = !embedded && identifies_cable();
}

void ConnectionDialogModel::select_speed_line() {
    // A stored delay that lies outside the list falls back to its first line. With an empty list
    // speed_index stays as it was.
    const int wanted = get_pci_delay(settings_);
    if (wanted >= 0 && wanted < static_cast<int>(speed_lines.size()))
        speed_index = wanted;
    else if (!speed_lines.empty())
        speed_index = 0;
}

// Switches between two ways of setting the speed. A port with a clock table gets 32 fresh lines
// and the speed list; one without gets the I/O delay field, and the disabled list keeps its old
// lines.
void ConnectionDialogModel::show_bdm_speed_text(PortNumber n) {
    io_delay_enabled = false;
    speed_list_enabled = true;
    // The card's channels show the card's clock, whichever item lists them.
    const CableKind* port = cable_kind_of_port(n);
    const ShiftSpeedList& list = (port && port->card ? *port : selection_kind()).speeds;
    if (list.hz) {
        speed_lines.clear();
        for (int i = 0; i < 32; ++i) speed_lines.push_back(bdm_speed_line(i, list.hz(i)));
        speed_label = {std::string(list.label), TextColor::normal, true, true};
    } else {
        // No list: the parallel port's wait states instead.
        io_delay_enabled = true;
        speed_label = {std::string(list.label), TextColor::normal, true, false};
        speed_list_enabled = false;
    }
    speed_note.enabled = list.note;
    update_cable_labels();
    // Comes last because the stored index has to be checked against the new lines.
    select_speed_line();
}

// Loads the settings into the fields. The port list is settled first, then the cable is asked, and
// the speed list is chosen last, since it depends on the selected port. Text already in
// error_label decides which message the user sees.
void ConnectionDialogModel::form_show() {
    form_create();
    help_faq_visible = false;
    // The programmers connect with a reset only.
    hotsync_visible = !programmer_build && !cfz_programmer() && settings_.flavour != ConnectionFlavour::cfv1_programmer;
    power_group_visible = !cfz_programmer() && settings_.flavour != ConnectionFlavour::cfv234_debugger;
    // The ColdFire builds carry the button hidden: their parts have no socket adapter notes.
    adapter_button_visible = !coldfire_flavour(settings_.flavour);
    line_held_ = false;
    modal_result = ModalResult::none;

    interface_index = interface_item_index(settings_.flavour, settings_.selection);
    button4_caption = selection_kind().needs_address ? "Specify IP" : "Add LPT Port";
    // The first show alone scans here. Later shows keep the list and just look up the open port in
    // it again.
    if (first_show_) button5_click();
    const int position = ports_.port_list_position(ports_.open_port());
    if (position >= 0 && position < static_cast<int>(port_lines.size())) port_index = position;

    relay_checked = settings_.use_relays != 0;
    power_off_on_exit_checked = settings_.power_off_on_exit != 0;
    // A stored 0 selects item 2, 255 selects item 0 and all else item 1. form_close writes 128 for
    // item 1, so a stored 100 becomes 128 once the dialog has closed.
    voltage_index = settings_.current_voltage == 0 ? 2 : settings_.current_voltage == 255 ? 0 : 1;
    power_down_delay = settings_.power_down_delay;
    power_up_delay = settings_.power_up_delay;
    update_power_controls();
    cpu_index = 0;
    note_label.visible = false;
    show_dialog_checked = settings_.show_dialog;
    if (cfv1()) {
        unsecure_checked = settings_.erase_allowed;
        trim_edit_enabled = settings_.trim_override;
        trim_value = settings_.trim_reference_hz;
    }

    cable_identified = false;
    // The start-up prompt is for the first show only: shown again, the dialog is up because
    // the target could not be reached.
    if (!first_show_ && error_label.text == connection_text::startup_prompt)
        error_label.text = std::string(connection_text::no_target);
    // The V2/V3/V4 programmers' form does not identify the cable.
    if (identifies_cable() && ports_.port_open() && (!show_dialog_checked || !first_show_)) identify_cable();
    // Shown first because the user asked for it at every start: say so, and what to do.
    if (first_show_ && show_dialog_checked && error_label.text.empty())
        error_label.text = std::string(connection_text::startup_prompt);
    // The forms that do not identify the cable say what went wrong in their heading alone (after
    // a lost link nothing else would tell the user why the dialog is up).
    if (!identifies_cable() && error_label.text.empty()) error_label.text = std::string(connection_text::no_target);

    PortNumber selected = ports_.open_port();
    // The line selected in the list takes precedence over the open port, so the speed shown
    // belongs to what the user sees selected.
    if (port_index >= 0) selected = ports_.port_number_at(port_index);
    show_bdm_speed_text(selected);
    show_missing_device(selected);
    io_delay_field = settings_.io_delay_cnt;
    voltage_visible = selection_kind().target_voltage;
    demo_labels_visible = false;
    update_cable_labels();
    select_speed_line();
    // Zero stands for no delay, so the check box needs no setting of its own.
    reset_delay_checked = settings_.reset_delay != 0;
    reset_delay_text = reset_delay_checked ? std::to_string(settings_.reset_delay) : "0";
    if (frequency_choice()) {
        // Item 1 means that the user gives the frequency. The text is filled just in that case and
        // otherwise keeps what it held.
        frequency_index = settings_.frequency_given ? 1 : 0;
        if (settings_.frequency_given) frequency_text = std::to_string(settings_.bus_frequency);
    }
    // Cleared at the very end, because button5_click and the message choices above still ask
    // whether this is the first show.
    first_show_ = false;
    notify();
}

// Asks the probe for a cable report and fills the answer labels from it. Without a probe the
// outcome is the same as with a cable that does not answer.
void ConnectionDialogModel::identify_cable() {
    cable_identified = true;
    const std::optional<CableReport> report = probe_ ? probe_->detect_interface() : std::nullopt;
    if (report) {
        error_label.text = std::string(connection_text::no_target_detected);
        // The line stays low while the dialog is open. line_held_ remembers this, so that
        // form_close knows to release it.
        if (probe_) probe_->cable_line_low();
        line_held_ = true;
        cable_detected_value = {"Yes", TextColor::navy, true, true};
        // Padding the minor number to two digits makes 5 and 8 read "5.08" and not "5.8".
        cable_flash_version_value = {std::to_string(report->major) + "." +
                                         pad_left_with(std::to_string(report->minor), '0', 2),
                                     TextColor::normal, true, true};
        // Scales a reading of 0 to 255 to 0 to 5 volts. A reading of 51 is exactly 1.0 V, the
        // least that counts as powered below; 153 is 3.0 V.
        const double volts = report->voltage_reading * 5.0 / 255.0;
        std::string voltage;
        // These cables show words in place of a measured voltage, and a DEMO board shows nothing.
        // An empty text also keeps the voltage out of cable_state_summary.
        if (ports_.open_kind().usb_packets() && report->windriver_usb) {
            if (ports_.open_usb_description().find("DEMO") != std::string::npos)
                voltage.clear();
            else
                voltage = report->voltage_reading < 11 ? "Unpowered" : "Vcc > 1.0V";
        } else {
            voltage = real_to_text(volts, 5, 2);
        }
        const bool powered = volts >= 1.0;
        mcu_voltage_value = {voltage, powered ? TextColor::navy : TextColor::maroon, true, true};
        if (powered) {
            const bool parallel = selection_kind().register_handshake();
            note_label.text = std::string(cfv1() ? (parallel ? connection_text::cfv1_note_parallel
                                                             : connection_text::cfv1_note_other)
                                                 : (parallel ? connection_text::note_parallel
                                                             : connection_text::note_other));
            note_label.visible = true;
        }
        // Low is reported whether or not the target is powered; High needs power, and without it
        // the label stays blank.
        if (!report->reset_line_high)
            mcu_reset_line_value = {"Low", TextColor::maroon, true, true};
        else
            mcu_reset_line_value = {powered ? "High" : "", TextColor::navy, true, true};
    } else {
        error_label.text = std::string(connection_text::no_cable);
        cable_detected_value = {"No", TextColor::maroon, true, true};
        // Answers from an earlier cable are wiped, so that they do not stand beside a "No".
        cable_flash_version_value.text.clear();
        mcu_voltage_value.text.clear();
        mcu_reset_line_value.text.clear();
    }
    notify();
}

// Writes the fields back to the settings. The port alone depends on how the dialog ended: the CPU,
// delays, power, trim and frequency choices are stored even after an abort.
void ConnectionDialogModel::form_close(ModalResult result) {
    modal_result = result;
    select_cpu_target_type(settings_, cpu_index);
    // After an abort or the close box the stored port stays and no port is opened.
    if (result != ModalResult::abort && result != ModalResult::closed) {
        const PortNumber n = ports_.port_number_at(port_index);
        settings_.port = n;
        ports_.open_port_number(n);
    }
    settings_.io_delay_cnt = std::clamp(io_delay_field, 0, kMaxIoDelayCount);
    settings_.io_delay_set = 0;
    settings_.use_relays = relay_checked ? 1 : 0;
    settings_.power_off_on_exit = power_off_on_exit_checked ? 1 : 0;
    // Reverses the mapping used in form_show: item 0 is 255, item 1 is 128 and item 2 is 0.
    settings_.current_voltage = voltage_index == 0 ? 255 : voltage_index == 2 ? 0 : 128;
    settings_.power_down_delay = power_down_delay;
    settings_.power_up_delay = power_up_delay;
    if (cfv1()) {
        settings_.erase_allowed = unsecure_checked;
        settings_.trim_override = trim_edit_enabled;
        settings_.trim_reference_hz = trim_value;
    }
    if (line_held_ && probe_) probe_->cable_line_release();
    line_held_ = false;
    if (speed_index >= 0) {
        set_pci_delay(settings_, speed_index);
        // The delay is read back from the settings after storing, and the card gets the speed that
        // belongs to it.
        ports_.reapply_pci_card_speed(
            interface_speeds_for_index(get_pci_delay(settings_), cfz_programmer()).pci);
    }
    if (frequency_choice()) {
        if (frequency_index != 1) {
            // Only the flag changes; the number entered earlier stays in bus_frequency.
            settings_.frequency_given = false;
        } else if (const auto hz = parse_bus_frequency(frequency_text)) {
            settings_.frequency_given = true;
            settings_.bus_frequency = *hz;
        } else if (inform) {
            // Closed past the view's check (the close box): the frequency stays as it was.
            inform(connection_text::frequency_invalid);
        }
    }
    std::int32_t delay = 0;
    // Text that cannot be read counts as 0, and a negative number becomes 0 below. The box then
    // shows unchecked at the next form_show, even if it was checked now.
    if (reset_delay_checked && !text_to_long(reset_delay_text, delay)) delay = 0;
    settings_.reset_delay = reset_delay_checked ? std::max(delay, 0) : 0;
    settings_.show_dialog = show_dialog_checked;
    notify();
}

// Lets the view ask before it closes; an empty answer means that nothing stands in the way. An
// abort passes even with an unreadable frequency, because the user must be able to get out.
std::string ConnectionDialogModel::close_problem(ModalResult result) const {
    if (!frequency_choice() || result == ModalResult::abort || frequency_index != 1) return {};
    return parse_bus_frequency(frequency_text) ? std::string() : std::string(connection_text::frequency_invalid);
}

// ---------------------------------------------------------------- handlers

void ConnectionDialogModel::button5_click() {
    help_faq_visible = false;
    port_value_interface_label = {};
    // The address selected now is noted before the scan rebuilds the list, and is added back
    // afterwards so that the user does not lose it.
    std::string remembered_ip;
    if (port_index >= 0) {
        const PortNumber n = ports_.port_number_at(port_index);
        const CableKind* kind = cable_kind_of_port(n);
        if (kind && kind->needs_address) remembered_ip = ports_.ethernet_address_text(n);
    }
    if (!first_show_) ports_.mark_unscanned();
    ports_.scan_interfaces();
    if (!remembered_ip.empty()) {
        PortNumber n = ports_.open_port();
        ports_.add_ip_to_port_list(remembered_ip, n, true);
        ports_.set_current_port(n);
        // The address may have been added just now: list it with the others.
        ports_.fill_port_box();
    }
    port_index = -1;
    const int position = ports_.port_list_position(ports_.open_port());
    if (position >= 0 && position < static_cast<int>(port_lines.size())) port_index = position;
    // If the open port is not among the lines, the first line is selected and made the current
    // port, so that the list and the port agree.
    if (port_index < 0 && !port_lines.empty()) {
        port_index = 0;
        ports_.set_current_port(ports_.port_number_at(0));
    }
    if (port_lines.empty()) {
        // With no line to show, the box gives way to the interface's own note about what was not
        // detected.
        port_value_interface_label.text = std::string(selection_kind().undetected);
        help_faq_visible = !cfz_programmer();
        port_box_visible = false;
    } else {
        // Has to come before show_missing_device, which returns at once while the box is hidden.
        port_box_visible = true;
        show_missing_device(ports_.port_number_at(port_index));
    }
    update_cable_labels();
    notify();
}

// An index that the flavour does not offer is ignored. Choosing the same interface again skips the
// scan and just refreshes the speed controls.
void ConnectionDialogModel::debug_interface_type_change(int index) {
    const auto selection = interface_selection_at(settings_.flavour, index);
    if (!selection) return;
    if (*selection != settings_.selection) {
        // Stored before the scan, because the scan mask is worked out from the selection.
        settings_.selection = *selection;
        interface_index = index;
        update_power_controls();
        button4_caption = selection_kind().needs_address ? "Specify IP" : "Add LPT Port";
        button5_click();
    }
    show_bdm_speed_text(ports_.port_number_at(port_index));
    notify();
}

void ConnectionDialogModel::pc_port_change(int index) {
    // -1 is allowed and means no selection. An index beyond the list leaves the old selection, and
    // the labels are refreshed for that one.
    if (index >= -1 && index < static_cast<int>(port_lines.size())) port_index = index;
    show_bdm_speed_text(ports_.port_number_at(port_index));
    show_missing_device(ports_.port_number_at(port_index));
    notify();
}

void ConnectionDialogModel::show_missing_device(PortNumber n) {
    // With no port listed the label holds the class's own note.
    if (!port_box_visible) return;
    // Port number 0 stands for no port and clears the label.
    port_value_interface_label.text = n != 0 ? ports_.missing_device(n) : std::string();
    port_value_interface_label.color = TextColor::maroon;
}

void ConnectionDialogModel::button1_click() {
    connect_mode = true;
    modal_result = ModalResult::connect;
}

void ConnectionDialogModel::button3_click() {
    connect_mode = false;
    modal_result = ModalResult::hotsync;
}

// Leaves connect_mode as the last connect or hotsync set it.
void ConnectionDialogModel::button2_click() { modal_result = ModalResult::abort; }

void ConnectionDialogModel::button4_click() {
    if (selection_kind().needs_address) {
        if (show_ip_list_dialog) show_ip_list_dialog();
    } else if (show_parallel_address_dialog) {
        show_parallel_address_dialog();
    }
    // Scans again after the address dialog, whether or not it changed something, so that new
    // addresses appear in the list.
    button5_click();
}

void ConnectionDialogModel::relay_checkbox_click(bool checked) {
    relay_checked = checked;
    update_power_controls();
    notify();
}

void ConnectionDialogModel::help_faq_link_click() {
    if (open_url) open_url(help_faq_url);
}

void ConnectionDialogModel::demoboard_label2_click() {
    if (open_url) open_url(demo_board_url);
}

void ConnectionDialogModel::show_connections_button_click() {
    if (show_adapter_notes) show_adapter_notes();
}

void ConnectionDialogModel::custom_trim_checkbox_click(bool checked) {
    trim_edit_enabled = checked;
    notify();
}

void ConnectionDialogModel::custom_trim_editbox_exit(double value) {
    // The HCS08 builds' trim reference range is 0 to 0.
    const double low = cfv1() ? kTrimReferenceMin : 0.0;
    const double high = cfv1() ? kTrimReferenceMax : 0.0;
    // Written as a negated range test so that a value that is not a number fails it too and is
    // replaced by the default.
    if (!(value >= low && value <= high)) {
        trim_value = cfv1() ? kTrimReferenceDefault : 0.0;
        if (inform) inform(connection_text::trim_out_of_range);
    } else {
        trim_value = value;
    }
    notify();
}

// Runs the dialog at start-up if the user wants to see it, and otherwise returns none without
// calling run_modal. Abort and the close box both end the session when a context is given.
ModalResult ConnectionDialogModel::show_connection_problem_dialog(const std::function<ModalResult()>& run_modal,
                                                                  ProbeContext* context) {
    if (!settings_.show_dialog) return ModalResult::none;
    error_label.text = std::string(connection_text::startup_prompt);
    const ModalResult result = run_modal();
    // The start-up prompt applies to this one run; a later show then says that the target could
    // not be reached.
    error_label.text = std::string(connection_text::no_target);
    if ((result == ModalResult::abort || result == ModalResult::closed) && context) context->end_session();
    return result;
}

// Builds one line from the labels that have text, for example "Cable Detected : Yes, Cable Flash
// Version : 5.08, MCU Voltage : 3.00". It is empty until identify_cable has run.
std::string cable_state_summary(const ConnectionDialogModel& model) {
    if (model.cable_detected_value.text.empty()) return {};
    std::string text = "Cable Detected : " + model.cable_detected_value.text;
    const std::pair<const char*, const DialogLabel*> rest[] = {
        {"Cable Flash Version : ", &model.cable_flash_version_value},
        {"MCU Voltage : ", &model.mcu_voltage_value},
        {"MCU Reset Line : ", &model.mcu_reset_line_value},
    };
    for (const auto& [caption, label] : rest)
        if (!label->text.empty()) text += ", " + std::string(caption) + trim_blanks(label->text);
    return text;
}

} // namespace varnok
