#pragma once
// The ColdFire V1 command set as the program wires it, against the simulated part on the
// simulated USB cable: a command loop on the rig's virtual clock, scripted keys, dialogs and
// windows, and transcripts of the status lines a run of input lines gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/kstring.h"
#include "platform/event_pump.h"
#include "session/coldfire/command_set.h"
#include "sim_rig.h"
#include "testing/temp_dir.h"

namespace varnok::coldfire::testing {

using test::TempDir;

// Opens the rig's cable (port 21), or refuses while `refuse` says so.
class RigOpener final : public PortOpener {
public:
    explicit RigOpener(SimRig& rig) : rig_(rig) {}
    bool open_port_number(int port, CableLink& link) override {
        ++opens;
        ports.push_back(port);
        if (refuse > 0) {
            --refuse;
            return false;
        }
        // The rig has its USB cable only: no parallel port or PCI card answers.
        if (port < 20) return false;
        if (!rig_.open()) return false;
        link.transport = TransportKind::usb_cable;
        link.usb = rig_.usb_io.get();
        return true;
    }
    int opens = 0;
    int refuse = 0;
    std::vector<int> ports;

private:
    SimRig& rig_;
};

// The loaded program's labels and source lines, given by the test.
class FakeDebugInfo final : public TargetDebugInfo {
public:
    std::map<std::string, std::uint32_t> labels;
    std::map<std::uint32_t, SourceLineKey> lines;
    bool loaded = false;
    bool load_ok = true;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> objects;
    std::vector<std::string> loads;
    std::size_t next = 0;

    std::optional<std::uint32_t> label_address(std::string_view name) override {
        auto it = labels.find(std::string(name));
        if (it == labels.end()) return std::nullopt;
        return it->second;
    }
    std::string address_label(std::uint32_t address) override {
        for (const auto& [n, a] : labels)
            if (a == address) return n;
        char buf[12];
        std::snprintf(buf, sizeof buf, "%08X", address);
        return buf;
    }
    std::optional<SourceLineKey> source_line(std::uint32_t address) override {
        auto it = lines.find(address);
        if (it == lines.end()) return std::nullopt;
        return it->second;
    }
    bool debug_info_loaded() const override { return loaded; }
    void clear_all() override { loaded = false; }
    bool load(const std::string& name) override {
        loads.push_back(name);
        loaded = load_ok;
        return load_ok;
    }
    void first_object_record() override { next = 0; }
    bool next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data) override {
        if (next >= objects.size()) return false;
        address = objects[next].first;
        data = objects[next].second;
        ++next;
        return true;
    }
};

// What the windows and dialogs were asked, and the answers the test scripted.
class RecordingUi final : public Cfv1SessionUi {
public:
    std::deque<ModalResult> answers;  // empty: Abort
    int dialogs_shown = 0;
    std::function<void()> on_show;
    std::vector<std::string> boxes;
    std::deque<std::optional<std::string>> inputs;
    std::vector<std::string> prompts;
    std::vector<std::string> calls;
    std::optional<std::string> terminal_error;
    bool terminal_open = false;
    bool udp_form = false;
    bool show_dialog_first = false;

    ModalResult show_connection_dialog(int&) override {
        ++dialogs_shown;
        if (on_show) on_show();
        if (answers.empty()) return ModalResult::abort;
        const ModalResult a = answers.front();
        answers.pop_front();
        return a;
    }
    bool show_dialog_before_contacting() const override { return show_dialog_first; }
    void error_box(std::string_view text) override { boxes.emplace_back(text); }
    std::optional<std::string> input_query(std::string_view caption, std::string_view prompt,
                                           std::size_t) override {
        prompts.push_back(std::string(caption) + "|" + std::string(prompt));
        if (inputs.empty()) return std::nullopt;
        auto a = inputs.front();
        inputs.pop_front();
        return a;
    }
    void memory_window_apply_format(int window) override { calls.push_back("memory format " + std::to_string(window)); }
    void trace_window_refresh() override { calls.push_back("trace window"); }
    void register_block_command(const std::string& pattern, std::uint32_t base, std::uint32_t mask) override {
        char buf[40];
        std::snprintf(buf, sizeof buf, " %08X %08X", base, mask);
        calls.push_back("register block " + std::filesystem::path(pattern).filename().string() + buf);
    }
    std::optional<std::string> open_terminal_serial(const SerialSettings& s) override {
        calls.push_back("terminal open " + std::to_string(s.port) + " " + std::to_string(s.baud) + " " +
                        std::string(1, s.parity) + std::to_string(s.data_bits) + std::to_string(s.stop_bits));
        if (terminal_error) return terminal_error;
        terminal_open = true;
        return std::nullopt;
    }
    std::optional<std::string> close_terminal_serial() override {
        calls.push_back("terminal close");
        terminal_open = false;
        return std::nullopt;
    }
    bool terminal_serial_open() const override { return terminal_open; }
    bool udp_test_form_exists() const override { return udp_form; }
    void open_udp_test_port(std::uint16_t port, bool show) override {
        calls.push_back("udp " + std::to_string(port) + (show ? " show" : " hide"));
    }
    void set_pci_card_speed(std::int32_t speed) override { calls.push_back("pci speed " + std::to_string(speed)); }
};

// A program in RAM: NOPs from 0x800100 up to a BRA back to 0x800100 at 0x800140.
inline constexpr std::uint32_t kRamLoop = 0x800100;
inline constexpr std::uint32_t kRamLoopEnd = 0x800140;
// The same in flash, from 0x1000 up to a BRA at 0x1040; reset vectors point to it.
inline constexpr std::uint32_t kFlashLoop = 0x1000;
inline constexpr std::uint32_t kFlashLoopEnd = 0x1040;
inline constexpr std::uint32_t kStackTop = 0x804000;

inline std::vector<std::uint8_t> nop_loop(std::uint32_t start, std::uint32_t end) {
    std::vector<std::uint8_t> code;
    for (std::uint32_t a = start; a < end; a += 2) {
        code.push_back(0x4E);
        code.push_back(0x71);
    }
    // BRA.W back to the start (displacement from the extension word's address).
    const auto d = static_cast<std::uint16_t>(start - (end + 2));
    code.insert(code.end(), {0x60, 0x00, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)});
    return code;
}

// One debugging session as the program wires it, on a fresh simulated part.
struct Cfv1Session {
    explicit Cfv1Session(SimSetup setup = {}, bool connect = true)
        : rig(setup),
          state(rig.clock, pump),
          sink([this](std::string_view line) {
              if (line.empty() || line[0] != '>') lines.emplace_back(line);
          }),
          status(state, &sink),
          tables(cfv1_command_table()),
          loop(state, status, tables),
          opener(rig),
          cmds(loop, *rig.probe, opener, &ui, &info) {
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        state.set_program_directory(dir.path().string());
        state.program.title = "ColdFire(R) Debugger";
        state.program.version = "Version 1.01";
        state.working_directory = dir.path().string();
        state.set_keyboard(&keys);
        loop.set_dialogs(&dialogs);
        loop.messages().output_enabled = true;
        // Reset vectors: the stack at the top of RAM, the PC at the flash loop.
        rig.part().load(0, std::vector<std::uint8_t>{0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x10, 0x00});
        rig.part().load(kFlashLoop, nop_loop(kFlashLoop, kFlashLoopEnd));
        rig.part().load(kRamLoop, nop_loop(kRamLoop, kRamLoopEnd));
        rig.part().pin_reset();  // the part runs the flash loop from its reset vector
        // The first connection is a Hotsync (the dialog is not shown): the part, running from
        // its reset, is halted where it is.
        cmds.startup().selected_port = 21;  // the first USB cable
        if (connect) {
            cmds.startup_connect({});
            lines.clear();
        }
    }

    std::vector<std::string> run(const std::vector<std::string>& input) {
        lines.clear();
        for (const auto& l : input) loop.type_line(l);
        return lines;
    }
    std::vector<std::string> run(const char* input) { return run(std::vector<std::string>{input}); }
    std::string joined() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
    std::uint16_t word(std::uint32_t a) { return static_cast<std::uint16_t>(*rig.part().peek(a) << 8 | *rig.part().peek(a + 1)); }
    // No HALT word left anywhere in the RAM loop or the flash loop.
    void expect_programs_intact() {
        const auto ram = nop_loop(kRamLoop, kRamLoopEnd);
        for (std::uint32_t i = 0; i < ram.size(); ++i)
            EXPECT_EQ(*rig.part().peek(kRamLoop + i), ram[i]) << std::hex << kRamLoop + i;
        const auto flash = nop_loop(kFlashLoop, kFlashLoopEnd);
        for (std::uint32_t i = 0; i < flash.size(); ++i)
            EXPECT_EQ(*rig.part().peek(kFlashLoop + i), flash[i]) << std::hex << kFlashLoop + i;
    }

    TempDir dir;
    SimRig rig;
    NullEventPump pump;
    SessionState state;
    ScriptedKeyboard keys;
    std::vector<std::string> lines;
    CallbackStatusSink sink;
    StatusOutput status;
    CommandTables tables;
    ScriptedDialogs dialogs;
    CommandLoop loop;
    RigOpener opener;
    RecordingUi ui;
    FakeDebugInfo info;
    Cfv1CommandSet cmds;
};

class Cfv1Fixture : public ::testing::Test, public Cfv1Session {
protected:
    explicit Cfv1Fixture(SimSetup setup = {}, bool connect = true) : Cfv1Session(setup, connect) {}
};

}  // namespace varnok::coldfire::testing
