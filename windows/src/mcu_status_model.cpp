/*
 * Holds the display text for the MCU state and for the breakpoint list, and writes both to the log
 * as snapshots. The status setters shorten or format what they are given, store it and call
 * changed(), while refresh() does so just when the state text differs. signals_text() joins the
 * two stored readings, putting a fixed text in place of an empty one, and snapshot() logs that
 * same joined text.
 */
#include "windows/mcu_status_model.h"

namespace varnok::ui {

namespace {

std::string cut20(std::string_view text) { return std::string(text.substr(0, 20)); }

} // namespace

void McuStatusModel::show_bdc_frequency(std::string_view text) {
    clock_ = cut20(text);
    changed();
}

void McuStatusModel::show_target_voltage(std::string_view text) {
    voltage_ = cut20(text);
    changed();
}

std::string McuStatusModel::signals_text() const {
    return (clock_.empty() ? std::string(kNoClockText) : clock_) + " @ " +
           (voltage_.empty() ? std::string(kNoVoltageText) : voltage_);
}

// Not responding takes precedence over running, and a responding, stopped target gives Background.
// The register is read just for a running target that responds; with no reader the value is 0,
// which gives Running.
bool McuStatusModel::refresh(bool target_running, const std::function<std::uint8_t()>& read_bdcscr, bool responding) {
    std::string text = "Background";
    if (!responding) {
        text = std::string(kNotRespondingText);
    } else if (target_running) {
        const std::uint8_t bdcscr = read_bdcscr ? read_bdcscr() : 0;
        text = (bdcscr & 0x04) ? "Stop/Wait Mode" : "Running";
    }
    // Returning before changed() keeps repeated polls of a steady state from notifying.
    if (text == state_) return false;
    state_ = std::move(text);
    changed();
    return true;
}

void McuStatusModel::show_trigger_armed(bool armed, std::uint16_t count) {
    const std::string n = std::to_string(count);
    if (armed) {
        armed_text_ = "Armed (" + n + ")";
        armed_color_ = kColorRed;
    } else {
        armed_text_ = "Disarmed (" + n + ")";
        armed_color_ = count != 0 ? kColorBlack : kColorGrey;
    }
    changed();
}

void McuStatusModel::snapshot(StatusOutput& status) const {
    status.write_log_banner(std::string(65, '*'));
    status.write_log_banner(std::string(kMcuStatusCaption) + " - SNAPSHOT");
    status.write_log_banner("Status : " + state_);
    status.write_log_banner("BDC Signals : " + signals_text());
    status.write_log_banner(armed_text_);
}

void BreakpointListModel::set_lines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    if (on_changed) on_changed();
}

// A row past the end is all blanks; "ab" at width 4 gains two blanks, while a longer line comes
// back uncut.
std::string BreakpointListModel::row_text(std::size_t n, std::size_t width) const {
    if (n >= lines_.size()) return std::string(width, ' ');
    std::string row = lines_[n];
    if (row.size() < width) row.append(width - row.size(), ' ');
    return row;
}

void BreakpointListModel::snapshot(StatusOutput& status) const {
    status.write_log_banner(std::string(78, '*'));
    status.write_log_banner(std::string(kBreakpointCaption) + " - SNAPSHOT");
    for (const auto& line : lines_) status.write_log_banner(line.substr(0, 60));
}

} // namespace varnok::ui
