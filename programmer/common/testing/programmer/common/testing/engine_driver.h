#pragma once
// Driving a programmer engine headless in tests and benchmarks, whatever the family: answers
// of the windowed build from a queue, a view that records what the windows would show, a
// scratch folder, and running one command line the way the script programmer reads it.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/kstring.h"
#include "base/srecord.h"
#include "base/status_output.h"
#include "platform/process_runner.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_runner.h"
#include "programmer/common/command_engine.h"
#include "testing/temp_dir.h"

namespace varnok::programmer::testing {

namespace fs = std::filesystem;

using test::source_dir;
using test::TempDir;
inline fs::path data_file(const std::string& name) { return source_dir() / "data" / name; }

// Which failure policy and answers an engine under test has: the script programmer's or the
// windowed one's.
enum class Build { script, windowed };

inline const char* build_name(Build b) { return b == Build::script ? "script" : "windowed"; }

// "CM <shipped algorithm file> <base>" for a part.
inline std::string choose(const std::string& file, const std::string& base = "") {
    return "CM " + data_file(file).string() + (base.empty() ? "" : " " + base);
}

// The build's failure policy and where its answers come from: the script line, or the queue.
inline std::unique_ptr<FailurePolicy> failure_policy_for(Build build, SessionState& state) {
    if (build == Build::script) return std::make_unique<ScriptFailurePolicy>(state);
    return std::make_unique<WindowedFailurePolicy>(state);
}
inline Answers& answers_for(Build build, Answers& line_answers, Answers& queued) {
    return build == Build::script ? line_answers : queued;
}

// The connection dialog of a lost link: Connect on `port` (the user plugged the cable in
// again), or the answer a test sets.
class ReplugDialog final : public ConnectionDialogRunner {
public:
    int shown = 0;
    int port = 21;
    ModalResult answer = ModalResult::connect;

protected:
    ModalResult show(int& chosen) override {
        ++shown;
        chosen = port;
        return answer;
    }
};

// Reopening the port of a rig after a lost link: its simulated USB cable answers again.
template <class Rig>
class Replug final : public PortOpener {
public:
    explicit Replug(Rig& rig) : rig_(rig) {}
    int opens = 0;
    bool open_port_number(int port, CableLink& out) override {
        ++opens;
        rig_.sim->usb_link().faults() = {};
        return rig_.cables.open_port_number(port, out);
    }

private:
    Rig& rig_;
};

// What an engine under test wrote to its status output, as shown (backspaces applied), the open
// line last.
class StatusText {
public:
    explicit StatusText(const StatusOutput& status) : status_(status) {}
    std::string all_text() const { return text_since(0); }
    bool has_line(std::string_view part) const { return all_text().find(part) != std::string::npos; }
    std::size_t line_count() const { return status_.lines().size(); }
    // Lines written since `from`.
    std::string text_since(std::size_t from) const {
        std::string t;
        for (std::size_t i = from; i < status_.lines().size(); ++i) t += status_.lines()[i] + "\n";
        return t;
    }

private:
    const StatusOutput& status_;
};

// Answers of the windowed build, from a queue: numbers as typed ("1080"), file names, "Y"/"N";
// nothing left (or "<cancel>") is Cancel.
class QueuedAnswers final : public Answers {
public:
    std::deque<std::string> queue;
    std::vector<std::string> questions;  // every prompt and question, in order
    std::vector<std::string> error_boxes;

    std::optional<std::uint32_t> hex_value(std::string_view prompt, std::size_t, std::string_view) override {
        questions.emplace_back(prompt);
        for (;;) {
            const auto t = next();
            if (!t) return std::nullopt;
            std::uint32_t v = 0;
            if (text_to_long("$" + *t, v)) return v;
        }
    }
    std::optional<std::uint32_t> decimal_value(std::string_view prompt, std::size_t, std::string_view) override {
        questions.emplace_back(prompt);
        for (;;) {
            const auto t = next();
            if (!t) return std::nullopt;
            std::int32_t v = 0;
            if (text_to_long(*t, v) && v >= 0) return static_cast<std::uint32_t>(v);
        }
    }
    std::optional<std::string> text(std::string_view, std::string_view prompt, std::size_t,
                                    std::string_view) override {
        questions.emplace_back(prompt);
        return next();
    }
    std::optional<std::string> choose_file(FileKind, std::string_view title, std::string_view,
                                           const std::string&) override {
        questions.emplace_back(title);
        return next();
    }
    bool yes_no(std::string_view question) override {
        questions.emplace_back(question);
        const auto t = next();
        return t && (*t == "Y" || *t == "y");
    }
    void error_box(std::string_view t) override { error_boxes.emplace_back(t); }

private:
    std::optional<std::string> next() {
        if (queue.empty()) return std::nullopt;
        std::string t = queue.front();
        queue.pop_front();
        if (t == "<cancel>") return std::nullopt;
        return t;
    }
};

class RecordingView final : public ProgrammerView {
public:
    std::vector<std::string> panel;
    std::map<ConfigField, std::string> config;
    std::map<int, std::string> comments;
    std::optional<bool> secured;
    void panel_text(std::string_view t) override { panel.emplace_back(t); }
    void config_text(ConfigField f, std::string_view t) override { config[f] = std::string(t); }
    void comment_text(int n, std::string_view t) override { comments[n] = std::string(t); }
    void security_caption(bool s) override { secured = s; }
};

// Runs one command line as the script programmer reads it ("PB 8000 12 34 ; comment"). The
// result is the script's exit code (0 when the command ended without a failure); for the
// windowed build the code of the failure it reported, if any; -1 for a line that names no
// command.
inline int run_command_line(CommandEngine& engine, LineAnswers& line_answers, FailurePolicy& failures,
                            const std::string& command_line) {
    const std::size_t at = command_line.find_first_not_of(" \t");
    if (at == std::string::npos) return -1;
    std::size_t end = command_line.find_first_of(" \t", at);
    if (end == std::string::npos) end = command_line.size();
    const auto n = engine.slots().command_for_key(upper_case(command_line.substr(at, end - at)));
    if (!n) return -1;
    line_answers.set_line(command_line.substr(0, command_line.find(';')), end);
    auto* windowed = dynamic_cast<WindowedFailurePolicy*>(&failures);
    if (windowed) windowed->clear();
    try {
        engine.execute_command(*n);
    } catch (const ScriptFinished& f) {
        return f.code();
    }
    return windowed ? windowed->last_code() : 0;
}

// srec_cmp's verdict on an upload against the input, over the input's address ranges.
inline int srec_cmp_within(const fs::path& input, const fs::path& upload) {
    ProcessOptions quiet;
    quiet.stdout_to = {OutputMode::overwrite, "/dev/null"};
    quiet.stderr_to = {OutputMode::overwrite, "/dev/null"};
    const ProcessExit e =
        ProcessRunner::run({"srec_cmp", input.string(), upload.string(), "-crop", "-within", input.string()}, quiet);
    return e.kind == ProcessExit::Kind::exited ? e.code : -1;
}

// The data bytes of an S-record file (S1 to S3), by address.
inline std::map<std::uint32_t, std::uint8_t> file_bytes(const fs::path& file) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::ifstream in(file);
    std::string l;
    while (std::getline(in, l)) {
        const SrecordLine r = read_srecord_line(l);
        if (r.kind != SrecordLine::Kind::data) continue;
        for (std::size_t i = 0; i < r.data.size(); ++i) bytes[r.address + static_cast<std::uint32_t>(i)] = r.data[i];
    }
    return bytes;
}

// The record types of a file in order of appearance ("S0", "S1", ...), each run once.
inline std::vector<std::string> record_types(const fs::path& file) {
    std::vector<std::string> types;
    std::ifstream in(file);
    std::string l;
    while (std::getline(in, l))
        if (l.size() > 2 && (types.empty() || types.back() != l.substr(0, 2))) types.push_back(l.substr(0, 2));
    return types;
}

} // namespace varnok::programmer::testing
