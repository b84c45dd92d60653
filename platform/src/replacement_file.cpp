#include "platform/replacement_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandom = 6;  // the Xs mkostemps replaces

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

bool random_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_replacement_name(std::string_view file_name, std::string_view target_name) {
    // "." + target_name + "." + six random characters + ".tmp"
    if (target_name.empty() || file_name.size() != target_name.size() + 2 + kRandom + kSuffix.size()) return false;
    if (file_name.front() != '.' || file_name.substr(1, target_name.size()) != target_name) return false;
    std::string_view rest = file_name.substr(1 + target_name.size());
    if (rest.front() != '.' || !rest.ends_with(kSuffix)) return false;
    for (char c : rest.substr(1, kRandom))
        if (!random_char(c)) return false;
    return true;
}

std::size_t remove_stale_replacements(const fs::path& target) {
    const std::string name = target.filename().string();
    std::size_t removed = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder_of(target), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path file = it->path();
        if (!is_replacement_name(file.filename().string(), name)) continue;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        // Only a file no writer holds: its writer ended without renaming it.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
            ::unlink(file.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    remove_stale_replacements(target);
    const std::string pattern =
        (folder_of(target) / ("." + target.filename().string() + "." + std::string(kRandom, 'X') + std::string(kSuffix)))
            .string();
    // Another save's clean-up may take a new file for a stale one in the moment before it is
    // locked; a file found removed once locked is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = pattern;
        const int fd = ::mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        int rc;
        do rc = ::flock(fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        struct stat st {};
        if (rc == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            fd_ = fd;
            path_ = name;
            return;
        }
        error_ = rc != 0 ? errno : ENOENT;
        if (rc != 0) ::unlink(name.c_str());
        ::close(fd);
    }
}

ReplacementFile::~ReplacementFile() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

bool ReplacementFile::commit() {
    if (fd_ < 0) return false;
    // Renamed while locked: a clean-up never sees it unlocked under its temporary name.
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;  // the destructor removes it
    }
    ::close(fd_);
    fd_ = -1;
    return true;
}

}  // namespace varnok
