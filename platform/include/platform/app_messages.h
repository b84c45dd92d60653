#pragma once
// How running programs find each other: a single-instance lock per program and named
// messages ("VARNOK - MAXIMIZE IDE!") sent to every running program. Each program owns a
// Unix datagram socket in a private per-user folder; a broadcast goes to every socket there.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class AppMessages {
public:
    // Longest message name sent or accepted (names are short strings).
    static constexpr std::size_t max_message_length = 255;

    // `folder` holds the sockets and locks; default_folder() in programs, a temporary folder
    // in tests.
    explicit AppMessages(std::filesystem::path folder = default_folder());
    ~AppMessages();
    AppMessages(const AppMessages&) = delete;
    AppMessages& operator=(const AppMessages&) = delete;

    // $XDG_RUNTIME_DIR/varnok, or /tmp/varnok-<uid> when that variable names no folder.
    static std::filesystem::path default_folder();

    // Create the folder (mode 0700) or check it: it must be a real folder owned by this user
    // (a folder of this user with wider access is narrowed to 0700; one owned by anybody else
    // is refused). Then open this program's socket and remove sockets of programs that ended.
    bool open();
    bool is_open() const { return fd_ >= 0; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& socket_path() const { return socket_path_; }
    // The socket's descriptor, for a read notifier in the event loop (-1 when closed).
    int native_handle() const { return fd_; }

    // Names this program accepts. Like registered window messages they compare without
    // regard to ASCII case; other names received are dropped.
    void register_message(std::string_view name);
    bool is_registered(std::string_view name) const;

    // Take the single-instance lock named by `instance_name` (registered as a message too).
    // When another running program holds it, broadcast `instance_name` so that program comes
    // forward, and return true: the caller should end. The lock is held until
    // release_instance() or destruction; a crashed holder's lock is free again at once.
    bool another_instance_running(std::string_view instance_name);
    void release_instance();
    bool holds_instance() const { return lock_fd_ >= 0; }

    // Send `message` to every other program's socket in the folder; returns how many took it.
    // Sockets whose program has ended are removed on the way. Needs open().
    std::size_t broadcast(std::string_view message);

    // Hand every waiting registered message to `deliver` (with its registered spelling);
    // never blocks. Returns how many were delivered.
    std::size_t poll(const std::function<void(const std::string&)>& deliver);

    const std::string& last_error() const { return error_; }

private:
    bool prepare_folder();
    void remove_stale_sockets();
    void close();

    std::filesystem::path folder_;
    std::filesystem::path socket_path_;
    int fd_ = -1;
    int lock_fd_ = -1;
    std::vector<std::string> registered_;
    std::string error_;
};

// Lock file name used for an instance name (exposed for tests and diagnostics).
std::string instance_lock_file_name(std::string_view instance_name);

} // namespace varnok
