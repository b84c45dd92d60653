#pragma once
// Where the library keeps the connection settings: with the host's routines when the host
// gave a read routine, else in the settings file "unitlib.ini" in the host program's folder
// (section and key upper case there; the host gets them as the settings table spells them).
// A file that cannot be read gives the defaults; one that cannot be written keeps what it had
// (the host's status routine is told).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host_routines.h"
#include "probe/interface/connection_settings.h"

namespace varnok::tavrin_cfz {

inline constexpr std::string_view kSettingsFileName = "unitlib.ini";

// The folder of the process's program (not of the library); empty when it cannot be told.
std::filesystem::path host_program_folder();

class RoutedSettings final : public SettingsStore {
public:
    RoutedSettings(const HostRoutines& host, std::filesystem::path file) : host_(host), file_(std::move(file)) {}

    std::int32_t read_int(std::string_view section, std::string_view key, std::int32_t def) override;
    std::string read_string(std::string_view section, std::string_view key, std::string_view def) override;
    void write_int(std::string_view section, std::string_view key, std::int32_t value) override;
    void write_string(std::string_view section, std::string_view key, std::string_view value) override;

    // The settings file as it is found (an existing file in any letter case keeps its name).
    std::filesystem::path file() const;

private:
    const HostRoutines& host_;
    std::filesystem::path file_;
};

} // namespace varnok::tavrin_cfz
