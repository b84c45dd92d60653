/*
 * Reads and writes settings in INI files, and keeps parsed copies so that repeated reads need not
 * parse again. Reads go through read_path and load_parsed_ini, which shares const IniFile objects
 * from a small cache guarded by one mutex. Writes load a private copy through write_path, edit it
 * and save it without touching the cache; a later read compares the version on disk. Unreadable or
 * damaged files give a status line, and value reads then answer with the caller's default.
 */
#include "shell/ini_access.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok {

namespace {

constexpr std::string_view kIniError = "Error reading from INI File";

bool has_directory(std::string_view file) { return !just_path_name(file).empty(); }

// What tells one version of a file from another without reading it.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed_ns = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileVersion&) const = default;
};

// A missing file, a directory or another non-regular file gives nullopt, and load_parsed_ini then
// loads without the cache. stat follows symbolic links, so the version is that of the target.
std::optional<FileVersion> version_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileVersion{st.st_dev, st.st_ino, st.st_size,
                       std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec,
                       std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// The few settings files a program reads, each parsed once per version on disk.
struct ParsedFile {
    std::filesystem::path path;
    FileVersion version;
    std::shared_ptr<const IniFile> ini;
    // The bytes parsed, kept while the file is too fresh for its times to tell a same-sized
    // rewrite in the same tick: such a file is read again and compared, though not parsed.
    std::optional<std::string> fresh_text;
};
constexpr std::size_t kParsedFiles = 8;

std::mutex& parsed_lock() {
    static std::mutex lock;
    return lock;
}

std::vector<ParsedFile>& parsed_files() {
    static std::vector<ParsedFile> files;
    return files;
}

} // namespace

// A name with a directory is resolved against the working directory, a bare one against the
// program directory. If resolve_path finds nothing the path is still built, so that a first write
// has a place to go.
std::filesystem::path IniAccess::write_path(std::string_view file) const {
    if (has_directory(file)) {
        if (auto found = resolve_path(file, state_.working_directory)) return *found;
        return std::filesystem::path(normalize_separators(file));
    }
    const std::filesystem::path dir(state_.program_directory);
    if (auto found = resolve_path(file, dir)) return *found;
    return dir / std::string(file);
}

// The data directory serves only reads of bare names missing from the program directory. Once the
// program directory has a file of that name, it hides the one in the data directory.
std::filesystem::path IniAccess::read_path(std::string_view file) const {
    const auto path = write_path(file);
    if (has_directory(file) || std::filesystem::exists(path) || state_.data_directory.empty())
        return path;
    if (auto found = resolve_path(file, std::filesystem::path(state_.data_directory))) return *found;
    return path;
}

// Replaces an entry for the same path, so a path occurs at most once, then drops the entry stored
// longest ago if eight are still held. A hit does not move an entry, so the order is that of
// storing, not of use. Callers holding the shared_ptr keep a dropped IniFile alive.
void keep_parsed(ParsedFile file) {
    const std::lock_guard<std::mutex> held(parsed_lock());
    auto& files = parsed_files();
    std::erase_if(files, [&](const ParsedFile& p) { return p.path == file.path; });
    if (files.size() >= kParsedFiles) files.erase(files.begin());
    files.push_back(std::move(file));
}

// The lock is held just for the lookup and the store, so two threads may parse the same file at
// once; the later store replaces the earlier one. The result is not null but may be in a failed
// load state, which callers must check; such a result is not cached.
std::shared_ptr<const IniFile> load_parsed_ini(const std::filesystem::path& path) {
    const std::optional<FileVersion> version = version_of(path);
    if (!version) return std::make_shared<const IniFile>(IniFile::load(path));
    std::optional<ParsedFile> kept;
    {
        const std::lock_guard<std::mutex> held(parsed_lock());
        // Copied out under the lock, since another thread may erase the entry once it is released.
        for (const ParsedFile& p : parsed_files())
            if (p.path == path && p.version == *version) kept = p;
    }
    if (kept && !kept->fresh_text) return kept->ini;
    // File times are coarse: within a second of its last change a same-sized rewrite in the
    // same tick would look unchanged, so a fresh file's bytes decide (a start reads its newly
    // made desktop a hundred times).
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The later of the two times counts, because setting a modification time back, as copying
    // tools do, still moves the change time. A time in the future gives a negative age and counts
    // as fresh.
    const bool settled = now_ns - std::max(version->changed_ns, version->modified_ns) > 1'000'000'000;
    if (!settled) {
        std::optional<std::string> text = IniFile::read_text(path);
        if (!text) return std::make_shared<const IniFile>(IniFile::load(path));
        if (kept && *kept->fresh_text == *text) return kept->ini;
        auto ini = std::make_shared<const IniFile>(IniFile::loaded_from(path, *text));
        if (ini->load_status() == IniFile::LoadStatus::loaded) keep_parsed({path, *version, ini, std::move(text)});
        return ini;
    }
    auto ini = std::make_shared<const IniFile>(IniFile::load(path));
    if (ini->load_status() != IniFile::LoadStatus::loaded) return ini;
    // Kept only when the file did not change while it was read.
    if (version_of(path) == version) keep_parsed({path, *version, ini, std::nullopt});
    return ini;
}

// Null is the answer for an unreadable or damaged file, after the status line is written, so
// callers must test for it before reading a value.
std::shared_ptr<const IniFile> IniAccess::load_for_read(std::string_view file) {
    auto ini = load_parsed_ini(read_path(file));
    switch (ini->load_status()) {
    case IniFile::LoadStatus::unreadable:
    case IniFile::LoadStatus::damaged:
        state_.write_status_line(kIniError);
        return nullptr;
    default:
        return ini;
    }
}

bool IniAccess::save(IniFile& ini) {
    if (ini.save()) return true;
    state_.write_status_line(kIniError);
    return false;
}

template <class Edit>
void IniAccess::edit(std::string_view file, Edit edit_fn) {
    // Loads from disk rather than through the cache, whose objects are shared and const; the edit
    // needs its own copy.
    IniFile ini = IniFile::load(write_path(file));
    if (ini.load_status() == IniFile::LoadStatus::unreadable ||
        ini.load_status() == IniFile::LoadStatus::damaged) {
        // A file that cannot be read is never overwritten: its content would be lost.
        state_.write_status_line(kIniError);
        return;
    }
    edit_fn(ini);
    save(ini);
}

// Several changes made in edit_fn cost one load and one save, and are written together.
void IniAccess::ini_edit(std::string_view file, const std::function<void(IniFile&)>& edit_fn) {
    edit(file, [&](IniFile& ini) { edit_fn(ini); });
}

std::string IniAccess::ini_read_string(std::string_view file, std::string_view section,
                                       std::string_view key, std::string_view default_value,
                                       bool) {
    const auto ini = load_for_read(file);
    if (!ini) return std::string(default_value);
    // Section and key are upper-cased here and in the matching write method, so callers may use
    // either case. The value is cut to kShortStringMax characters.
    return ini->read_string(upper_case(section), upper_case(key), default_value)
        .substr(0, kShortStringMax);
}

void IniAccess::ini_write_string(std::string_view file, std::string_view section,
                                 std::string_view key, std::string_view value, bool) {
    edit(file, [&](IniFile& ini) { ini.write_string(upper_case(section), upper_case(key), value); });
}

std::int32_t IniAccess::ini_read_integer(std::string_view file, std::string_view section,
                                         std::string_view key, std::int32_t default_value, bool) {
    const auto ini = load_for_read(file);
    if (!ini) return default_value;
    return ini->read_int(upper_case(section), upper_case(key), default_value);
}

void IniAccess::ini_write_integer(std::string_view file, std::string_view section,
                                  std::string_view key, std::int32_t value, bool) {
    edit(file, [&](IniFile& ini) { ini.write_int(upper_case(section), upper_case(key), value); });
}

bool IniAccess::ini_read_bool(std::string_view file, std::string_view section,
                              std::string_view key, bool default_value, bool) {
    const auto ini = load_for_read(file);
    if (!ini) return default_value;
    return ini->read_bool(upper_case(section), upper_case(key), default_value);
}

void IniAccess::ini_write_bool(std::string_view file, std::string_view section,
                               std::string_view key, bool value, bool) {
    edit(file, [&](IniFile& ini) { ini.write_bool(upper_case(section), upper_case(key), value); });
}

void IniAccess::write_window_layout(std::string_view file, std::string_view window_name,
                                    const WindowLayout& l, const ScreenInfo& screen, bool) {
    const std::string name = trim_blanks(window_name);
    // One edit, so the layout and the screen it was made for are saved together.
    edit(file, [&](IniFile& ini) {
        ini.write_int("VIDEO MODE", "HEIGHT", screen.height);
        ini.write_int("VIDEO MODE", "WIDTH", screen.width);
        ini.write_int("VIDEO MODE", "FONTSIZE", screen.pixels_per_inch);
        ini.write_int(name, name + "_LEFT", l.left);
        ini.write_int(name, name + "_WIDTH", l.width);
        ini.write_int(name, name + "_TOP", l.top);
        ini.write_int(name, name + "_HEIGHT", l.height);
        ini.write_int(name, name + "_STATE", l.state);
        ini.write_bool(name, name + "_VISIBLE", l.visible);
        ini.write_int(name, name + "_DATA1", l.data1);
        ini.write_int(name, name + "_DATA2", l.data2);
        ini.write_int(name, name + "_DATA3", l.data3);
    });
}

void IniAccess::read_window_layout(std::string_view file, std::string_view window_name,
                                   WindowLayout& l, bool) {
    const std::string name = trim_blanks(window_name);
    const auto found = load_for_read(file);
    if (!found) return;
    const IniFile& ini = *found;
    // The present value goes in as the default, so a missing key leaves that field as the caller
    // set it.
    l.left = ini.read_int(name, name + "_LEFT", l.left);
    l.width = ini.read_int(name, name + "_WIDTH", l.width);
    l.top = ini.read_int(name, name + "_TOP", l.top);
    l.height = ini.read_int(name, name + "_HEIGHT", l.height);
    l.state = ini.read_int(name, name + "_STATE", l.state);
    l.visible = ini.read_bool(name, name + "_VISIBLE", l.visible);
    l.data1 = ini.read_int(name, name + "_DATA1", l.data1);
    l.data2 = ini.read_int(name, name + "_DATA2", l.data2);
    l.data3 = ini.read_int(name, name + "_DATA3", l.data3);
}

} // namespace varnok
