#pragma once
// The settings programs share with each other (what Windows keeps under registry keys such as
// "Software\Varnok\Parallel Port"): one INI file "registry.ini" in the config folder, one
// section per key path, value names as given. Every write re-reads the file under an
// exclusive lock and replaces it atomically, so programs writing at once lose nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class AppPaths;

class SharedSettings {
public:
    static constexpr const char* file_name = "registry.ini";

    // `file` is the registry.ini to use; the lock file "registry.ini.lock" sits beside it.
    explicit SharedSettings(std::filesystem::path file);
    // registry.ini in the config folder of `paths`.
    static SharedSettings in_config_folder(const AppPaths& paths);

    const std::filesystem::path& file() const { return file_; }

    // Reads see the last completed write of any program. Key paths compare without regard
    // to case; a leading or trailing "\" is ignored.
    std::optional<std::string> read(std::string_view key_path, std::string_view value_name) const;
    std::string read_string(std::string_view key_path, std::string_view value_name,
                            std::string_view default_value) const;
    std::int32_t read_int(std::string_view key_path, std::string_view value_name,
                          std::int32_t default_value) const;
    bool read_bool(std::string_view key_path, std::string_view value_name, bool default_value) const;
    std::vector<std::string> value_names(std::string_view key_path) const;
    bool key_exists(std::string_view key_path) const;

    // Each returns false and sets last_error() when the file could not be written (the
    // folder cannot be created, the lock cannot be taken, the file is damaged or unreadable).
    bool write_string(std::string_view key_path, std::string_view value_name, std::string_view value);
    bool write_int(std::string_view key_path, std::string_view value_name, std::int32_t value);
    bool write_bool(std::string_view key_path, std::string_view value_name, bool value);
    bool erase_value(std::string_view key_path, std::string_view value_name);
    bool erase_key(std::string_view key_path);

    const std::string& last_error() const { return error_; }

private:
    template <class Change>
    bool modify(Change&& change);

    std::filesystem::path file_;
    std::string error_;
};

} // namespace varnok
