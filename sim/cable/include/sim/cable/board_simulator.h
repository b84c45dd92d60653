#pragma once
// What every simulated board offers the program that installs it, whatever its family: the
// family it simulates and the switch that puts its interfaces behind the platform's device
// factories. `VARNOK_SIMULATOR` names a preset ("hcs08", "hcs08-small", "hcs08-pty-udp",
// "cfv1", "cfv234") or a settings file whose "[simulator] family=" key says which family
// (hcs08 when the key is missing).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnok::sim::cable {

enum class SimulatorFamily : unsigned char { hcs08, cfv1, cfv234 };

std::string_view family_name(SimulatorFamily family);

// The family a preset or settings file names; nullopt with `error` set when it names none.
std::optional<SimulatorFamily> simulator_family(std::string_view value, std::string* error);

// Writes a board's memory `image` to `file` (the memory image VARNOK_SIM_MEMORY names); false,
// with `error` set, when it could not be written.
bool write_memory_image(const std::filesystem::path& file, std::span<const std::uint8_t> image, std::string& error);

class BoardSimulator {
public:
    virtual ~BoardSimulator() = default;
    virtual SimulatorFamily family() const = 0;
    // Make every platform device factory hand out the simulated interfaces (and nothing of
    // the real hardware) until destruction.
    virtual void install() = 0;
    // The program is done with the board: the memory image VARNOK_SIM_MEMORY names is
    // written. False, with `error` set, when it could not be.
    virtual bool finish(std::string& error) = 0;
};

} // namespace varnok::sim::cable
