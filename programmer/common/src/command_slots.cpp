/*
 * Keeps a table of numbered command slots, each with an active flag, a listed flag, a key and a
 * label, and turns the listed ones into the rows of a pick list. The constructor works out the
 * defaults from kSlots and the options, and restore_defaults copies them into the working state
 * that the setters then change. build_command_pick_list takes a snapshot, so the row lookups
 * answer from the last build and a later set_active or set_listed shows only after another one.
 */
#include "programmer/common/command_slots.h"

#include "platform/text.h"

namespace varnok::programmer {

namespace {

// A null label marks a slot whose text is made in code or left blank, so such slots must be
// branched off before label is read.
struct SlotDefault {
    const char* label;  // 23 characters; CM's is built from the stem
    bool active;
    bool listed;
};

// Slots 1 to 35 as a program starts. Slots 19 to 24 take the algorithm's functions, 33 to
// 35 are empty.
constexpr SlotDefault kSlots[kSlotCount] = {
    {"BM Blank check module  ", false, true},  {"BR Blank check range   ", false, true},
    {"EB Erase byte range    ", false, true},  {"EW Erase word range    ", false, true},
    {"EM Erase module        ", false, true},  {"PB Program bytes       ", false, true},
    {"PW Program words       ", false, true},  {"PM Program module      ", false, true},
    {nullptr, true, true},                     {"VM Verify module       ", false, true},
    {"VR Verify range        ", false, true},  {"UM Upload module       ", false, true},
    {"UR Upload range        ", false, true},  {"SS Specify Object File ", true, true},
    {"SM Show module         ", false, true},  {"HE Help                ", true, true},
    {"QU Quit                ", true, true},   {"RE Reset chip          ", true, true},
    {nullptr, false, false},                   {nullptr, false, false},
    {nullptr, false, false},                   {nullptr, false, false},
    {nullptr, false, false},                   {nullptr, false, false},
    {"DE Delay N Msecs       ", true, false},  {"VC Verify CRC Checksum ", false, false},
    {"PT Program Trim Value  ", false, false}, {"SA Show Algorithm Src  ", false, true},
    {"CS Choose Serial File  ", false, true},  {"PS Program Serial Num. ", false, true},
    {"GO Start Code Running  ", true, false},  {"PR Program Module Range", false, true},
    {nullptr, false, false},                   {nullptr, false, false},
    {nullptr, false, false},
};

} // namespace

CommandSlots::CommandSlots(std::string stem, CommandSlotsOptions options)
    : stem_(std::move(stem)), options_(options) {
    for (int n = 1; n <= kSlotCount; ++n) {
        const auto i = index(n);
        default_active_[i] = kSlots[i].active;
        default_listed_[i] = kSlots[i].listed;
        // The order of these tests keeps null labels away from the last branch, where building a
        // std::string from null would be undefined. There the key is the first two characters, so
        // "BM Blank check module  " gives "BM".
        if (n >= command::first_user && n <= command::last_user) default_key_[i] = "uc";
        else if (n > command::PR || (n == command::PR && !options_.program_range)) default_key_[i] = "!}";
        else if (n == command::CM) default_key_[i] = "CM";
        else default_key_[i] = std::string(kSlots[i].label, 2);
    }
    if (!options_.program_range) default_active_[index(command::PR)] = default_listed_[index(command::PR)] = false;
    default_active_[index(command::GO)] = options_.go_active;
    // Has to come last, because it copies the finished default arrays into the working ones.
    restore_defaults();
}

std::string CommandSlots::fixed_label(int n) const {
    const std::size_t width = options_.label_width;
    // The fixed part is 18 characters, so at width 22 a stem of three characters just fits with
    // its P; a longer stem loses its end.
    if (n == command::CM) return text::pad_right("CM Choose module ." + stem_ + "P", width).substr(0, width);
    if (n >= command::first_user && n <= command::last_user) {
        const std::string& label = user_labels_[static_cast<std::size_t>(n - command::first_user)];
        return text::pad_right(label.substr(0, 22), width);
    }
    if (n < 1 || n > command::PR || (n == command::PR && !options_.program_range)) return std::string(width, ' ');
    return std::string(kSlots[index(n)].label).substr(0, width);
}

// Besides returning text this reports the slot's state to the hooks, so building the pick list
// also refreshes the controls of the listed slots. Both endings are 11 characters long, which
// keeps the rows equally wide.
std::string CommandSlots::command_label(int n) {
    const bool on = active(n);
    if (on_control_enabled) on_control_enabled(n, on);
    if (n == command::PT && on_trim_item_visible) on_trim_item_visible(listed(n));
    return fixed_label(n) + (on ? std::string(11, ' ') : std::string(" NOT ACTIVE"));
}

void CommandSlots::set_active(int n, bool on) {
    if (valid(n)) active_[index(n)] = on;
}

void CommandSlots::set_listed(int n, bool on) {
    if (valid(n)) listed_[index(n)] = on;
}

// Sets only the key and the label; the active and listed flags stay as they were and need their
// own calls.
void CommandSlots::set_user_function(int n, std::string key, std::string label) {
    if (n < command::first_user || n > command::last_user) return;
    key_[index(n)] = std::move(key);
    user_labels_[static_cast<std::size_t>(n - command::first_user)] = std::move(label);
}

// Changes the default as well as the current flag, so the choice survives restore_defaults.
void CommandSlots::set_default_listed(int n, bool on) {
    if (!valid(n)) return;
    default_listed_[index(n)] = on;
    listed_[index(n)] = on;
}

// Also drops the labels given by set_user_function and puts those slots' keys back to "uc".
void CommandSlots::restore_defaults() {
    active_ = default_active_;
    listed_ = default_listed_;
    key_ = default_key_;
    user_labels_ = {};
}

void CommandSlots::restore_default_active() { active_ = default_active_; }

// The match is exact, and the lowest slot wins when several share a key, as user slots do while
// they still hold "uc". Inactive slots are found too.
std::optional<int> CommandSlots::command_for_key(std::string_view key) const {
    for (int n = 1; n <= kSlotCount; ++n)
        if (key_[index(n)] == key) return n;
    return std::nullopt;
}

void CommandSlots::build_command_pick_list() {
    rows_.clear();
    for (int n = 1; n <= kSlotCount; ++n)
        if (listed(n)) rows_.push_back({command_label(n), active(n), n});
    if (on_pick_list_changed) on_pick_list_changed();
}

// Rows count from 1. A command without a row gives 1, even when the list is empty.
int CommandSlots::pick_list_row_of_command(int n) const {
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].command == n) return static_cast<int>(r) + 1;
    return 1;
}

std::string CommandSlots::pick_list_item_text(int row, bool& is_active) const {
    if (row < 1 || static_cast<std::size_t>(row) > rows_.size()) {
        is_active = false;
        return std::string(22, ' ');
    }
    const PickListRow& r = rows_[static_cast<std::size_t>(row) - 1];
    is_active = r.active;
    return r.label;
}

} // namespace varnok::programmer
