#pragma once
// Settings kept in INI files, one key at a time: every operation opens the file, does one
// thing and closes it again, so nothing is cached between calls. Section and key names are
// stored upper case; lookups ignore case. A file named without a folder lives in the
// program's folder (the config folder; reads fall back to the shipped data folder).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/session_state.h"

namespace varnok {

// The screen facts recorded with every layout and used to choose a default desktop.
struct ScreenInfo {
    int width = 1024;
    int height = 768;
    int pixels_per_inch = 96;
};

// Placement of one window, kept in a section named after the window.
struct WindowLayout {
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t top = 0;
    std::int32_t height = 0;
    std::int32_t state = 0;   // 0 normal, 1 minimized, 2 maximized
    bool visible = false;
    std::int32_t data1 = 0;
    std::int32_t data2 = 0;
    std::int32_t data3 = 0;
    bool operator==(const WindowLayout&) const = default;
};

// The file at `path` as read, parsed once while it stays the same file on disk (same inode,
// size and times, and settled for a second): a start-up reads hundreds of keys from one
// desktop, and the shipped defaults over and over. Never null; a file that could not be read
// says so through its load status.
std::shared_ptr<const class IniFile> load_parsed_ini(const std::filesystem::path& path);

class IniAccess {
public:
    explicit IniAccess(SessionState& state) : state_(state) {}

    // The file a settings name stands for when read (existing file in the program
    // folder, else in the data folder, else the program-folder path).
    std::filesystem::path read_path(std::string_view file) const;
    // Where a settings name is written.
    std::filesystem::path write_path(std::string_view file) const;

    // The flush arguments are kept for the callers' sake: every write reaches the disk at
    // once (through a temporary file renamed into place).
    std::string ini_read_string(std::string_view file, std::string_view section,
                                std::string_view key, std::string_view default_value,
                                bool flush = false);
    void ini_write_string(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view value, bool flush = false);
    std::int32_t ini_read_integer(std::string_view file, std::string_view section,
                                  std::string_view key, std::int32_t default_value,
                                  bool flush = false);
    void ini_write_integer(std::string_view file, std::string_view section, std::string_view key,
                           std::int32_t value, bool flush = false);
    bool ini_read_bool(std::string_view file, std::string_view section, std::string_view key,
                       bool default_value, bool flush = false);
    void ini_write_bool(std::string_view file, std::string_view section, std::string_view key,
                        bool value, bool flush = false);
    void ini_flush_file(std::string_view) {}
    // Several changes of one file in one write (sections erased and written together); a
    // file that cannot be read is left as it is.
    void ini_edit(std::string_view file, const std::function<void(class IniFile&)>& edit_fn);

    // VIDEO MODE keys, then the nine layout keys "<name>_LEFT" .. "<name>_DATA3".
    void write_window_layout(std::string_view file, std::string_view window_name,
                             const WindowLayout& layout, const ScreenInfo& screen,
                             bool flush = false);
    // Each field keeps its value when the file lacks its key.
    void read_window_layout(std::string_view file, std::string_view window_name,
                            WindowLayout& layout, bool flush = false);

private:
    // The file as read for a read (load_parsed_ini). Nothing (after the status line) when it
    // cannot be read.
    std::shared_ptr<const class IniFile> load_for_read(std::string_view file);
    bool save(class IniFile& ini);
    template <class Edit>
    void edit(std::string_view file, Edit edit_fn);

    SessionState& state_;
};

} // namespace varnok
