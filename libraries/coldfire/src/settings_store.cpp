#include "settings_store.h"

#include <system_error>

#include "base/kstring.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace varnok::tavrin_cfz {

std::filesystem::path host_program_folder() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path RoutedSettings::file() const {
    const auto found = resolve_output_path(file_.string());
    return found ? *found : file_;
}

std::int32_t RoutedSettings::read_int(std::string_view section, std::string_view key, std::int32_t def) {
    if (host_.has_reader())
        return host_.read_integer(section, key, def);
    return IniFile::load(file()).read_int(upper_case(section), upper_case(key), def);
}

std::string RoutedSettings::read_string(std::string_view section, std::string_view key, std::string_view def) {
    if (host_.has_reader())
        return host_.read_string(section, key, def);
    return IniFile::load(file()).read_string(upper_case(section), upper_case(key), def);
}

void RoutedSettings::write_int(std::string_view section, std::string_view key, std::int32_t value) {
    write_string(section, key, long_to_text(value));
}

void RoutedSettings::write_string(std::string_view section, std::string_view key, std::string_view value) {
    if (host_.has_reader()) {
        // A host that reads the settings keeps them, also when it takes no writes.
        host_.write_string(section, key, value);
        return;
    }
    IniFile ini = IniFile::load(file());
    ini.write_string(upper_case(section), upper_case(key), value);
    // A folder the host program cannot write to keeps the file as it was; the host hears why.
    std::string error;
    if (!ini.save(&error))
        host_.host_message("Cannot write " + file().string() + " - " + error);
}

} // namespace varnok::tavrin_cfz
