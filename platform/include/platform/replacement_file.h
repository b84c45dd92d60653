#pragma once
// The temporary file a save writes before renaming it over the file it replaces, so that the
// only good copy is never lost. It lies beside that file as ".NAME.XXXXXX.tmp" (NAME the
// file's own name, XXXXXX random), and its writer holds a lock on it for as long as it is
// there. A writer that was killed leaves its file behind unlocked: the next save to the same
// file removes such files first, deciding by the lock alone (a live writer's file is locked,
// however long it takes).
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace varnok {

class ReplacementFile {
public:
    // Creates the temporary file for `target` (a plain file's path; links already followed),
    // after removing those that writers no longer hold. Check ok().
    explicit ReplacementFile(const std::filesystem::path& target);
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The errno of the failed creation or commit.
    int error() const { return error_; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Renames the file over the target, still holding the lock, then closes it. False with
    // error() set when the rename failed (the temporary file is then removed).
    bool commit();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    int error_ = 0;
};

// True when `file_name` is a temporary file name of a save to a file named `target_name`.
bool is_replacement_name(std::string_view file_name, std::string_view target_name);

// Removes the temporary files of saves to `target` that no writer holds; the number removed.
std::size_t remove_stale_replacements(const std::filesystem::path& target);

}  // namespace varnok
