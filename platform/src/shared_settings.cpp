/*
 * Keeps string, integer and boolean settings in one ini file that several processes can share,
 * with the key path serving as the section name. Reads load the file afresh on every call and take
 * no lock, so nothing is cached between calls. Writes and erasures all go through modify, which
 * takes an exclusive lock, loads the current file, applies a change to that copy and saves it only
 * if the change reports that something differs.
 */
#include "platform/shared_settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace varnok {
namespace fs = std::filesystem;

namespace {

// Strips backslashes and spaces from both ends but keeps the inner ones, so "\Tools\Port\" and
// "Tools\Port" name the same section. A path made only of these characters gives an empty name.
std::string section_name(std::string_view key_path) {
    while (!key_path.empty() && (key_path.front() == '\\' || key_path.front() == ' '))
        key_path.remove_prefix(1);
    while (!key_path.empty() && (key_path.back() == '\\' || key_path.back() == ' '))
        key_path.remove_suffix(1);
    return std::string(key_path);
}

// Holds the advisory lock on the lock file beside registry.ini for one read-modify-write.
class FileLock {
public:
    // Blocks until the lock is granted, with no time limit. On failure fd_ is -1 and error_ has
    // the reason, so test held() before relying on the lock.
    explicit FileLock(const fs::path& lock_file) {
        fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = "Cannot open the lock file " + lock_file.string() + ": " + std::strerror(errno);
            return;
        }
        int rc;
        // A signal handler that runs during the wait makes flock fail with EINTR; the wait then
        // goes on.
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            error_ = "Cannot lock " + lock_file.string() + ": " + std::strerror(errno);
            ::close(fd_);
            // Makes held() false and keeps the destructor from closing the descriptor a second
            // time.
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    // A copy would close the same descriptor twice, and the first close would drop the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace

SharedSettings::SharedSettings(fs::path file) : file_(std::move(file)) {}

SharedSettings SharedSettings::in_config_folder(const AppPaths& paths) {
    return SharedSettings(paths.config_dir() / file_name);
}

std::optional<std::string> SharedSettings::read(std::string_view key_path,
                                                std::string_view value_name) const {
    // Writers replace the file by rename, so a plain read sees a whole version.
    return IniFile::load(file_).get(section_name(key_path), value_name);
}

std::string SharedSettings::read_string(std::string_view key_path, std::string_view value_name,
                                        std::string_view default_value) const {
    return IniFile::load(file_).read_string(section_name(key_path), value_name, default_value);
}

std::int32_t SharedSettings::read_int(std::string_view key_path, std::string_view value_name,
                                      std::int32_t default_value) const {
    return IniFile::load(file_).read_int(section_name(key_path), value_name, default_value);
}

bool SharedSettings::read_bool(std::string_view key_path, std::string_view value_name,
                               bool default_value) const {
    return IniFile::load(file_).read_bool(section_name(key_path), value_name, default_value);
}

std::vector<std::string> SharedSettings::value_names(std::string_view key_path) const {
    return IniFile::load(file_).keys(section_name(key_path));
}

bool SharedSettings::key_exists(std::string_view key_path) const {
    return IniFile::load(file_).has_section(section_name(key_path));
}

// The change gets the loaded file and returns true if it altered it. A false from the change still
// counts as success here, while a false from modify means failure.
template <class Change>
bool SharedSettings::modify(Change&& change) {
    error_.clear();
    std::error_code ec;
    // The folder has to exist before the lock file can be created in it. A bare file name has no
    // parent, so there is nothing to create.
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        error_ = "Cannot create " + file_.parent_path().string() + ": " + ec.message();
        return false;
    }
    // The lock sits on a separate file, such as registry.ini.lock, because a save replaces the
    // settings file by rename: a lock on the replaced file would not hold off a process that opens
    // the new one.
    FileLock lock(fs::path(file_.string() + ".lock"));
    if (!lock.held()) {
        error_ = lock.error();
        return false;
    }
    // Load only once the lock is held, or a value just saved by another writer would be
    // overwritten from an older copy.
    IniFile ini = IniFile::load(file_);
    if (!change(ini)) return true; // nothing to change
    if (!ini.save(&error_)) return false;
    return true;
}

bool SharedSettings::write_string(std::string_view key_path, std::string_view value_name,
                                  std::string_view value) {
    const std::string section = section_name(key_path);
    return modify([&](IniFile& ini) {
        // An equal value is skipped only if the file was really loaded; with any other load status
        // the value is written and saved.
        if (ini.get(section, value_name) == std::optional<std::string>(std::string(value)) &&
            ini.load_status() == IniFile::LoadStatus::loaded)
            return false;
        ini.write_string(section, value_name, value);
        return true;
    });
}

bool SharedSettings::write_int(std::string_view key_path, std::string_view value_name, std::int32_t value) {
    return write_string(key_path, value_name, std::to_string(value));
}

bool SharedSettings::write_bool(std::string_view key_path, std::string_view value_name, bool value) {
    return write_string(key_path, value_name, value ? "1" : "0");
}

bool SharedSettings::erase_value(std::string_view key_path, std::string_view value_name) {
    const std::string section = section_name(key_path);
    // The result of erase_key decides whether the file is saved.
    return modify([&](IniFile& ini) { return ini.erase_key(section, value_name); });
}

bool SharedSettings::erase_key(std::string_view key_path) {
    const std::string section = section_name(key_path);
    return modify([&](IniFile& ini) { return ini.erase_section(section); });
}

} // namespace varnok
