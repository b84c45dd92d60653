/*
 * Holds one register record with a selected bit field, renders it as rows and texts, and edits its
 * value. Edits stay in the record; RegisterBlockCommand::run writes them to the target after
 * run_window returns and the user agrees. run drives the whole path: choose a file, choose a
 * register, load the record, show the window, offer the write-back, clear the model. pick_fields
 * shares the first steps but returns field numbers without using the model. Field numbers count
 * from 1 here, while the cpu helpers and the fields vector count from 0.
 */
#include "windows/register_window_model.h"

#include <algorithm>
#include <cstdio>

#include "base/kstring.h"

namespace varnok::ui {

const std::vector<std::string>& register_window_help_texts() {
    static const std::vector<std::string> texts = {
        "Key: Up/Down = Select which Bit Field",
        "Key: Left/Right = Change Current Bit Field Value",
        "Mouse: Left Button = Select which Bit Field",
        "Mouse: Right Button = Show all settings for bit field",
        "Key: Space bar = Show all settings for bit field",
        "Mouse: Double Click = Change current bit field value",
    };
    return texts;
}

std::uint32_t MemoryRegisterAccess::read_register(std::uint32_t address, int bytes) {
    if (bytes == 1) return memory_.read_memory_byte(address) & 0xFF;
    if (bytes == 2) return memory_.read_memory_word(address);
    return memory_.read_memory_long(address);
}

void MemoryRegisterAccess::write_register(const RegisterRecord& record) {
    switch (record.type) {
    case 'B': memory_.write_memory_byte(record.address, static_cast<std::uint8_t>(record.value)); break;
    case 'W': memory_.write_memory_word(record.address, static_cast<std::uint16_t>(record.value)); break;
    case 'L': memory_.write_memory_long(record.address, record.value); break;
    default: break;  // X registers are shown only
    }
}

// The value is read into the local record before the move, so record_ is replaced only by a
// complete one. The selection goes back to field 1.
void RegisterWindowModel::load(RegisterRecord record) {
    cpu::read_register_value(record, access_);
    record_ = std::move(record);
    current_ = 1;
}

// Builds one tab-separated row of bit range, name, value and description. No record, or a number
// outside 1 to field_count(), gives an empty string. A field over bits 7 to 4 starts with "07-04",
// a single bit 3 with "03".
std::string RegisterWindowModel::row(int field) const {
    if (!record_ || field < 1 || field > field_count()) return {};
    const auto& f = record_->fields[static_cast<std::size_t>(field - 1)];
    char bits[8];
    if (f.low != f.high) std::snprintf(bits, sizeof bits, "%02d-%02d", f.high, f.low);
    else std::snprintf(bits, sizeof bits, "%02d", f.high);
    // The size test comes first because substr throws when its start lies past the end of the
    // line.
    const std::string name = f.line.size() > 4 ? trim_blanks(f.line.substr(4, 31)) : std::string();
    return std::string(bits) + "\t" + name + "\t" + cpu::register_field_text(*record_, field - 1) + "\t" +
           cpu::register_field_description(*record_, field - 1);
}

std::vector<std::string> RegisterWindowModel::rows() const {
    std::vector<std::string> out;
    for (int i = 1; i <= field_count(); ++i) out.push_back(row(i));
    return out;
}

std::string RegisterWindowModel::value_text() const {
    return record_ ? cpu::register_value_text(*record_) : std::string();
}
std::string RegisterWindowModel::access_text() const {
    return record_ ? cpu::register_access_text(*record_, current_ - 1) : std::string();
}
std::string RegisterWindowModel::description() const {
    return record_ ? cpu::register_field_description(*record_, current_ - 1) : std::string();
}
char RegisterWindowModel::current_access() const {
    if (!record_ || current_ < 1 || current_ > field_count()) return ' ';
    return record_->fields[static_cast<std::size_t>(current_ - 1)].access;
}

// Takes a 0-based list row; one out of range leaves the selection as it was.
void RegisterWindowModel::select_row(int row) {
    if (row >= 0 && row < field_count()) current_ = row + 1;
}

bool RegisterWindowModel::editable() const { return record_ && current_access() != 'R'; }

// Dereferences record_ unchecked; step, digit and choose_value call it only after editable() has
// found a record.
void RegisterWindowModel::set_field(std::uint32_t value) {
    record_->value = cpu::with_field_value(*record_, current_ - 1, value);
}

// Moves the field by one and wraps at its width; only the sign of delta counts, and 0 goes up. A
// 3-bit field has range 8: 0 stepped down gives (0 + 8 - 1) % 8 = 7, and 7 stepped up gives 8 % 8
// = 0. The sums use 64 bits because a 32-bit field has a range of 2^32.
void RegisterWindowModel::step(int delta) {
    if (!editable()) return;
    const auto& f = record_->fields[static_cast<std::size_t>(current_ - 1)];
    const std::uint64_t range = std::uint64_t{1} << f.width();
    const std::uint64_t v = cpu::register_field_value(*record_, current_ - 1);
    const std::uint64_t moved = delta < 0 ? v + range - 1 : v + 1;
    set_field(static_cast<std::uint32_t>(moved % range));
}

// Shifts a digit in from the right as hex: 0x1 followed by 2 becomes 0x12. The cast to 32 bits
// drops what overflows, so 0x12345678 followed by 9 is passed on as 0x23456789.
void RegisterWindowModel::digit(int d) {
    if (!editable() || d < 0 || d > 9) return;
    const std::uint64_t v = cpu::register_field_value(*record_, current_ - 1);
    set_field(static_cast<std::uint32_t>(v * 16 + static_cast<std::uint64_t>(d)));
}

// Each value line gets an entry, even one that yields no value, so an entry's index is also the
// line index that choose_value expects.
RegisterWindowModel::ValueChoices RegisterWindowModel::value_choices() const {
    ValueChoices c;
    if (!record_ || current_ < 1 || current_ > field_count()) return c;
    const auto& f = record_->fields[static_cast<std::size_t>(current_ - 1)];
    c.caption = " " + f.short_name + " ";
    const std::uint32_t now = cpu::register_field_value(*record_, current_ - 1);
    for (std::size_t i = 0; i < f.values.size(); ++i) {
        c.entries.push_back(trim_blanks(cpu::register_value_line_text(*record_, current_ - 1, i)) + "  " +
                            cpu::register_value_line_meaning(*record_, current_ - 1, i));
        const auto v = cpu::register_value_line_value(*record_, current_ - 1, i);
        if (v && *v == now && !c.preselected) c.preselected = i;
    }
    return c;
}

void RegisterWindowModel::choose_value(std::size_t entry) {
    if (!editable() || !cpu::value_line_selectable(*record_, current_ - 1, entry)) return;
    if (const auto v = cpu::register_value_line_value(*record_, current_ - 1, entry)) set_field(*v);
}

// With request.preferred set, one register is handled and run returns, with 136 if the register
// list is cancelled. Without it, closing the window leads back to the register list, and
// cancelling that list leads back to the file list.
int RegisterBlockCommand::run(const RegisterBlockRequest& request) {
    if (active_) {
        ui_.raise_window();
        return 0;
    }
    active_ = true;
    // The destructor resets the flag and the model on each way out, exceptions included. It is
    // declared after the early return, so a second call that just raises the window does not clear
    // the running one.
    struct Inactive {
        bool& flag;
        RegisterWindowModel& model;
        ~Inactive() {
            flag = false;
            model.clear();
        }
    } inactive{active_, model_};
    for (;;) {
        model_.clear();
        const cpu::RegisterFileChoice choice = cpu::choose_register_file(
            request.folders, request.preferred, [this](const auto& entries) { return ui_.pick_file(entries); },
            request.accept);
        if (!choice.file) {
            if (!choice.message.empty()) ui_.error_box(choice.message);
            return choice.status;
        }
        const std::vector<std::string> registers = cpu::read_register_list(*choice.file, request.address_digits);
        if (registers.empty()) {
            // A file that names no register (damaged or not a register block at all).
            ui_.error_box("No registers found in register file " + choice.file->path.filename().string() + ".");
            return 99;
        }
        for (;;) {
            const auto pick = ui_.pick_register(" " + choice.file->title + " ", registers);
            if (!pick) {
                if (!request.preferred.empty()) return 136;
                break;  // back to the file list
            }
            auto record = cpu::read_register_block(*choice.file, *pick, request.mask, request.offset);
            if (!record) return 99;
            model_.load(std::move(*record));
            ui_.run_window(model_);
            // The user is asked only about a changed record that can be written, since
            // write_register ignores type X.
            if (model_.modified() && model_.record().type != 'X' && ui_.ask_write_back())
                access_.write_register(model_.record());
            model_.clear();
            if (!request.preferred.empty()) return 0;
        }
    }
}

// Returns nullopt when a choice is cancelled or nothing can be read. Picking a single field that
// the loop skips gives a result with a record but no field numbers.
std::optional<RegisterBlockCommand::FieldPick> RegisterBlockCommand::pick_fields(const RegisterBlockRequest& request) {
    const cpu::RegisterFileChoice choice = cpu::choose_register_file(
        request.folders, request.preferred, [this](const auto& entries) { return ui_.pick_file(entries); },
        request.accept);
    if (!choice.file) {
        if (!choice.message.empty()) ui_.error_box(choice.message);
        return std::nullopt;
    }
    const std::vector<std::string> registers = cpu::read_register_list(*choice.file, request.address_digits);
    if (registers.empty()) {
        ui_.error_box("No registers found in register file " + choice.file->path.filename().string() + ".");
        return std::nullopt;
    }
    const auto pick = ui_.pick_register(" " + choice.file->title + " ", registers);
    if (!pick) return std::nullopt;
    auto record = cpu::read_register_block(*choice.file, *pick, request.mask, request.offset);
    if (!record) return std::nullopt;
    std::vector<std::string> entries;
    for (const auto& f : record->fields) entries.push_back("Add '" + f.short_name + "'");
    entries.emplace_back("Add ALL Fields.");
    const auto field = ui_.pick_register(" " + record->short_name + " ", entries);
    if (!field) return std::nullopt;
    FieldPick result;
    result.record = std::make_shared<RegisterRecord>(std::move(*record));
    const int count = static_cast<int>(result.record->fields.size());
    for (int i = 0; i < count; ++i) {
        // The last entry stands for all fields. With 3 fields the entries are 0 to 3: picking 3
        // keeps every i, picking 1 keeps only i = 1, which is stored as field number 2.
        if (*field != entries.size() - 1 && static_cast<int>(*field) != i) continue;
        const auto& f = result.record->fields[static_cast<std::size_t>(i)];
        if (f.access == 'W' || upper_case(f.line).find("NOT IMPLEMENTED") != std::string::npos) continue;
        result.fields.push_back(i + 1);
    }
    return result;
}

}  // namespace varnok::ui
