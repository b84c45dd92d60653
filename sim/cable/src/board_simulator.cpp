/*
 * Turns the text that selects a simulator into one of three families and writes memory images to
 * disk. The selection is compared with the preset names first and treated as a settings file path
 * only when none fits, so a file named just "cfv1" is never opened.
 */
#include "sim/cable/board_simulator.h"

#include <filesystem>
#include <fstream>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace varnok::sim::cable {

std::string_view family_name(SimulatorFamily family) {
    switch (family) {
    case SimulatorFamily::hcs08: return "hcs08";
    case SimulatorFamily::cfv1: return "cfv1";
    case SimulatorFamily::cfv234: return "cfv234";
    }
    return "hcs08";
}

std::optional<SimulatorFamily> simulator_family(std::string_view value, std::string* error) {
    using text::iequals;
    if (iequals(value, "hcs08") || iequals(value, "hcs08-small") || iequals(value, "hcs08-pty-udp"))
        return SimulatorFamily::hcs08;
    if (iequals(value, "cfv1"))
        return SimulatorFamily::cfv1;
    if (iequals(value, "cfv234"))
        return SimulatorFamily::cfv234;
    const std::filesystem::path file{std::string(value)};
    // With the error code, a path that cannot be examined counts as no settings file instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error)
            *error = "VARNOK_SIMULATOR \"" + std::string(value) +
                     "\" is neither a simulator preset (hcs08, hcs08-small, hcs08-pty-udp, cfv1, cfv234) nor a "
                     "settings file.";
        return std::nullopt;
    }
    const IniFile ini = IniFile::load(file);
    if (ini.load_status() != IniFile::LoadStatus::loaded) {
        if (error)
            *error = "Cannot read simulator settings \"" + file.string() + "\": " + ini.load_error();
        return std::nullopt;
    }
    const std::string family = ini.read_string("simulator", "family", "hcs08");
    // Only the names from family_name() match here; the preset spelling "hcs08-small" is an
    // unknown family inside a settings file.
    for (auto f : {SimulatorFamily::hcs08, SimulatorFamily::cfv1, SimulatorFamily::cfv234}) {
        if (iequals(family, family_name(f)))
            return f;
    }
    if (error)
        *error = "Simulator settings \"" + file.string() + "\": unknown family \"" + family +
                 "\" (known: hcs08, cfv1, cfv234).";
    return std::nullopt;
}

bool write_memory_image(const std::filesystem::path& file, std::span<const std::uint8_t> image, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffered bytes, so the stream is tested only afterwards: a disk that
    // fills up at the flush is reported too. A failed open also leaves the stream in the failed
    // state.
    out.close();
    if (!out) {
        error = "Cannot write the simulator memory image " + file.string();
        return false;
    }
    return true;
}

} // namespace varnok::sim::cable
