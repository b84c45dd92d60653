/*
 * Keeps the breakpoints, the counters and one stop patch, and swaps their stop opcodes in and out
 * of target memory. In hardware mode the first hardware_count() breakpoints go to the debug module
 * and the later ones are patched into memory, so an entry's position decides its kind. Each patch
 * keeps the original opcode in `saved` and is flagged `inserted` while memory may hold the stop
 * opcode; removal works from that flag. When a restore fails, restore_all moves what is left to a
 * pending list, which retry_pending_restores works off later.
 */
#include "session/target_commands/breakpoint_tables.h"

#include <algorithm>
#include <utility>

#include "base/kstring.h"

namespace varnok {

// ---- lookups ----

namespace {

// The first entry that matches, its position from 1 kept in `found`.
template <class Entries, class Match>
bool find_entry(const Entries& entries, int& found, Match match) {
    // `found` changes only on a match; after a miss it still holds the position of an earlier
    // search, so callers must test the result before they use it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!match(entries[i])) continue;
        found = static_cast<int>(i) + 1;
        return true;
    }
    return false;
}

}  // namespace

bool BreakpointTables::find_breakpoint(std::uint32_t address) {
    return find_entry(breakpoints_, found_breakpoint_, [&](const BreakpointEntry& e) { return e.address == address; });
}

bool BreakpointTables::find_counter(std::uint32_t address) {
    return find_entry(counters_, found_counter_, [&](const CounterEntry& c) { return c.address == address; });
}

bool BreakpointTables::find_breakpoint_at_source(std::uint16_t line, std::int32_t file) {
    return find_entry(breakpoints_, found_breakpoint_,
                      [&](const BreakpointEntry& e) { return e.line_key == line && e.file_key == file; });
}

bool BreakpointTables::is_hardware_breakpoint(std::uint32_t address) {
    // The order of the tests matters: find_breakpoint sets found_breakpoint_, which the last test
    // reads. With two hardware breakpoints, positions 1 and 2 are hardware and position 3 is
    // software.
    return hardware_mode && find_breakpoint(address) && found_breakpoint_ <= hardware_count();
}

bool BreakpointTables::is_software_breakpoint(std::uint32_t address) {
    return find_breakpoint(address) && !(hardware_mode && found_breakpoint_ <= hardware_count());
}

// ---- editing ----

bool BreakpointTables::set_breakpoint(std::uint32_t address, std::uint32_t passes) {
    // The count is stored in 16 bits; a larger one would be cut short by the cast below, and
    // $10000 would become 0.
    if (passes < 1 || passes > 0xFFFF) {
        status_.write_status_line("Count value must be between 1 and $FFFF.");
        return false;
    }
    const int k = hardware_count();
    // The new entry goes to the end of the table, so it is a software breakpoint once the k
    // hardware positions are taken.
    const bool software_needed = !hardware_mode || static_cast<int>(breakpoints_.size()) >= k;
    int swap_with = 0;
    // A software breakpoint needs memory that takes a write. If the new address has none, a
    // hardware entry that lies in RAM can give up its position. With k = 2 and the table RAM $100,
    // ROM $F000, a new ROM $F100 finds position 1 and the table becomes $F100, $F000, $100.
    if (software_needed && !memory_.is_ram(address)) {
        if (hardware_mode) {
            const int n = std::min(k, static_cast<int>(breakpoints_.size()));
            for (int pos = 1; pos <= n; ++pos) {
                if (memory_.is_ram(breakpoints_[static_cast<std::size_t>(pos - 1)].address)) {
                    swap_with = pos;
                    break;
                }
            }
        }
        if (swap_with == 0) {
            status_.write_status_line("Could not write software breakpoint to memory.(Address=$" +
                                      long_to_hex(address) + ")");
            if (hardware_mode) {
                status_.write_status_line("Use NOBR to clear current hardware breakpoints:");
                list_breakpoints();
            }
            return false;
        }
    }
    if (breakpoints_.size() >= kMaxBreakpoints) {
        messages_.show_debugger_message(DebuggerMessage::too_many_breakpoints);
        list_breakpoints();
        return false;
    }
    BreakpointEntry e;
    e.address = address;
    e.remaining = e.initial = static_cast<std::uint16_t>(passes);
    // An address without a source line keeps the entry's default keys.
    if (auto key = info_->source_line(address)) {
        e.file_key = key->file;
        e.line_key = key->line;
    }
    breakpoints_.push_back(e);
    // The swap must follow the push, since it trades places with the new last entry. It comes
    // after every refusal, so a failed call leaves the table as it was.
    if (swap_with != 0) std::swap(breakpoints_[static_cast<std::size_t>(swap_with - 1)], breakpoints_.back());
    list_breakpoints();
    return true;
}

void BreakpointTables::remove_breakpoint(std::uint32_t address) {
    auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                           [&](const BreakpointEntry& e) { return e.address == address; });
    // Erasing moves later entries up one position, so in hardware mode the first software
    // breakpoint can become a hardware one. The list is shown even when nothing matched.
    if (it != breakpoints_.end()) breakpoints_.erase(it);
    list_breakpoints();
}

// Neither lists the table nor tells the debug information; the caller follows with
// list_breakpoints for that.
void BreakpointTables::clear_breakpoints() { breakpoints_.clear(); }

void BreakpointTables::erase_breakpoint_quietly(std::uint32_t address) {
    // An inserted entry stays, because its `saved` value is needed to put the original opcode
    // back.
    std::erase_if(breakpoints_, [&](const BreakpointEntry& e) { return e.address == address && !e.inserted; });
}

// Besides printing the table, three entries of 25 columns to a line, this hands the current marks
// to the debug information. An edit that skips it leaves those marks out of date.
void BreakpointTables::list_breakpoints() {
    int on_line = 0;
    for (const auto& e : breakpoints_) {
        const std::string text = trim_blanks(info_->address_label(e.address)) + " : " + word_to_hex(e.remaining);
        status_.write_status_text(pad_right(text, 25));
        if (++on_line == 3) {
            status_.end_status_text();
            on_line = 0;
        }
    }
    if (on_line != 0) status_.end_status_text();
    std::vector<BreakpointMark> marks;
    marks.reserve(breakpoints_.size());
    for (const auto& e : breakpoints_) marks.push_back({e.address, e.remaining});
    info_->breakpoints_changed(marks);
}

bool BreakpointTables::breakpoint_pass_done(std::uint32_t address) {
    // A stop at an address without an entry has no passes to wait for and counts as done. With a
    // count of 3, the first two calls return false, and the third returns true and sets the count
    // back to 3 for the next round.
    if (!find_breakpoint(address)) return true;
    BreakpointEntry& e = breakpoints_[static_cast<std::size_t>(found_breakpoint_ - 1)];
    if (e.remaining > 0) --e.remaining;
    if (e.remaining == 0) {
        e.remaining = e.initial;
        return true;
    }
    return false;
}

bool BreakpointTables::toggle_counter(std::uint32_t address) {
    if (find_breakpoint(address)) {
        messages_.show_debugger_message(DebuggerMessage::counter_at_breakpoint);
        return false;
    }
    const std::uint32_t a = masked(address);
    if (find_counter(a)) {
        remove_counter(found_counter_);
        return true;
    }
    if (counters_.size() >= kMaxCounters) {
        messages_.show_debugger_message(DebuggerMessage::too_many_counters);
        return false;
    }
    CounterEntry c;
    c.address = a;
    if (auto key = info_->source_line(a)) {
        c.file_key = key->file;
        c.line_key = key->line;
    }
    counters_.push_back(c);
    return true;
}

void BreakpointTables::remove_counter(int position) {
    // Positions count from 1, as find_counter leaves them in found_counter_; one out of range is
    // ignored.
    if (position < 1 || position > static_cast<int>(counters_.size())) return;
    counters_.erase(counters_.begin() + (position - 1));
}

// ---- insertion and removal ----

bool BreakpointTables::write_opcode(std::uint32_t address, std::uint32_t& saved) {
    const auto original = memory_.read_patch(address);
    if (!original) return false;
    // Filled in before the opcode is written, so that the original is already in the caller's
    // entry if the write throws.
    saved = *original;
    const std::uint32_t opcode = memory_.stop_opcode();
    if (!memory_.write_patch(address, opcode)) return false;
    // The write counts only if the opcode reads back. A read that gives nothing also compares
    // unequal, and then the original is put back.
    if (memory_.read_patch(address) != opcode) {
        put_back(address, saved);
        return false;
    }
    return true;
}

void BreakpointTables::put_back(std::uint32_t address, std::uint32_t saved) {
    if (memory_.write_patch(address, saved)) return;
    // Its neighbours could not be read: write it alone rather than leave the opcode behind.
    memory_.force_patch(address, saved);
}

// On a failed write the loop stops, and the entries before it stay inserted until
// remove_inserted_breakpoints takes them out.
bool BreakpointTables::insert_breakpoints() {
    const int k = hardware_count();
    bool ok = true;
    for (std::size_t i = 0; i < breakpoints_.size(); ++i) {
        const int pos = static_cast<int>(i) + 1;
        BreakpointEntry& e = breakpoints_[i];
        if (!hardware_mode || pos > k) {
            // Marked before the write, so that a link failure in the middle of it still
            // puts the original byte back.
            e.inserted = true;
            if (!write_opcode(e.address, e.saved)) {
                e.inserted = false;
                messages_.show_debugger_message(DebuggerMessage::breakpoint_write_failed);
                ok = false;
                break;
            }
        } else if (pos == 1) {
            // Done once, at the first entry: program_hardware takes all hardware positions
            // together.
            program_hardware();
        }
    }
    hardware_.arm_from_setup();
    return ok;
}

void BreakpointTables::program_hardware() {
    const std::size_t n = std::min(breakpoints_.size(), static_cast<std::size_t>(hardware_count()));
    std::vector<std::uint32_t> addresses;
    for (std::size_t j = 0; j < n; ++j) addresses.push_back(breakpoints_[j].address);
    // Set before the call, so that a link failure inside program() still leads to a disarm.
    hardware_armed_ = true;
    hardware_.program(addresses);
}

void BreakpointTables::rearm_hardware() {
    // Does nothing unless program_hardware ran since the last disarm.
    if (!hardware_armed_) return;
    program_hardware();
    hardware_.arm_from_setup();
}

void BreakpointTables::remove_inserted_breakpoints() {
    if (hardware_armed_) {
        hardware_.disarm();
        hardware_armed_ = false;
    }
    for (auto& e : breakpoints_) {
        if (!e.inserted) continue;
        put_back(e.address, e.saved);
        // Cleared only after the original is back. If put_back throws, the flag stays set and
        // restore_all can still find the entry.
        e.inserted = false;
    }
}

bool BreakpointTables::insert_counters() {
    for (auto& c : counters_) {
        c.inserted = true;
        // The first failure ends the insertion; counters already inserted keep their flag for
        // restore_counters.
        if (!write_opcode(c.address, c.saved)) {
            c.inserted = false;
            messages_.show_debugger_message(DebuggerMessage::counter_write_failed);
            return false;
        }
    }
    return true;
}

void BreakpointTables::restore_counters() {
    for (auto& c : counters_) {
        if (!c.inserted) continue;
        put_back(c.address, c.saved);
        c.inserted = false;
    }
}

bool BreakpointTables::insert_stop_patch(std::uint32_t address) {
    stop_patch_.address = address;
    stop_patch_.inserted = true;
    if (!write_opcode(address, stop_patch_.saved)) {
        stop_patch_.inserted = false;
        messages_.show_debugger_message(DebuggerMessage::breakpoint_write_failed);
        return false;
    }
    return true;
}

void BreakpointTables::remove_stop_patch() {
    // Without an inserted patch this does nothing, so it may be called after a failed
    // insert_stop_patch.
    if (!stop_patch_.inserted) return;
    put_back(stop_patch_.address, stop_patch_.saved);
    stop_patch_.inserted = false;
}

// Puts the original opcode back at one address while the entry stays in its table; drop_patch
// writes the stop opcode in again. False means that no inserted breakpoint or counter was there.
bool BreakpointTables::lift_patch(std::uint32_t address) {
    for (auto& e : breakpoints_) {
        if (e.address == address && e.inserted) {
            put_back(address, e.saved);
            e.inserted = false;
            return true;
        }
    }
    for (auto& c : counters_) {
        if (c.address == address && c.inserted) {
            put_back(address, c.saved);
            c.inserted = false;
            return true;
        }
    }
    return false;
}

bool BreakpointTables::drop_patch(std::uint32_t address) {
    for (auto& e : breakpoints_) {
        // An entry already inserted is passed over: a second write_opcode would read the stop
        // opcode and save it as the original.
        if (e.address == address && !e.inserted) {
            e.inserted = true;
            if (!write_opcode(address, e.saved)) e.inserted = false;
            return e.inserted;
        }
    }
    for (auto& c : counters_) {
        if (c.address == address && !c.inserted) {
            c.inserted = true;
            if (!write_opcode(address, c.saved)) c.inserted = false;
            return c.inserted;
        }
    }
    return false;
}

void BreakpointTables::restore_all() noexcept {
    // One attempt: a link that failed once is not asked again for every byte (each failed
    // transfer may bring up the connection dialog).
    try {
        remove_inserted_breakpoints();
        restore_counters();
        remove_stop_patch();
    } catch (...) {
    }
    // Still set only if the disarm did not go through; it is then left to retry_pending_restores.
    if (hardware_armed_) {
        hardware_disarm_pending_ = true;
        hardware_armed_ = false;
    }
    // After a clean restore no flag is set and nothing is queued. Otherwise the address and
    // original opcode are copied, so the pending list does not depend on the table entries.
    auto keep = [this](std::uint32_t address, std::uint32_t saved, bool& inserted) {
        if (!inserted) return;
        pending_.push_back({address, saved, true});
        inserted = false;
    };
    for (auto& e : breakpoints_) keep(e.address, e.saved, e.inserted);
    for (auto& c : counters_) keep(c.address, c.saved, c.inserted);
    keep(stop_patch_.address, stop_patch_.saved, stop_patch_.inserted);
}

void BreakpointTables::retry_pending_restores() noexcept {
    try {
        if (hardware_disarm_pending_) {
            hardware_.disarm();
            hardware_disarm_pending_ = false;
        }
        while (!pending_.empty()) {
            const Patch p = pending_.back();
            // Only where our opcode is still there: anything else was written since (a
            // download, the user) and is left alone.
            if (memory_.read_patch(p.address) == memory_.stop_opcode()) put_back(p.address, p.saved);
            // Removed only after the restore returned. If the link throws, this patch and those
            // before it stay queued for the next call.
            pending_.pop_back();
        }
    } catch (...) {
    }
}

}  // namespace varnok
