#pragma once
// The pick list: a list of texts supplied one by one by the caller, sized to the texts,
// chosen with the mouse, the arrow keys or by typing the first one or two letters. This is
// its logic; the window shows it and feeds it clicks and keys.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

inline constexpr std::uint8_t kPickChosen = 24;
inline constexpr std::uint8_t kPickCancelled = 99;

// Text of a position from 1. Called again to ask whether a position may be chosen: the
// callback clears `available` to refuse it.
using PickItemText = std::function<void(std::uint16_t position, std::string& text, bool& available)>;

struct PickListMetrics {
    std::function<int(std::string_view)> text_width = [](std::string_view t) {
        return static_cast<int>(t.size()) * 7;
    };
    int row_height = 13;
    int screen_width = 1024;
};

class PickList {
public:
    // show_pick_list's steps up to the modal display: texts, size and preselection.
    PickList(PickItemText callback, int item_count, std::string caption, std::uint16_t selected_position,
             PickListMetrics metrics = {});

    const std::string& caption() const { return caption_; }
    const std::vector<std::string>& items() const { return items_; }
    int window_width() const { return window_width_; }
    int window_height() const { return window_height_; }
    std::optional<int> selected_row() const { return selected_row_; }
    void select_row(int row);

    // The label above the list: two blanks, "S_" after one letter, "ST" after two.
    const std::string& hot_key_text() const { return hot_key_; }
    void type_char(char c);

    bool row_available(int row) const;
    // OK or double-click: closes (true) only on an available selected row.
    bool accept();
    void cancel();

    // After the window closed: 24 chosen / 99 not; the chosen position (unchanged on cancel).
    std::uint8_t pick_result() const { return result_; }
    std::uint16_t selected_position() const { return position_; }

private:
    PickItemText callback_;
    std::string caption_;
    std::vector<std::string> items_;
    int window_width_ = 0;
    int window_height_ = 0;
    std::optional<int> selected_row_;
    std::string hot_key_ = "  ";
    char first_letter_ = ' ';
    std::uint8_t result_ = kPickCancelled;
    std::uint16_t position_;
};

} // namespace varnok
