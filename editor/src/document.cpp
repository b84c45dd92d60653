/*
 * Moves documents between disk and editor and keeps track of what is on disk. Saving and backing
 * up resolve symbolic links the same way, so both act on the same real file; make_backup has to
 * run before save_file_bytes if the backup is to hold the old content. Loading checks size and
 * line length and reports a status instead of handing over unusable bytes. DiskWatch compares
 * stamps taken by file_stamp to notice changes made from outside, while the remaining functions
 * deal with untitled captions and the choice of a parser by file extension.
 */
#include "editor/document.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "base/kstring.h"
#include "editor/syntax.h"
#include "platform/replacement_file.h"

namespace varnok::editor {
namespace fs = std::filesystem;

bool is_untitled(std::string_view name) { return name.rfind(kUntitledPrefix, 0) == 0; }

std::optional<int> untitled_number(std::string_view name) {
    if (!is_untitled(name)) return std::nullopt;
    const std::string_view rest = name.substr(kUntitledPrefix.size());
    // Nine digits give at most 999999999, which fits an int, so the loop below cannot overflow. A
    // bare prefix with no digits has no number.
    if (rest.empty() || rest.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Hands out the lowest free number, so a released one is reused first: with 1 and 3 in use the
// result is 2. When 1 to 255 are all taken the result is 1, which is then not unique.
int UntitledNumbers::take() {
    for (int n = 1; n <= 255; ++n) {
        if (!used_.test(static_cast<std::size_t>(n))) {
            used_.set(static_cast<std::size_t>(n));
            return n;
        }
    }
    return 1;
}

void UntitledNumbers::release(std::string_view caption) {
    // Captions that are not untitled names, and numbers above 255, are ignored before they can
    // reach used_ as an index.
    if (auto n = untitled_number(caption); n && *n >= 0 && *n <= 255) used_.reset(static_cast<std::size_t>(*n));
}

std::string backup_extension(std::string_view extension) {
    std::string e(extension);
    // The extension arrives with its dot. Its third letter is dropped, then the dot: ".cpp"
    // becomes ".cp", then "cp", and the result is ".~cp". ".html" gives ".~htl", ".c" gives ".~c",
    // and no extension gives ".~".
    if (e.size() >= 4) e.erase(3, 1);
    if (!e.empty()) e.erase(0, 1);
    return ".~" + e;
}

std::optional<fs::path> backup_name(const fs::path& file) {
    fs::path backup = file;
    backup.replace_extension(backup_extension(file.extension().string()));
    // Some names map to themselves, for example "a.~~~". Without this test make_backup would
    // remove the very file it is meant to keep.
    if (backup == file) return std::nullopt;
    return backup;
}

// Asks whether this process may write, rather than looking at mode bits. A file that does not
// exist counts as not read-only.
bool is_read_only_file(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) && ::access(file.c_str(), W_OK) != 0;
}

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// The file a save writes: a symbolic link is followed, so the link stays a link.
fs::path save_target(const fs::path& file) {
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        const fs::path target = fs::weakly_canonical(file, ec);
        if (!ec) return target;
    }
    // A link that cannot be resolved also ends here and is used under its own name.
    return file;
}

}  // namespace

// No backup and no box means there was nothing to do: the file is not a regular one yet, or it has
// no distinct backup name. A box is set only when a backup was due and failed.
BackupResult make_backup(const fs::path& file_in) {
    BackupResult r;
    std::error_code ec;
    const fs::path file = save_target(file_in);
    if (!fs::is_regular_file(file, ec)) return r;
    const auto backup = backup_name(file);
    if (!backup) return r;
    if (is_read_only_file(*backup)) {
        r.box = MessageBox{MessageBox::Kind::information,
                           "Error saving backup file: " + backup->string() + " - File is read-only."};
        return r;
    }
    // A hard link cannot be created over an existing name, so the previous backup goes first. If
    // an earlier save failed after its backup was made, both names still refer to one file, and
    // removing the name separates them.
    fs::remove(*backup, ec);
    // A second name for the present file: the save renames a new file over the old name, and
    // the backup keeps the old content without a copy.
    fs::create_hard_link(file, *backup, ec);
    if (ec) {
        // Some file systems have no hard links; a real copy is the second try, and only its error
        // is reported.
        ec.clear();
        fs::copy_file(file, *backup, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        r.box = MessageBox{MessageBox::Kind::information,
                           "Error saving backup file: " + backup->string() + " - " + ec.message() + "."};
        return r;
    }
    r.made = true;
    return r;
}

// The new content goes to a replacement file, and the old name is taken over only by commit(),
// after every other step has succeeded. The order write, fchmod, fsync, commit must stay.
SaveResult save_file_bytes(const fs::path& file_in, std::string_view bytes) {
    SaveResult r;
    const fs::path file = save_target(file_in);
    const std::string name = file_in.string();
    auto fail = [&](int e) {
        r.ok = false;
        r.message = "Cannot save file (" + name + ") .  " + errno_text(e) + ".";
        return r;
    };
    struct stat old {};
    const bool existed = ::stat(file.c_str(), &old) == 0;
    // Directories, devices and pipes are refused, since renaming a regular file over a device
    // would replace the device itself.
    if (existed && !S_ISREG(old.st_mode)) return fail(EISDIR);

    ReplacementFile temp(file);
    if (!temp.ok()) return fail(temp.error());
    const int fd = temp.fd();
    std::size_t done = 0;
    // write() may accept only part of the data, so each turn continues at done. Empty input skips
    // the loop and saves an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // The new file gets the old one's permissions; a new file those of a newly created one.
    mode_t mode = 0;
    if (existed) {
        mode = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once; it belongs to the
        // whole process. A mask of 022 gives 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);
    // Data must reach the disk before the rename, or a crash could leave the name pointing at
    // incomplete content.
    if (::fsync(fd) != 0) return fail(errno);
    if (!temp.commit()) return fail(temp.error());
    r.ok = true;
    return r;
}

// Lengths are in bytes and exclude the line ends. In "ab\r\ncde" the CR closes a line of 2, the
// empty rest before the LF counts 0, and "cde" gives the result 3.
std::size_t longest_line_length(std::string_view bytes) {
    std::size_t longest = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        // A lone CR also ends a line.
        const char* start = p;
        while (const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(stop - start)))) {
            longest = std::max(longest, static_cast<std::size_t>(cr - start));
            start = cr + 1;
        }
        longest = std::max(longest, static_cast<std::size_t>(stop - start));
        p = lf ? lf + 1 : end;
    }
    return longest;
}

LoadedFile load_file_bytes(const fs::path& file, std::uintmax_t max_size, std::size_t max_line) {
    LoadedFile out;
    TextFile t = read_text_file(file, max_size);
    switch (t.status) {
    case TextFile::Status::ok: out.status = LoadedFile::Status::ok; break;
    case TextFile::Status::missing: out.status = LoadedFile::Status::missing; break;
    case TextFile::Status::unreadable: out.status = LoadedFile::Status::unreadable; break;
    case TextFile::Status::too_large: out.status = LoadedFile::Status::too_large; break;
    }
    out.message = t.error;
    if (out.status == LoadedFile::Status::too_large)
        out.message = "The file " + file.string() + " is too large to edit (more than " +
                      std::to_string(max_size / (1024 * 1024)) + " MB).";
    if (out.status != LoadedFile::Status::ok) return out;
    out.bytes = std::move(t.text);
    // A NUL byte alone does not reject the file; the flag is passed on and alters the wording of
    // the message below.
    out.binary = out.bytes.find('\0') != std::string::npos;
    out.longest_line = longest_line_length(out.bytes);
    // A line of exactly max_line bytes is still accepted. On rejection the bytes are dropped,
    // while binary and longest_line stay set.
    if (out.longest_line > max_line) {
        out.status = LoadedFile::Status::line_too_long;
        out.message = "The file " + file.string() + (out.binary ? " is not a text file: it has" : " has") +
                      " a line of " + std::to_string(out.longest_line) + " bytes; lines longer than " +
                      std::to_string(max_line) + " bytes cannot be edited. The file was not opened.";
        out.bytes.clear();
    }
    return out;
}

std::optional<FileStamp> file_stamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp s;
    // Nanoseconds let two writes within one second differ where the file system stores such fine
    // times.
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = static_cast<std::uintmax_t>(st.st_size);
    return s;
}

void DiskWatch::record(const fs::path& file) { known_ = file_stamp(file); }

std::optional<FileStamp> DiskWatch::check(const fs::path& file) {
    const auto now = file_stamp(file);
    // A missing file is not reported as a change, and the remembered stamps stay as they were.
    if (!now) return std::nullopt;
    if ((known_ && *now == *known_) || (last_seen_ && *now == *last_seen_)) {
        last_seen_ = now;
        return std::nullopt;
    }
    // last_seen_ is left alone here, so the same change is returned by each check until record()
    // or reloaded() accepts it.
    return now;
}

void DiskWatch::reloaded(const fs::path& file) {
    record(file);
    // Replaces the stamp seen before the reload; otherwise check() would still accept a file that
    // went back to it.
    last_seen_ = known_;
}

void DiskWatch::mark_stale() {
    // A stamp no file has: the next check sees a difference whatever the file's date.
    FileStamp stale;
    // Both stamps are replaced because check() accepts a match with either.
    stale.serial = ++stale_serial_;
    known_ = stale;
    last_seen_ = stale;
}

std::string reload_question(std::string_view file_name) { return "File '" + std::string(file_name) + "' has changed. Reload?"; }

// Returns a position in kParserNames counted from 1, or 6 when nothing matches. The search does
// not stop at a match, so the last parser listing the extension wins.
int choose_parser(std::string_view file_name, const std::function<std::string(std::string_view)>& filter_for_parser) {
    int parser = 6;
    const std::string name = fs::path(std::string(file_name)).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || !filter_for_parser) return parser;
    const std::string extension = upper_case(name.substr(dot + 1));
    // Star, dot and semicolon are delimiters, so a filter such as "*.asm;*.inc" is reduced to the
    // bare words asm and inc.
    const CharSet delimiters = make_char_set(" *,.:;?\\|");
    for (std::size_t i = 0; i < kParserNames.size(); ++i) {
        const std::string filter = filter_for_parser(kParserNames[i]);
        const std::size_t words = word_count(filter, delimiters);
        for (std::size_t w = 1; w <= words; ++w) {
            const std::string word = trim_blanks(extract_word(w, filter, delimiters));
            if (word.empty()) break;
            if (upper_case(word) == extension) parser = static_cast<int>(i) + 1;
        }
    }
    return parser;
}

}  // namespace varnok::editor
