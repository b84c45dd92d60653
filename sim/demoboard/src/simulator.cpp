/*
 * Turns a simulator setting into a board configuration and puts the resulting board in place of
 * the platform's USB provider. A preset is matched by name first; any other value is tried as a
 * settings file, whose entries are checked one at a time until the first bad one. The simulator
 * object owns both board and provider, so it must live as long as anything uses them.
 */
#include "sim/demoboard/simulator.h"

#include <filesystem>

#include "platform/ini_file.h"

namespace varnok::sim::demoboard {

namespace {

// Base 0 lets the prefix choose the base: 0xA3 is 163 and 010 is 8. Text left over, as in 9600x,
// is refused, and so are values too large for a long, for which stol throws.
bool parse_number(const std::string& text, long& out) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        out = std::stol(text, &used, 0);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

}  // namespace

std::optional<DemoBoardConfig> demoboard_config(std::string_view value, std::string* error) {
    if (error) error->clear();
    DemoBoardConfig config;
    if (value == "demoboard") return config;
    if (value == "demoboard-accel") {
        config.program = DemoProgram::accelerometer;
        return config;
    }
    if (value == "demoboard-old") {
        config.firmware = 0xA2;
        return config;
    }
    const std::filesystem::path file{std::string(value)};
    std::error_code ec;
    // The error_code overload keeps a bad path from throwing; it counts as not being a file.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const IniFile ini = IniFile::load(file);
    if (ini.load_status() != IniFile::LoadStatus::loaded || !ini.has_section("demoboard")) return std::nullopt;
    auto bad = [&](const std::string& what) -> std::optional<DemoBoardConfig> {
        if (error) *error = "Simulator settings \"" + file.string() + "\": " + what;
        return std::nullopt;
    };
    long n = 0;
    // A missing key yields its default text, which passes through the same check as a written
    // value.
    const std::string firmware = ini.read_string("demoboard", "firmware", "0xA3");
    if (!parse_number(firmware, n) || n < 0 || n > 0xFF) return bad("firmware=" + firmware + " is not a byte.");
    config.firmware = static_cast<std::uint8_t>(n);
    const std::string program = ini.read_string("demoboard", "program", "waves");
    const auto chosen = program_from_name(program);
    if (!chosen) return bad("program=" + program + " is none of waves, accelerometer, bars, counter, silent.");
    config.program = *chosen;
    const std::string baud = ini.read_string("demoboard", "baud", "115200");
    if (!parse_number(baud, n) || n < 50 || n > 1'875'000) return bad("baud=" + baud + " is not a rate the board can make.");
    config.target_baud = static_cast<std::uint32_t>(n);
    const std::string parity = ini.read_string("demoboard", "parity", "N");
    if (parity != "N" && parity != "E" && parity != "O") return bad("parity=" + parity + " is none of N, E, O.");
    config.target_parity = parity[0];
    const std::string bits = ini.read_string("demoboard", "data_bits", "8");
    // Compared as text, so 08 is refused.
    if (bits != "8" && bits != "9") return bad("data_bits=" + bits + " is neither 8 nor 9.");
    config.target_data_bits = bits == "9" ? 9 : 8;
    config.plugged = ini.read_bool("demoboard", "plugged", true);
    return config;
}

DemoBoardSimulator::DemoBoardSimulator(std::optional<DemoBoardConfig> board)
    : board_(board ? std::make_unique<DemoBoard>(*board) : nullptr), provider_(board_.get()) {}

// The provider dies with this object, so the platform must let go of it first. An object that was
// never installed leaves the current provider alone.
DemoBoardSimulator::~DemoBoardSimulator() {
    if (installed_) set_usb_bulk_provider(nullptr);
}

void DemoBoardSimulator::install() {
    set_usb_bulk_provider(&provider_);
    installed_ = true;
}

}  // namespace varnok::sim::demoboard
