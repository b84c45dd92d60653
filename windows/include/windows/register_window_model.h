#pragma once
// The register window (TRegisterWindow) as a model, and the R command's flow around it: pick a
// register-block file and a register, show the value and one row per bit field, edit fields
// with keys or the mouse, and on leaving ask whether a changed value goes back to the target.
// The model is event driven; the view owns the modal loop. Registers are read and written
// through the family's memory access, so the ColdFire debuggers use the same window.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu/common/register_block.h"
#include "session/target_commands/target_session.h"

namespace varnok::ui {

using cpu::RegisterRecord;

inline constexpr std::string_view kRegisterWindowCaption = "Register Window";
inline constexpr std::string_view kRegisterListHeader = "Bits\tDescription\tCurrent Value";
inline constexpr std::string_view kWriteBackCaption = "Value Modified!";
inline constexpr std::string_view kWriteBackQuestion =
    "The specified register value has been modified. Write register with new value?";
// The help panel's texts, in order.
const std::vector<std::string>& register_window_help_texts();

// Registers read and written through target memory (bytes, big-endian words and longs).
class MemoryRegisterAccess final : public cpu::RegisterAccess {
public:
    explicit MemoryRegisterAccess(TargetMemoryAccess& memory) : memory_(memory) {}
    std::uint32_t read_register(std::uint32_t address, int bytes) override;
    // By the register's type: B a byte, W a word, L a long; X is never written.
    void write_register(const RegisterRecord& record);

private:
    TargetMemoryAccess& memory_;
};

class RegisterWindowModel {
public:
    explicit RegisterWindowModel(cpu::RegisterAccess& access) : access_(access) {}

    // A register picked: its value read, field 1 current.
    void load(RegisterRecord record);
    void clear() { record_.reset(); }
    bool loaded() const { return record_.has_value(); }
    const RegisterRecord& record() const { return *record_; }

    // Row text of each field: bits, tab, name, tab, value, tab, meaning.
    std::vector<std::string> rows() const;
    std::string row(int field) const;  // field 1-based
    int current_field() const { return current_; }
    int field_count() const { return record_ ? static_cast<int>(record_->fields.size()) : 0; }
    std::string value_text() const;
    std::string access_text() const;
    std::string description() const;
    char current_access() const;

    // Up/Down, key release and the left button select a row (0-based).
    void select_row(int row);
    // Left (-1) / Right (+1) and double-click (+1): the field value steps, wrapping.
    void step(int delta);
    // A digit key shifts into the field value, cut to the field's width.
    void digit(int d);
    // Space bar and right button: the value list of the current field.
    struct ValueChoices {
        std::string caption;
        std::vector<std::string> entries;
        std::optional<std::size_t> preselected;
    };
    ValueChoices value_choices() const;
    void choose_value(std::size_t entry);

    // Whether leaving asks to write back (the value differs from the one read).
    bool modified() const { return record_ && record_->value != record_->value_read; }

private:
    bool editable() const;
    void set_field(std::uint32_t value);

    cpu::RegisterAccess& access_;
    std::optional<RegisterRecord> record_;
    int current_ = 1;
};

// What the R command's flow asks of the screen; tests script it.
class RegisterWindowUi {
public:
    virtual ~RegisterWindowUi() = default;
    virtual cpu::PickAnswer pick_file(const std::vector<cpu::RegisterFileEntry>& entries) = 0;
    virtual std::optional<std::size_t> pick_register(const std::string& caption,
                                                     const std::vector<std::string>& rows) = 0;
    // Shows the window until Escape or close; the model takes the events.
    virtual void run_window(RegisterWindowModel& model) = 0;
    // "Value Modified!" with "&Yes" and "&No": true for Yes.
    virtual bool ask_write_back() = 0;
    virtual void error_box(const std::string& text) = 0;
    // Brings an already open window to the front (a second R while one runs).
    virtual void raise_window() {}
};

struct RegisterBlockRequest {
    std::vector<std::filesystem::path> folders;  // where "*.reg" files are looked for
    cpu::RegisterFileFilter accept;              // which of them are offered (none: all)
    std::string preferred;                       // a file name: pick that file and one register
    std::uint32_t mask = 0xFFFFFFFF;
    std::uint32_t offset = 0;
    int address_digits = 4;
};

class RegisterBlockCommand {
public:
    RegisterBlockCommand(TargetMemoryAccess& memory, RegisterWindowUi& ui) : access_(memory), model_(access_), ui_(ui) {}

    // register_block_command: the status of the pick (0 after a register was shown, 2 no
    // file, 98/99 the pick ended, 136 cancelled with a preferred name).
    int run(const RegisterBlockRequest& request);
    // register_display_command (the variables window's "Add Register"): a register and one
    // field or all of them; the fields to watch (write-only and unimplemented ones left out)
    // over a record of their own, nothing when cancelled.
    struct FieldPick {
        std::shared_ptr<RegisterRecord> record;
        std::vector<int> fields;  // 1-based
    };
    std::optional<FieldPick> pick_fields(const RegisterBlockRequest& request);
    bool active() const { return active_; }
    RegisterWindowModel& model() { return model_; }

private:
    MemoryRegisterAccess access_;
    RegisterWindowModel model_;
    RegisterWindowUi& ui_;
    bool active_ = false;
};

}  // namespace varnok::ui
