#include "platform/text.h"
#include "grapher/data_lines.h"

#include "base/kstring.h"

namespace varnok::grapher {

namespace {

constexpr std::size_t kTrimAbove = 200;  // a longer partial line loses its front
constexpr std::size_t kTrimDrop = 49;    // ... keeping its characters 50 to 249
constexpr std::size_t kTrimKeep = 200;
constexpr std::size_t kWordLineLength = 21;

using text::is_hex_digit;

// A field at 0-based `start` of `length` characters, read as "$" + the characters. A field
// that runs past the line or holds anything but hex digits makes the line unusable: drawing
// a made-up value would show the user a sample the board never sent.
bool hex_field(std::string_view line, std::size_t start, std::size_t length, std::int32_t& value) {
    if (start + length > line.size()) return false;
    const std::string_view field = line.substr(start, length);
    for (char c : field)
        if (!is_hex_digit(c)) return false;
    return text_to_integer("$" + std::string(field), value);
}

bool at(std::string_view line, std::size_t position, char c) { return position <= line.size() && line[position - 1] == c; }

// Fields in the order they are stored: the last field first (W, Z, Y, X in the byte forms;
// fourth, third, second, first in the word forms), as channels.
constexpr std::array<int, kChannels> kStoreOrder = {3, 2, 1, 0};

}  // namespace

DataLineModel::DataLineModel(GrapherVariant variant) : variant_(variant) {}

LineForm DataLineModel::process_char(char c) {
    ++char_count_;
    if (line_.size() < kLineBufferMax) line_.push_back(c);
    if (line_.size() > kTrimAbove) line_ = line_.substr(kTrimDrop, kTrimKeep);
    if (c != '\n') return LineForm::none;
    const LineForm form = parse_data_line(line_);
    line_.clear();
    return form;
}

std::span<const float> DataLineModel::scope_window(int channel) const {
    const auto& a = samples_[static_cast<std::size_t>(channel)];
    return std::span<const float>(a).subspan(position_, ring_size_);
}

bool DataLineModel::read_byte_fields(std::string_view line, Fields& out) const {
    // Fields of the letters at positions 1, 4, 7 and 10, stored to channels 3, 2, 1, 0.
    for (int k = 0; k < kChannels; ++k)
        if (!hex_field(line, static_cast<std::size_t>(1 + 3 * k), 2, out.values[static_cast<std::size_t>(kStoreOrder[static_cast<std::size_t>(k)])]))
            return false;
    return true;
}

bool DataLineModel::read_word_fields(std::string_view line, char separator, Fields& out) const {
    if (line.size() != kWordLineLength || !at(line, 5, separator) || !at(line, 10, separator) || !at(line, 15, separator))
        return false;
    for (int k = 0; k < kChannels; ++k)
        if (!hex_field(line, static_cast<std::size_t>(5 * k), 4, out.values[static_cast<std::size_t>(k)])) return false;
    return true;
}

void DataLineModel::set_scope_scale(double maximum, std::uint32_t ring) {
    if (scope_max_ == maximum) return;
    scope_max_ = maximum;
    ring_size_ = ring;
    ++scope_generation_;
}

void DataLineModel::set_bar_scale(double maximum) {
    if (bar_max_ == maximum) return;
    bar_max_ = maximum;
    ++bars_generation_;
}

void DataLineModel::store_samples(const Fields& f, const std::array<int, kChannels>& order, bool also_bars) {
    const std::size_t p = position_, n = ring_size_;
    for (int c = 0; c < kChannels; ++c) {
        auto& a = samples_[static_cast<std::size_t>(c)];
        a[p] = a[p + n] = static_cast<float>(last_[static_cast<std::size_t>(c)]);
    }
    for (int c : order) {
        const std::int32_t v = f.values[static_cast<std::size_t>(c)];
        if (also_bars) bars_[static_cast<std::size_t>(c)] = v;
        auto& a = samples_[static_cast<std::size_t>(c)];
        a[p] = a[p + n] = static_cast<float>(v);
        last_[static_cast<std::size_t>(c)] = v;
    }
    position_ = (position_ + 1) % ring_size_;
    ++scope_generation_;
    if (also_bars) ++bars_generation_;
}

void DataLineModel::set_bars(const Fields& f) {
    bars_ = f.values;
    ++bars_generation_;
}

LineForm DataLineModel::parse_data_line(std::string_view line) {
    ++lines_seen_;
    shown_count_ = char_count_;
    const bool tilmora = variant_ == GrapherVariant::tilmora;
    Fields f;
    LineForm form = LineForm::none;
    if (at(line, 1, 'W') && at(line, 4, 'Z') && at(line, 7, 'Y') && at(line, 10, 'X')) {
        if (read_byte_fields(line, f)) {
            if (scope_max_ != kByteScale && tilmora) set_bar_scale(kByteScale);
            set_scope_scale(kByteScale, kSmallRing);
            store_samples(f, kStoreOrder, tilmora);
            form = LineForm::scope_bytes;
        }
    } else if (!tilmora && at(line, 1, 'A') && at(line, 4, 'B') && at(line, 7, 'C') && at(line, 10, 'D')) {
        // The letters name the bars from the right: A is PotBar (channel 3), D is XBar (0).
        if (read_byte_fields(line, f)) {
            set_bar_scale(kByteScale);
            set_bars(f);
            form = LineForm::bar_bytes;
        }
    } else if (read_word_fields(line, ',', f)) {
        set_scope_scale(kWordScale, kLargeRing);
        // The bars are rescaled on their own: after byte-form bar lines the scope may already
        // stand at 65536 while the bars still stand at 256, and every bar would show full.
        set_bar_scale(kWordScale);
        store_samples(f, kStoreOrder, true);
        form = LineForm::scope_and_bars;
    } else if (!tilmora && read_word_fields(line, ':', f)) {
        set_scope_scale(kWordScale, kLargeRing);
        store_samples(f, kStoreOrder, false);
        form = LineForm::scope_words;
    } else if (!tilmora && read_word_fields(line, '=', f)) {
        set_bar_scale(kWordScale);
        set_bars(f);
        form = LineForm::bar_words;
    }
    if (form != LineForm::none) ++lines_matched_;
    return form;
}

}  // namespace varnok::grapher
