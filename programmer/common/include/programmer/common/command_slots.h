#pragma once
// The programmers' two-letter commands: their numbers, fixed labels and the 35 command
// slots that say which commands are active and which are offered in the pick list, with the
// pick-list rows built from them. The HCS08 and ColdFire programmers share this unit; only
// the algorithm-file extension stem ("S8" or "CF") differs.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::programmer {

// ProgrammingCommand numbers.
namespace command {
inline constexpr int BM = 1, BR = 2, EB = 3, EW = 4, EM = 5, PB = 6, PW = 7, PM = 8, CM = 9, VM = 10, VR = 11,
                     UM = 12, UR = 13, SS = 14, SM = 15, HE = 16, QU = 17, RE = 18, first_user = 19,
                     last_user = 24, DE = 25, VC = 26, PT = 27, SA = 28, CS = 29, PS = 30, GO = 31, PR = 32;
} // namespace command

inline constexpr int kSlotCount = 35;
inline constexpr int kUserFunctionCount = 6;

struct PickListRow {
    std::string label;  // command label and suffix (34 characters)
    bool active = false;
    int command = 0;
};

// What the builds' command tables differ in.
struct CommandSlotsOptions {
    // Labels are padded to this many characters (the ColdFire V2/V3/V4 build: 22).
    std::size_t label_width = 23;
    // Slot 32 carries PR (the ColdFire V2/V3/V4 build has no PR).
    bool program_range = true;
    // GO is active at start-up (it is never listed by default).
    bool go_active = true;

    static CommandSlotsOptions coldfire_v234() { return {22, false, false}; }
};

class CommandSlots {
public:
    // `stem` is the algorithm files' extension stem ("S8" for *.S8P).
    explicit CommandSlots(std::string stem = "S8", CommandSlotsOptions options = {});
    const CommandSlotsOptions& options() const { return options_; }

    const std::string& stem() const { return stem_; }
    // The label of command n, padded to the label width (blanks outside 1..32); for 19 to
    // 24 the algorithm's label.
    std::string fixed_label(int n) const;
    // The label and 11 blanks when slot n is active, else " NOT ACTIVE" (34 characters).
    // Tells the control observer the command's enabled state (and, for PT, whether the trim
    // menu item is visible).
    std::string command_label(int n);

    bool active(int n) const { return valid(n) && active_[index(n)]; }
    bool listed(int n) const { return valid(n) && listed_[index(n)]; }
    const std::string& key(int n) const { return key_[index(n)]; }
    void set_active(int n, bool on);
    void set_listed(int n, bool on);
    // Slots 19 to 24: the key and label of an algorithm-defined function.
    void set_user_function(int n, std::string key, std::string label);
    // ACTIVATECOMMAND=n on the command line: the default listed flag of slot n.
    void set_default_listed(int n, bool on);
    // Every slot back to its default flags and key.
    void restore_defaults();
    // Only the default active flags come back (GO).
    void restore_default_active();

    // The command whose slot key is `key` (upper-cased by the caller), slots 1..35 in order.
    std::optional<int> command_for_key(std::string_view key) const;

    // ---- pick list ----
    void build_command_pick_list();
    const std::vector<PickListRow>& rows() const { return rows_; }
    // The first row (from 1) of command n; 1 when no row holds it.
    int pick_list_row_of_command(int n) const;
    // The row's label and active flag; 22 blanks and inactive outside the rows.
    std::string pick_list_item_text(int row, bool& active) const;

    // The windows follow these: a command's enabled state, the trim item's visibility, and
    // the rebuilt pick list.
    std::function<void(int command, bool enabled)> on_control_enabled;
    std::function<void(bool visible)> on_trim_item_visible;
    std::function<void()> on_pick_list_changed;

private:
    static bool valid(int n) { return n >= 1 && n <= kSlotCount; }
    static std::size_t index(int n) { return static_cast<std::size_t>(n - 1); }

    std::string stem_;
    CommandSlotsOptions options_;
    std::array<bool, kSlotCount> active_{}, listed_{}, default_active_{}, default_listed_{};
    std::array<std::string, kSlotCount> key_, default_key_;
    std::array<std::string, kUserFunctionCount> user_labels_;
    std::vector<PickListRow> rows_;
};

} // namespace varnok::programmer
