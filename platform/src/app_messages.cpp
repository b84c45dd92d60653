/*
 * Passes short text messages between one user's running programs through datagram sockets in a
 * private folder, and tells by a file lock whether a named instance already runs. open() checks
 * the folder, clears the sockets of ended processes and binds its own; broadcast() sends to the
 * other socket files there; poll() hands on the texts that match a registered name. When
 * another_instance_running() finds the lock taken, it broadcasts the name, so the holder learns of
 * the second start at its next poll(). Set-up failures leave their text in error_.
 */
#include "platform/app_messages.h"

#include "platform/text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnok {
namespace fs = std::filesystem;

namespace {

// Keeps the socket names of several objects in one process apart, as their pid is the same.
std::atomic<unsigned> g_socket_sequence{0};

bool fill_address(const fs::path& path, sockaddr_un& addr) {
    const std::string s = path.string();
    // The comparison keeps room for the closing zero: where sun_path has 108 bytes, as on Linux,
    // 107 characters fit and 108 are refused, since a cut path would name another file.
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// Socket files are named "<pid>-<n>.sock"; 0 when the name is not one of ours.
pid_t socket_owner(const std::string& name) {
    if (name.size() < 6 || name.substr(name.size() - 5) != ".sock") return 0;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    // "4711-0.sock" gives 4711; "x-0.sock" has no number and "0-1.sock" no usable pid, so both
    // give 0. What stands between the dash and ".sock" is not checked.
    if (end == name.c_str() || *end != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only asks whether the pid exists. EPERM means a living process of
// another user, so ESRCH alone counts as gone.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

std::string instance_lock_file_name(std::string_view instance_name) {
    // FNV-1a over the case-folded name: instance names hold "/" and can be long.
    std::uint64_t h = 1469598103934665603ull;
    for (char c : instance_name) {
        // Folding case here agrees with iequals() in is_registered(), so "Tool" and "TOOL" share
        // one lock file. The cast keeps bytes above 127 from being sign-extended into the upper
        // bits of the hash.
        h ^= static_cast<unsigned char>(text::to_lower(c));
        h *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "instance-%016llx.lock", static_cast<unsigned long long>(h));
    return text;
}

AppMessages::AppMessages(fs::path folder) : folder_(std::move(folder)) {}

AppMessages::~AppMessages() {
    release_instance();
    close();
}

fs::path AppMessages::default_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // A relative value or a folder that does not exist falls through to /tmp, where the user id in
    // the name keeps users apart.
    if (runtime && runtime[0] == '/' && fs::is_directory(runtime, ec)) return fs::path(runtime) / "varnok";
    return fs::path("/tmp") / ("varnok-" + std::to_string(::getuid()));
}

bool AppMessages::prepare_folder() {
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = "Cannot create " + folder_.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat() does not follow a symbolic link, so a link in the folder's place fails the folder
    // check below instead of leading elsewhere. These checks also cover a folder that mkdir()
    // found already there.
    if (::lstat(folder_.c_str(), &st) != 0) {
        error_ = "Cannot check " + folder_.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error_ = "Refusing to use " + folder_.string() + ": it is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error_ = "Refusing to use " + folder_.string() + ": it belongs to another user";
        return false;
    }
    // Mode 0755 leaves 0055 under the mask and is narrowed to 0700; a folder already at 0700 skips
    // the chmod().
    if ((st.st_mode & 0077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) {
        error_ = "Refusing to use " + folder_.string() + ": others can reach it and it cannot be made private";
        return false;
    }
    return true;
}

bool AppMessages::open() {
    if (fd_ >= 0) return true;
    error_.clear();
    if (!prepare_folder()) return false;
    remove_stale_sockets();
    const fs::path path = folder_ / (std::to_string(::getpid()) + "-" +
                                     std::to_string(g_socket_sequence.fetch_add(1)) + ".sock");
    sockaddr_un addr{};
    if (!fill_address(path, addr)) {
        error_ = "Socket path too long: " + path.string();
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("Cannot create a message socket: ") + std::strerror(errno);
        return false;
    }
    ::unlink(path.c_str()); // a leftover of an earlier process with our pid
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error_ = "Cannot bind " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Set only after bind() has succeeded, so close() never unlinks a path this object did not
    // bind.
    fd_ = fd;
    socket_path_ = path;
    return true;
}

void AppMessages::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(socket_path_.c_str());
    }
    fd_ = -1;
    socket_path_.clear();
}

void AppMessages::remove_stale_sockets() {
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = socket_owner(name);
        // This process's own pid is skipped because another object in it may still be using that
        // socket. Lock files do not parse as socket names, so they stay.
        if (owner > 0 && owner != ::getpid() && process_gone(owner)) ::unlink(it->path().c_str());
    }
}

void AppMessages::register_message(std::string_view name) {
    // Longer names could never arrive, as poll() drops such datagrams; a name differing only in
    // case is a duplicate.
    if (name.empty() || name.size() > max_message_length || is_registered(name)) return;
    registered_.emplace_back(name);
}

bool AppMessages::is_registered(std::string_view name) const {
    for (const auto& r : registered_)
        if (text::iequals(r, name)) return true;
    return false;
}

bool AppMessages::another_instance_running(std::string_view instance_name) {
    register_message(instance_name);
    // An object that already holds its lock answers at once; a second flock() through a new
    // descriptor would conflict with its own.
    if (lock_fd_ >= 0) return false;
    if (!prepare_folder()) return false; // cannot tell: run, as a failed check did before
    const fs::path lock_path = folder_ / instance_lock_file_name(instance_name);
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "Cannot open " + lock_path.string() + ": " + std::strerror(errno);
        return false;
    }
    // The kernel drops the lock when the descriptor closes, even after a crash, so a lock file
    // left behind does not block the next start. LOCK_NB makes a held lock fail at once with
    // EWOULDBLOCK.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_fd_ = fd;
        // The name inside helps whoever looks at the folder; nothing reads it back.
        if (::ftruncate(fd, 0) == 0) {
            const std::string text = std::string(instance_name) + "\n";
            [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
        }
        return false;
    }
    // Saved first, because close() may change errno.
    const int e = errno;
    ::close(fd);
    if (e != EWOULDBLOCK) {
        error_ = "Cannot lock " + lock_path.string() + ": " + std::strerror(e);
        return false;
    }
    if (!is_open()) open();
    broadcast(instance_name);
    return true;
}

void AppMessages::release_instance() {
    // Closing the descriptor releases the lock; the file itself stays for the next start.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

std::size_t AppMessages::broadcast(std::string_view message) {
    if (message.empty() || message.size() > max_message_length) {
        error_ = "Message of " + std::to_string(message.size()) + " bytes not sent (1 to " +
                 std::to_string(max_message_length) + " allowed)";
        return 0;
    }
    if (fd_ < 0 && !open()) return 0;
    std::size_t delivered = 0;
    std::error_code ec;
    // Collected before sending, because the loop below unlinks dead sockets and would otherwise
    // change the folder while it is being read.
    std::vector<fs::path> targets;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (socket_owner(it->path().filename().string()) > 0 && it->path() != socket_path_)
            targets.push_back(it->path());
    }
    for (const fs::path& target : targets) {
        sockaddr_un addr{};
        if (!fill_address(target, addr)) continue;
        ssize_t n;
        do {
            n = ::sendto(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } while (n < 0 && errno == EINTR);
        // A datagram goes whole or not at all, so the count covers programs whose queue took the
        // message, not those that have read it.
        if (n == static_cast<ssize_t>(message.size())) {
            ++delivered;
        } else if (n < 0 && errno == ECONNREFUSED) {
            // Nobody is bound there any more: the program ended without cleaning up.
            ::unlink(target.c_str());
        }
        // EAGAIN: that program's queue is full (it is hung); it misses this message.
    }
    return delivered;
}

// Empties the queue without blocking. Texts matching no registered name are dropped and not
// counted.
std::size_t AppMessages::poll(const std::function<void(const std::string&)>& deliver) {
    if (fd_ < 0) return 0;
    std::size_t delivered = 0;
    char buffer[max_message_length + 1];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            break; // EAGAIN: nothing more waiting
        }
        // Over-long datagrams (MSG_TRUNC reports the full size) and empty ones are dropped.
        if (n == 0 || static_cast<std::size_t>(n) > max_message_length) continue;
        const std::string_view text(buffer, static_cast<std::size_t>(n));
        for (const auto& r : registered_) {
            if (text::iequals(r, text)) {
                ++delivered;
                // The callback gets the registered spelling, not the sender's, so it can compare
                // exactly.
                deliver(r);
                break;
            }
        }
    }
    return delivered;
}

} // namespace varnok
