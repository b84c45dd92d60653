#pragma once
// The grapher's data lines: every received character builds the current line, and each
// complete line that fits one of the five forms moves numbers into the scope ring and the
// bars. Plain state, no display: the windows read it through the accessors below.
//
// Line forms (positions count from 1 and include CR and LF):
//   1  W..Z..Y..X..        two hex digits each, scope channels 3, 2, 1, 0 (scale 256, ring 100)
//   2  A..B..C..D..        two hex digits each, bars PotBar, ZBar, YBar, XBar (scale 256)
//   3  hhhh,hhhh,hhhh,hhhh exactly 21 characters with its line end: scope and bars (65536, ring 400)
//   4  hhhh:hhhh:hhhh:hhhh as 3, scope only
//   5  hhhh=hhhh=hhhh=hhhh as 3, bars only
// The accelerometer build knows forms 1 and 3 only, and its form 1 drives the bars too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnok::grapher {

enum class GrapherVariant { zindel, tilmora };

// Scope channels and bars share one numbering: 0 X (XBar), 1 Y (YBar), 2 Z (ZBar), 3 W (PotBar).
inline constexpr int kChannels = 4;
inline constexpr std::size_t kLineBufferMax = 255;
// Twice the larger ring plus one: every sample is stored twice, N apart.
inline constexpr std::size_t kSampleSlots = 801;
inline constexpr std::uint32_t kSmallRing = 100;
inline constexpr std::uint32_t kLargeRing = 400;
inline constexpr double kByteScale = 256.0;
inline constexpr double kWordScale = 65536.0;

// Which form a line had; `none` for a line that fits no form (or whose fields are not hex).
enum class LineForm { none = 0, scope_bytes = 1, bar_bytes = 2, scope_and_bars = 3, scope_words = 4, bar_words = 5 };

class DataLineModel {
public:
    explicit DataLineModel(GrapherVariant variant = GrapherVariant::zindel);

    GrapherVariant variant() const { return variant_; }

    // One received character (the terminal's per-character event). Returns the form of the
    // line it completed; `none` when it completed none or was not a line feed.
    LineForm process_char(char c);
    // Parse one whole line (still holding its line end) and apply it.
    LineForm parse_data_line(std::string_view line);
    // Forget the partial line (the port was closed).
    void clear_line_buffer() { line_.clear(); }

    const std::string& line_buffer() const { return line_; }
    std::uint32_t char_count() const { return char_count_; }
    // The count as shown: it changes only when a line ends.
    std::uint32_t shown_char_count() const { return shown_count_; }
    std::uint32_t ring_size() const { return ring_size_; }
    std::uint32_t ring_position() const { return position_; }
    std::int32_t last_value(int channel) const { return last_[static_cast<std::size_t>(channel)]; }
    // The newest ring_size() samples of a channel, oldest first.
    std::span<const float> scope_window(int channel) const;
    double scope_maximum() const { return scope_max_; }

    std::int32_t bar_value(int bar) const { return bars_[static_cast<std::size_t>(bar)]; }
    double bar_maximum() const { return bar_max_; }

    // Counters that move whenever the scope, the bars or the shown count changed, so a view
    // redraws at its own frame rate instead of on every line.
    std::uint64_t scope_generation() const { return scope_generation_; }
    std::uint64_t bars_generation() const { return bars_generation_; }
    std::uint64_t lines_seen() const { return lines_seen_; }
    std::uint64_t lines_matched() const { return lines_matched_; }

private:
    struct Fields {
        std::array<std::int32_t, kChannels> values{};  // by channel
    };
    bool read_byte_fields(std::string_view line, Fields& out) const;
    bool read_word_fields(std::string_view line, char separator, Fields& out) const;
    void set_scope_scale(double maximum, std::uint32_t ring);
    void set_bar_scale(double maximum);
    void store_samples(const Fields& f, const std::array<int, kChannels>& order, bool also_bars);
    void set_bars(const Fields& f);

    GrapherVariant variant_;
    std::string line_;
    std::uint32_t char_count_ = 0;
    std::uint32_t shown_count_ = 0;
    std::uint32_t ring_size_ = kLargeRing;
    std::uint32_t position_ = 0;
    std::array<std::int32_t, kChannels> last_{};
    std::array<std::array<float, kSampleSlots>, kChannels> samples_{};
    double scope_max_ = kWordScale;
    std::array<std::int32_t, kChannels> bars_{};
    double bar_max_ = kWordScale;
    std::uint64_t scope_generation_ = 0;
    std::uint64_t bars_generation_ = 0;
    std::uint64_t lines_seen_ = 0;
    std::uint64_t lines_matched_ = 0;
};

}  // namespace varnok::grapher
