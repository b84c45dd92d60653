#pragma once
// Settings files in INI format with the rules Windows profile files follow: section and key
// names ignore letter case, a missing key reads as the caller's default, values are trimmed.
// A file that cannot be read, or is damaged, reads as empty and is never overwritten.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class IniFile {
public:
    enum class LoadStatus : std::uint8_t {
        empty,       // made in memory, or parsed from text
        loaded,      // read from its file
        missing,     // the file does not exist yet: saving creates it
        unreadable,  // exists but cannot be read (permissions, a folder, I/O error)
        damaged,     // holds binary garbage or is too large to be a settings file
    };

    IniFile();
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Read a file; never fails: problems show in load_status() and load_error().
    static IniFile load(const std::filesystem::path& file);
    // Parse text (LF, CRLF or CR line ends). Damaged text gives an empty, damaged object.
    static IniFile parse(std::string_view text);
    // The file's bytes as load() reads them; nothing when load() would find it missing,
    // unreadable or too large.
    static std::optional<std::string> read_text(const std::filesystem::path& file);
    // What load() gives for `file` when it holds `text`.
    static IniFile loaded_from(const std::filesystem::path& file, std::string_view text);

    LoadStatus load_status() const { return status_; }
    const std::string& load_error() const { return load_error_; }
    const std::filesystem::path& file() const { return file_; }

    // Reads. Section and key compare without regard to ASCII case.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string read_string(std::string_view section, std::string_view key,
                            std::string_view default_value) const;
    // Signed decimal, or hexadecimal after "$" or "0x" (8 hex digits give two's complement).
    // Anything else, or an absent key, gives the default.
    std::int32_t read_int(std::string_view section, std::string_view key,
                          std::int32_t default_value) const;
    // A number: true when not zero ("true"/"false" and "yes"/"no" are also understood).
    bool read_bool(std::string_view section, std::string_view key, bool default_value) const;

    bool has_section(std::string_view section) const;
    bool has_key(std::string_view section, std::string_view key) const;
    // In file order, spelled as stored.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Writes change the object only; save() puts them on disk. An existing key keeps its
    // stored spelling; new sections and keys are appended in the order written.
    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_int(std::string_view section, std::string_view key, std::int32_t value);
    void write_bool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    bool erase_key(std::string_view section, std::string_view key);
    bool erase_section(std::string_view section);

    // The text save() writes (LF line ends).
    std::string to_string() const;

    // Write to the file it was loaded from (or `target`) through a temporary file in the same
    // folder, flushed to disk and renamed into place. Refuses (false, error set) when the file
    // was unreadable or damaged when loaded, so its content is not lost.
    bool save(std::string* error = nullptr) const;
    bool save_as(const std::filesystem::path& target, std::string* error = nullptr) const;

    // Largest file taken as settings; anything bigger counts as damaged.
    static constexpr std::uintmax_t max_file_size = 16 * 1024 * 1024;

private:
    static IniFile read_file(const std::filesystem::path& file, std::string& text);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    LoadStatus status_ = LoadStatus::empty;
    std::string load_error_;
    std::filesystem::path file_;
};

// Write `content` to `target` through a temporary file in the same folder that is flushed
// to disk and renamed over the target, so a crash leaves either the old or the new file.
// The file keeps the permission bits of the file it replaces (new files: 0644 minus umask).
// A symbolic link is followed (the file it points to is replaced, the link stays); a device
// or a pipe is written in place.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content,
                           std::string* error = nullptr);

} // namespace varnok
