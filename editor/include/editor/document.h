#pragma once
// What an editor window knows about its file apart from the text: its name (a path, or
// "NONAME" and a number for a window never saved), the backup rule, saving without ever
// losing the only good copy, the syntax its name chooses, and the watch that notices another
// program changing the file on disk.
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/error_file.h"

namespace varnok::editor {

// ---- Untitled windows ------------------------------------------------------------------

inline constexpr std::string_view kUntitledPrefix = "NONAME";

// True when the name begins with "NONAME" (as written).
bool is_untitled(std::string_view name);
// The number after "NONAME" when the rest is a decimal number.
std::optional<int> untitled_number(std::string_view name);

// The numbers 1 to 255 handed to new untitled windows.
class UntitledNumbers {
public:
    // The lowest free number, now in use; 1 when all 255 are used.
    int take();
    // Give back the number of an untitled window's caption (0 to 255); other names give back
    // nothing.
    void release(std::string_view caption);
    bool in_use(int n) const { return n >= 0 && n < 256 && used_.test(static_cast<std::size_t>(n)); }

private:
    std::bitset<256> used_;
};

// ---- Backups and saving ----------------------------------------------------------------

// The backup extension of an extension with its dot: its fourth character and the dot are
// dropped and ".~" put in front (".asm" -> ".~as", ".c" -> ".~c", ".html" -> ".~htl", "" -> ".~").
std::string backup_extension(std::string_view extension);
// The backup file of `file`; nothing when it would be the file itself.
std::optional<std::filesystem::path> backup_name(const std::filesystem::path& file);

struct BackupResult {
    bool made = false;
    std::optional<MessageBox> box;  // a read-only backup file, or why no backup could be made
};
// Keep the file's present content under its backup name before it is saved. The file itself
// stays in place (a second name for it, or a copy), so a save that fails afterwards leaves it
// intact.
BackupResult make_backup(const std::filesystem::path& file);

struct SaveResult {
    bool ok = false;
    std::string message;  // why it failed, for the user
};
// Write `bytes` as `file`: into a temporary file beside it, flushed, then renamed over the
// old one, which keeps its permissions (a link is followed to the file it names). On failure
// the old file is untouched.
SaveResult save_file_bytes(const std::filesystem::path& file, std::string_view bytes);

// True when the file exists and may not be written by this user.
bool is_read_only_file(const std::filesystem::path& file);

// ---- Reading ----------------------------------------------------------------------------

// Files larger than this are not opened in an editor window.
inline constexpr std::uintmax_t kMaxEditorFileSize = 512u * 1024 * 1024;
// The editor control lays a line out as a whole each time it draws it: a line of megabytes
// (a binary file, one without line ends) would keep the window busy for minutes.
inline constexpr std::size_t kMaxEditorLineLength = 256u * 1024;

struct LoadedFile {
    enum class Status : std::uint8_t { ok, missing, unreadable, too_large, line_too_long };
    Status status = Status::missing;
    std::string bytes;
    std::string message;  // why it cannot be edited, for the user
    bool binary = false;  // holds NUL bytes
    std::size_t longest_line = 0;
};
// Read a file for an editor window: refused when it is larger than `max_size` or has a line
// longer than `max_line`.
LoadedFile load_file_bytes(const std::filesystem::path& file, std::uintmax_t max_size = kMaxEditorFileSize,
                           std::size_t max_line = kMaxEditorLineLength);
// The length of the longest line (line ends LF, CR LF or CR).
std::size_t longest_line_length(std::string_view bytes);

// ---- The file's date on disk -------------------------------------------------------------

struct FileStamp {
    std::int64_t modified_ns = 0;
    std::uintmax_t size = 0;
    std::uint64_t serial = 0;  // 0 for a real date; a stale mark otherwise
    bool operator==(const FileStamp&) const = default;
};
// The file's stamp; nothing when it does not exist or cannot be examined.
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

// Notices changes another program made to the file: the stamp known from the last load or
// save, and the stamp seen at the last check, so that one change is offered once.
class DiskWatch {
public:
    // The file was loaded or saved: its present stamp is the known one.
    void record(const std::filesystem::path& file);
    // The stamp to offer a reload for, or nothing (unchanged, already offered, or gone).
    std::optional<FileStamp> check(const std::filesystem::path& file);
    // The user declined the reload of `seen`: not offered again until the file changes again.
    void declined(const FileStamp& seen) { last_seen_ = seen; }
    // The user reloaded the file.
    void reloaded(const std::filesystem::path& file);
    // The next check offers a reload whatever the file's stamp (a tool is about to rewrite it).
    void mark_stale();

    const std::optional<FileStamp>& known() const { return known_; }

private:
    std::optional<FileStamp> known_;
    std::optional<FileStamp> last_seen_;
    std::uint64_t stale_serial_ = 0;
};

inline constexpr std::string_view kReloadQuestionFormat = "File '%s' has changed. Reload?";
std::string reload_question(std::string_view file_name);

// ---- Syntax -------------------------------------------------------------------------------

// The parser (1 to 6) for a file name: the syntax whose filter lists the name's extension
// (compared in upper case; the last match wins), else 6 (plain text). `filter_for_parser`
// gives each parser's filter text by its display name.
int choose_parser(std::string_view file_name, const std::function<std::string(std::string_view)>& filter_for_parser);

}  // namespace varnok::editor
