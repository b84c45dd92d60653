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

GuiControlState Tgui_status::control_state() const {
    GuiControlState s;
    s.record_logfile = !logging_;
    s.stop_logfile = logging_;
    s.record_macro = !macro_recording_;
    s.play_macro = !macro_playing_;
    s.stop_macro = macro_recording_ || macro_playing_;
    return s;
}

void Tgui_status::changed() {
    if (observer_) observer_(control_state());
}

// ---- ScriptedKeyboard ----

void ScriptedKeyboard::press_at_poll(std::uint64_t poll_number, char key) {
    auto it = script_.begin();
    while (it != script_.end() && it->first <= poll_number) ++it;
    script_.insert(it, {poll_number, key});
}

std::optional<char> ScriptedKeyboard::poll_key() {
    ++polls_;
    if (!script_.empty() && script_.front().first <= polls_) {
        const char key = script_.front().second;
        script_.pop_front();
        return key;
    }
    return std::nullopt;
}

// ---- SourceFileTable ----

// Entries are made on first use: most sessions name a handful of files, not 20000.
SourceFileTable::SourceFileTable() = default;

SourceFileEntry& SourceFileTable::entry(std::size_t n) {
    if (n < 1 || n > kCapacity) throw std::out_of_range("source file number out of range");
    if (entries_.size() < n) entries_.resize(n);
    return entries_[n - 1];
}

const SourceFileEntry& SourceFileTable::entry(std::size_t n) const {
    static const SourceFileEntry empty;
    if (n < 1 || n > kCapacity) throw std::out_of_range("source file number out of range");
    return n <= entries_.size() ? entries_[n - 1] : empty;
}

void SourceFileTable::clear() { entries_.clear(); }

// ---- SessionState ----

SessionState::SessionState()
    : own_pump_(std::make_unique<NullEventPump>()), clock_(&system_clock()), pump_(own_pump_.get()),
      timer_(*clock_) {}

SessionState::SessionState(Clock& clock, EventPump& pump) : clock_(&clock), pump_(&pump), timer_(clock) {}

SessionState::~SessionState() = default;

void SessionState::set_parameter_mask(std::uint32_t mask) {
    parameter_mask_ = mask;
    address_digits_ = address_digits_for_mask(mask);
}

int SessionState::address_digits_for_mask(std::uint32_t mask) {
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
    if (working_directory.empty() || !path_checks_enabled) working_directory = dir;
}

void SessionState::write_status_line(std::string_view text) {
    if (status_) status_->write_status_line(text);
}

void SessionState::write_status_text(std::string_view text) {
    if (status_) status_->write_status_text(text);
}

void SessionState::end_status_text() {
    if (status_) status_->end_status_text();
}

void SessionState::report_error(ErrorMessage message) {
    if (status_) status_->report_error(message);
}

bool SessionState::terminating() const { return terminate_requested_ || pump_->terminating(); }

void SessionState::request_terminate() {
    if (terminate_requested_) return;
    terminate_requested_ = true;
    if (on_terminate_request) on_terminate_request();
}

void SessionState::key_pressed(char key) {
    last_key = key;
    key_waiting = true;
    if (key == '\x1b' && gui_status.macro_playing()) macro_abort_requested = true;
}

void SessionState::process_messages() {
    pump_->process_events();
    if (keyboard_) {
        if (auto key = keyboard_->poll_key()) key_pressed(*key);
    }
}

// ---- free routines ----

void end_application(SessionState& state) {
    state.key_waiting = true;
    state.macro_abort_requested = true;
    if (state.on_debug_hints_off) state.on_debug_hints_off();
    if (!state.terminating()) state.request_terminate();
    throw CommandException(std::string(kExitingApplication));
}

void abort_application(SessionState& state) {
    state.abort_requested = true;
    end_application(state);
}

void begin_application_exit(SessionState& state) {
    state.status_output_stopped = true;
    if (state.on_begin_application_exit) state.on_begin_application_exit();
}

bool file_exists(std::string_view name, const std::string& base) {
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
    return file_exists(name, state.working_directory);
}

std::uint32_t mask_value(SessionState& state, std::uint32_t value) {
    if (value > state.parameter_mask()) state.report_error(ErrorMessage::value_masked);
    return value & state.parameter_mask();
}

bool poll_keyboard(SessionState& state) {
    state.process_messages();
    if (state.terminating()) abort_application(state);
    return state.key_waiting;
}

char read_key_char(SessionState& state) {
    state.process_messages();
    const char key = state.key_waiting ? state.last_key : ' ';
    state.key_waiting = false;
    return key;
}

std::uint16_t read_key_code(SessionState& state) {
    state.process_messages();
    const std::uint16_t code =
        state.key_waiting ? static_cast<std::uint16_t>(static_cast<unsigned char>(state.last_key) + 256u) : 32u;
    state.key_waiting = false;
    return code;
}

bool peek_key(SessionState& state, char& key) {
    state.process_messages();
    key = state.last_key;
    return state.key_waiting;
}

void delay_milliseconds(SessionState& state, std::uint32_t n) { state.timer().delay_milliseconds(n); }

} // namespace varnok
