#pragma once
// The programmers' modify-memory dialog without a toolkit, over the shared memory window: the
// window's range is the module's object addresses, each cell read at its address less the read
// offset (after SM) and "UU" outside the module. The dialog changes one byte or word at a
// time, reading straight from the target while open.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "shell/memory_window_model.h"

namespace varnok::programmer {

// The memory window is the one every program shares; its reads are the chip's bytes.
using MemoryWindowModel = varnok::ui::MemoryWindowModel;
using WindowMemory = varnok::ui::WindowMemory;

class ModifyMemoryModel {
public:
    enum class Size : std::uint8_t { byte = 1, word = 2 };
    enum class Apply : std::uint8_t { written, refused, close };

    ModifyMemoryModel(MemoryWindowModel& window, SessionState& state) : window_(window), state_(state) {}

    // FormShow: the read cache is off while the dialog is open (every value is read from
    // the target); FormHide puts it back.
    void show(std::uint32_t address);
    void hide();

    std::uint32_t address() const { return address_; }
    std::string address_text() const;
    Size size() const { return size_; }
    void set_size(Size size);
    // The present value ("XX", "UU" or the digits) and whether the new value may be typed.
    const std::string& present() const { return present_; }
    bool editable() const { return editable_; }
    std::size_t value_length() const { return size_ == Size::byte ? 2 : 4; }
    char last_action() const { return last_action_; }

    // The new value typed: "." closes the dialog; a value that parses and fits is written
    // at the address the cell shows (dialog address less the window's read offset) and the
    // rows showing it are redrawn; anything else is refused ("UNKNOWN INPUT").
    Apply apply(std::string_view text);
    // "=", "<<" and ">>": write, then move one step (not past the range; at its ends the
    // button acts as "=").
    Apply equals(std::string_view text);
    Apply back(std::string_view text);
    Apply forward(std::string_view text);
    // An address typed in the address field: taken when it lies in the range, else the old
    // one stays.
    void address_typed(std::string_view text);

    // Redraw the rows that show an address (memory_windows_refresh_address).
    std::function<void(std::uint32_t)> refresh_address;

private:
    void show_value();
    std::uint32_t step() const { return static_cast<std::uint32_t>(size_); }

    MemoryWindowModel& window_;
    SessionState& state_;
    std::uint32_t address_ = 0;
    std::uint32_t last_written_ = 0;
    Size size_ = Size::byte;
    std::string present_ = "XX";
    bool editable_ = true;
    char last_action_ = ' ';
    bool saved_cache_ = false;
    bool shown_ = false;
};

} // namespace varnok::programmer
