#pragma once
// The MCU status window's texts: target state, background-debug clock and target voltage,
// and the debug module's arm state, with the snapshot that copies them into the log.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/status_output.h"

namespace varnok::ui {

inline constexpr std::string_view kMcuStatusCaption = " MCU Status";
inline constexpr std::string_view kNoClockText = "No BDC clock";
inline constexpr std::string_view kNoVoltageText = "No voltage reading";
inline constexpr std::string_view kNotRespondingText = "Not Responding";
inline constexpr std::uint32_t kColorRed = 0x0000FF;    // 0x00BBGGRR
inline constexpr std::uint32_t kColorBlack = 0x000000;
inline constexpr std::uint32_t kColorGrey = 0x808080;

class McuStatusModel {
public:
    // Clock and voltage texts are cut to 20 characters; the signals line joins them, with
    // words for what is not known yet.
    void show_bdc_frequency(std::string_view text);
    void show_target_voltage(std::string_view text);
    std::string signals_text() const;

    // "Background" while the target is halted; otherwise the status register read by
    // `read_bdcscr` decides between "Stop/Wait Mode" (bit 2) and "Running". A part that does
    // not answer the background-debug link (`responding` false) is "Not Responding". True
    // when the text changed (the label is rewritten only then).
    bool refresh(bool target_running, const std::function<std::uint8_t()>& read_bdcscr, bool responding = true);
    const std::string& state_text() const { return state_; }

    void show_trigger_armed(bool armed, std::uint16_t count);
    const std::string& armed_text() const { return armed_text_; }
    std::uint32_t armed_color() const { return armed_color_; }

    // Through the log banner (so only while logging).
    void snapshot(StatusOutput& status) const;

    // Called after every change (the window repaints).
    std::function<void()> on_changed;

private:
    void changed() {
        if (on_changed) on_changed();
    }
    std::string clock_;
    std::string voltage_;
    std::string state_;
    std::string armed_text_ = "Disarmed (0)";
    std::uint32_t armed_color_ = kColorGrey;
};

inline constexpr std::string_view kBreakpointCaption = "Breakpoint Window";

// The breakpoint window's lines (the map's breakpoint listing fills them).
class BreakpointListModel {
public:
    void set_lines(std::vector<std::string> lines);
    const std::vector<std::string>& lines() const { return lines_; }
    std::string row_text(std::size_t n, std::size_t width) const;
    // 78 "*", the caption + " - SNAPSHOT", every line cut to 60 (only while logging).
    void snapshot(StatusOutput& status) const;
    std::function<void()> on_changed;

private:
    std::vector<std::string> lines_;
};

} // namespace varnok::ui
