#pragma once
// The modify-memory dialog (Tmmwin) as a model: one value at a time as a byte, a word or a
// long, read directly from the target (the read cache is off while the dialog is shown).
// Every change is echoed to the status window and the log as an interactive "MM" session and
// appended to a macro being recorded, so the recorded macro repeats the same changes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "windows/memory_window_target.h"

namespace varnok {
class CommandLoop;
}

namespace varnok::ui {

struct ModifyMemoryOptions {
    // ColdFire: word and long accesses are forced to even addresses, with a status line.
    bool align_word_access = false;
};

class ModifyMemoryModel {
public:
    ModifyMemoryModel(MemoryWindowTarget target, CommandLoop& loop, ModifyMemoryOptions options = {});

    // ---- caller contract: set the address, then show ----
    std::uint32_t address = 0;
    // Size in bytes: 1, 2 or 4 (the radio buttons).
    int size() const { return size_; }

    // FormShow: saves and disables the read cache, fills the edits.
    void show();
    // FormHide: the read cache as it was, and emptied.
    void hide();
    // FormClose: the closing echo (the value at the last address and ".").
    void close();

    // ---- what the dialog shows ----
    std::string address_text() const;
    const std::string& present_value() const { return present_; }
    // The new-value edit: its text (the present value until typed over) and its limits.
    std::string new_value;
    int max_length() const { return 2 * size_; }
    bool new_value_read_only() const { return present_.find("UU") != std::string::npos; }

    // ---- the controls ----
    // Byte, Word or Long chosen (only while shown).
    void set_size(int bytes);
    // The address edit was left with `text`: a hex address inside the range moves there;
    // anything else resets the edit.
    void address_edited(std::string_view text);
    // ">>", "<<", "=" and OK. Each writes the new value (when it was edited) and echoes it.
    void step_forward();
    void step_back();
    void stay();
    // OK: true when the dialog closes (it always does; "." closes without writing).
    bool ok();
    // Whether the last write attempt wrote (or found the value unchanged) and what error.
    bool write_value();

    // After a write: the memory windows redraw the rows of these addresses, the variables
    // and code windows refresh (the program connects them).
    std::function<void(std::uint32_t first, std::uint32_t last)> after_write;
    // Status lines the dialog writes (ColdFire alignment); default: the status window.
    bool cancelled() const { return cancelled_; }

private:
    std::string read_value(std::uint32_t at, int bytes);
    void show_present_value();
    void echo_line(std::uint32_t at, int bytes, std::string_view text);
    std::uint32_t aligned(std::uint32_t a) const;
    void navigate(int direction);

    MemoryWindowTarget target_;
    CommandLoop& loop_;
    ModifyMemoryOptions options_;
    int digits_;
    int size_ = 1;
    bool shown_ = false;
    bool cancelled_ = false;
    bool saved_cache_ = false;
    std::uint32_t previous_address_ = 0;
    int previous_size_ = 1;
    char navigation_ = ' ';
    std::string present_;
};

}  // namespace varnok::ui
