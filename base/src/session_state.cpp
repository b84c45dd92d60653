/*
 * Keeps what a session's commands share, such as address width, folders and macro flags, along
 * with the path tests that use it. set_program_directory decides whether path checks run at all,
 * and path_valid and locate_file depend on that choice. locate_file first repairs the working
 * folder, then tries a bare name in three folders through find_in and file_exists.
 */
#include "base/session_state.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "base/kstring.h"
#include "base/status_output.h"

namespace varnok {
namespace fs = std::filesystem;

// ---- Tgui_status ----

void Tgui_status::SetLogging(bool on) {
    // The observer hears of real changes only, as in the two setters below.
    if (logging_ == on) return;
    logging_ = on;
    changed();
}

void Tgui_status::SetMacroRecording(bool on) {
    if (macro_recording_ == on) return;
    macro_recording_ = on;
    changed();
}

void Tgui_status::SetMacroPlaying(bool on) {
    if (macro_playing_ == on) return;
    macro_playing_ = on;
    changed();
}

void Tgui_status::changed() {
    if (observer_) observer_();
}

// ---- SessionState ----

void SessionState::set_parameter_mask(std::uint32_t mask) {
    parameter_mask_ = mask;
    address_digits_ = address_digits_for_mask(mask);
}

int SessionState::address_digits_for_mask(std::uint32_t mask) {
    // Counts the hex digits the largest address needs, within 4 to 8: mask 0xFFFF gives 4,
    // 0x1FFFFF gives 6.
    if (mask <= 0xFFFFu) return 4;
    if (mask <= 0xFFFFFu) return 5;
    if (mask <= 0xFFFFFFu) return 6;
    if (mask <= 0xFFFFFFFu) return 7;
    return 8;
}

void SessionState::set_program_directory(const std::string& dir) {
    program_directory = dir;
    std::error_code ec;
    path_checks_enabled = !dir.empty() && fs::is_directory(dir, ec);
    // A working folder chosen earlier survives only if the new program folder exists; otherwise
    // both become dir.
    if (working_directory.empty() || !path_checks_enabled) working_directory = dir;
}

void SessionState::report_error(ErrorMessage message) {
    if (StatusOutput* out = status()) out->report_error(message);
}

void SessionState::key_pressed(char key) {
    ProbeHost::key_pressed(key);
    if (key == '\x1b' && gui_status.macro_playing()) macro_abort_requested = true;
}

void SessionState::session_ending() {
    macro_abort_requested = true;
    if (on_debug_hints_off) on_debug_hints_off();
}

// ---- free routines ----

void begin_application_exit(SessionState& state) {
    // Set before the hook runs, so status lines the hook writes are already silenced.
    state.status_output_stopped = true;
    if (state.on_begin_application_exit) state.on_begin_application_exit();
}

bool file_exists(std::string_view name, const std::string& base) {
    // Wildcards name no single file; further down, a folder of that name does not count as a file
    // either.
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return false;
    const auto found = resolve_path(name, fs::path(base));
    if (!found) return false;
    std::error_code ec;
    return !fs::is_directory(*found, ec) && fs::exists(*found, ec);
}

bool drive_ready(SessionState&, std::string_view, bool) { return true; }

bool path_valid(SessionState& state, std::string_view name, bool verbose) {
    if (!state.path_checks_enabled) return true;
    const std::string dir = just_path_name(name);
    // Only the folder part is tested, not the file, so a bare name passes.
    if (dir.empty()) return true;
    bool ok = false;
    try {
        const auto found = resolve_path(dir);
        std::error_code ec;
        ok = found && fs::is_directory(*found, ec);
    } catch (const std::exception&) {
        if (verbose) {
            state.write_status_line("Error - Exception occured while reading path.(" + std::string(name) + ").");
            ++state.errors_reported;
        }
        return false;
    }
    if (!ok && verbose) {
        state.write_status_line("Error : Invalid Path.(" + std::string(name) + ")");
        // write_status_line does not count errors, so this one is counted here.
        ++state.errors_reported;
    }
    return ok;
}

namespace {

// The file `file` in folder `dir`, resolved case-insensitively, as the text to hand back.
std::optional<std::string> find_in(const std::string& dir, const std::string& file) {
    if (dir.empty()) return std::nullopt;
    const std::string candidate = add_backslash(dir) + file;
    if (!file_exists(candidate)) return std::nullopt;
    if (auto found = resolve_path(candidate)) return found->string();
    return std::nullopt;
}

} // namespace

bool locate_file(SessionState& state, std::string& name, std::size_t max_length) {
    const std::string probe = add_backslash(state.working_directory) + "test.tst";
    // The probe file need not exist, as path_valid looks only at its folder. A working folder that
    // is empty or fails the check is replaced for good, not just for this search.
    if (state.working_directory.empty() || !drive_ready(state, probe, false) || !path_valid(state, probe, false))
        state.working_directory = state.program_directory;
    if (!name.empty() && just_path_name(name).empty()) {
        const std::string file = just_file_name(name);
        for (const std::string* dir : {&state.working_directory, &state.program_directory, &state.data_directory}) {
            if (auto found = find_in(*dir, file)) {
                // A cut name would open a different file: keep looking instead.
                if (found->size() > max_length) continue;
                name = *found;
                return true;
            }
        }
    }
    // Reached for names with a path, and for bare names that no folder gave within max_length;
    // name is then unchanged, even when the result is true.
    return file_exists(name, state.working_directory);
}

std::uint32_t mask_value(SessionState& state, std::uint32_t value) {
    // With mask 0xFFFF, 0x12345 is reported and becomes 0x2345.
    if (value > state.parameter_mask()) state.report_error(ErrorMessage::value_masked);
    return value & state.parameter_mask();
}

} // namespace varnok
