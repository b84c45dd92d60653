#pragma once
// What the programmers' windows show of the engine, held without a toolkit: the status
// window's state panel, the configuration window's lines, the algorithm source, and the
// requests to show the source and memory windows. The Qt windows read this and redraw when
// told; tests read it directly.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/common/command_engine.h"

namespace varnok::programmer {

// set_status_state: "Ready" for the word ready in any case and for an empty or blank text,
// any other text unchanged.
std::string status_state_text(std::string_view text);

// The configuration window's colours.
enum class CaptionColor : std::uint8_t { normal, navy, maroon };

class ProgrammerWindowsModel final : public ProgrammerView {
public:
    // `kind`: the algorithm files' kind for the first line ("S8P").
    explicit ProgrammerWindowsModel(std::string kind = "S8P");

    // ---- ProgrammerView ----
    void panel_text(std::string_view text) override;
    void config_text(ConfigField field, std::string_view text) override;
    void comment_text(int n, std::string_view text) override;
    void security_caption(bool secured) override;
    void trim_button_visible(bool visible) override;
    void algorithm_source(const std::vector<std::string>& lines) override;
    void show_algorithm_source() override;
    void show_memory(std::uint32_t address, std::uint32_t low, std::uint32_t high, std::int64_t offset) override;
    bool open_help() override { return false; }

    // ---- what the windows show ----
    const std::string& panel() const { return panel_; }
    const std::string& line(ConfigField field) const { return lines_.at(field); }
    // Comment lines 1 to 6.
    const std::string& comment(int n) const { return comments_.at(static_cast<std::size_t>(n - 1)); }
    const std::string& secured_text() const { return secured_text_; }
    CaptionColor secured_color() const { return secured_color_; }
    bool trim_visible() const { return trim_visible_; }
    const std::vector<std::string>& source() const { return source_; }

    // The windows follow these.
    std::function<void()> changed;
    std::function<void()> on_panel_changed;
    std::function<void()> on_show_source;
    std::function<void(std::uint32_t address, std::uint32_t low, std::uint32_t high, std::int64_t offset)>
        on_show_memory;

private:
    void notify();

    std::string panel_ = "Ready";
    std::map<ConfigField, std::string> lines_;
    std::array<std::string, 6> comments_{};
    std::string secured_text_;
    CaptionColor secured_color_ = CaptionColor::normal;
    bool trim_visible_ = false;
    std::vector<std::string> source_;
};

} // namespace varnok::programmer
