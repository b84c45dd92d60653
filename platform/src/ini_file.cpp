#include "platform/ini_file.h"
#include "platform/replacement_file.h"

#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <unordered_set>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // header-only use: no ICU needed for byte strings
#include <SimpleIni.h>

namespace varnok {
namespace fs = std::filesystem;

namespace {

// Section and key names compare as profile files compare them: ASCII letters without regard
// to case, every other byte as it is, whatever the program's locale. The C library's compare
// does it in one call where the parser's own would fold each character in turn.
locale_t c_locale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

struct NameLess {
    bool operator()(const char* a, const char* b) const { return ::strcasecmp_l(a, b, c_locale()) < 0; }
};

using Ini = CSimpleIniTempl<char, NameLess, SI_ConvertA<char>>;

} // namespace

struct IniFile::Impl {
    Ini ini{/*utf8*/ false, /*multikey*/ false, /*multiline*/ false};
    Impl() {
        ini.SetSpaces(false); // "KEY=value", as profile files are written
        // Surrounding quotes are stripped on read, as profile reads do; IniFile does that
        // itself so that what it writes reads back the same.
        ini.SetQuotes(false);
    }
};

namespace {

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Binary garbage (a crash while writing, a wrong file chosen) shows as control bytes that no
// text editor writes. Tab, line ends, form feed and the old end-of-file mark are allowed.
bool looks_damaged(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A)
            continue;
        return true;
    }
    return false;
}

bool parse_int(std::string_view text, std::int32_t& out) {
    std::string t(text::trim(text));
    std::string_view s = t;
    if (s.empty()) return false;
    int base = 10;
    if (s.front() == '$') {
        s.remove_prefix(1);
        base = 16;
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return false;
    if (base == 16) {
        std::uint64_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
        if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFFFFFFull) return false;
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }
    if (s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size() || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Lines end at LF, CR or CR LF; the end of `text` at `pos` and where the next line starts.
std::pair<std::size_t, std::size_t> line_at(std::string_view text, std::size_t pos) {
    const char* begin = text.data() + pos;
    const std::size_t left = text.size() - pos;
    const void* lf = std::memchr(begin, '\n', left);
    const std::size_t to_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
    const void* cr = std::memchr(begin, '\r', to_lf);
    const std::size_t end = pos + (cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : to_lf);
    std::size_t next = end + 1;
    if (cr && next < text.size() && text[next] == '\n') ++next;
    return {end, next};
}

// The parser underneath takes odd lines in ways that do not survive a save: a section
// line without its "]" runs on into the next lines, and the comments before it are then
// written again on every save, so the file grows each time it is read and saved. So every
// line is put in the one form it keeps through any number of saves before the parser sees
// it: "[name]", "; comment" or "key=value"; blank lines and lines of no kind (no "=", or
// nothing before it, a section line without a name) are dropped. A section line that lost
// its "]" names the section up to the end of the line, as the user meant. Profile reads
// find the first of several equal keys in a section, where the parser would keep the last,
// so later duplicates go too.
std::string normalized_profile_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    // Keys met so far: their section's folded name, a line end and their own folded name.
    std::unordered_set<std::string> seen;
    std::string section;
    std::string section_key;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto [end, next] = line_at(text, pos);
        std::string_view t = text::trim(text.substr(pos, end - pos));
        pos = next;
        // Editors on Windows start the file with a UTF-8 byte-order mark. The parser skips
        // one at the very start of its text only, so a line that begins with one would read
        // differently once it comes first: no line keeps one at its start.
        while (t.starts_with("\xEF\xBB\xBF")) t = text::trim(t.substr(3));
        if (t.empty()) continue;
        if (t.front() == ';' || t.front() == '#') {
            out += t;
        } else if (t.front() == '[') {
            const auto close = t.find(']');
            const std::string_view name = text::trim(t.substr(1, close == std::string_view::npos ? close : close - 1));
            // "[" or "[]" names nothing: the keys after it stay in the section before.
            if (name.empty()) continue;
            section = text::to_lower(name);
            out += '[';
            out += name;
            out += ']';
        } else {
            const auto eq = t.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = text::trim(t.substr(0, eq));
            if (key.empty()) continue;
            section_key = section;
            section_key += '\n';
            for (const char c : key) section_key += text::to_lower(c);
            if (!seen.insert(section_key).second) continue;
            out += key;
            out += '=';
            out += text::trim(t.substr(eq + 1));
        }
        out += '\n';
    }
    return out;
}

// Values are stored as the file spells them; a value with blanks at either end, or one that
// is itself in quotes, is written in quotes so it reads back as written.
std::string unquoted(std::string v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

std::string quoted_if_needed(std::string_view v) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool blank_ends = !v.empty() && (blank(v.front()) || blank(v.back()));
    const bool in_quotes = v.size() >= 2 && v.front() == '"' && v.back() == '"';
    if (blank_ends || in_quotes) return '"' + std::string(v) + '"';
    return std::string(v);
}

} // namespace

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

IniFile IniFile::parse(std::string_view text) {
    IniFile f;
    if (looks_damaged(text)) {
        f.status_ = LoadStatus::damaged;
        f.load_error_ = "the text holds binary data";
        return f;
    }
    // Line ends become LF on the way (bare CR included).
    const std::string copy = normalized_profile_text(text);
    if (f.impl_->ini.LoadData(copy) < 0) {
        f.impl_->ini.Reset();
        f.status_ = LoadStatus::damaged;
        f.load_error_ = "the text cannot be parsed";
    }
    return f;
}

// The whole file as load() takes it, or the status and message load() gives for it.
IniFile IniFile::read_file(const fs::path& file, std::string& text) {
    IniFile f;
    f.file_ = file;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            f.status_ = LoadStatus::missing;
        } else {
            f.status_ = LoadStatus::unreadable;
            f.load_error_ = "Cannot read " + file.string() + ": " + std::strerror(errno);
        }
        return f;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ::close(fd);
        f.status_ = LoadStatus::unreadable;
        f.load_error_ = "Cannot read " + file.string() + ": not a regular file";
        return f;
    }
    if (ok && static_cast<std::uintmax_t>(st.st_size) > max_file_size) {
        ::close(fd);
        f.status_ = LoadStatus::damaged;
        f.load_error_ = "Settings file " + file.string() + " is too large to be a settings file";
        return f;
    }
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > max_file_size) break;
    }
    const int read_errno = errno;
    ::close(fd);
    if (!ok) {
        f.status_ = LoadStatus::unreadable;
        f.load_error_ = "Cannot read " + file.string() + ": " + std::strerror(read_errno);
        return f;
    }
    if (text.size() > max_file_size) {
        f.status_ = LoadStatus::damaged;
        f.load_error_ = "Settings file " + file.string() + " is too large to be a settings file";
        return f;
    }
    f.status_ = LoadStatus::loaded;
    return f;
}

IniFile IniFile::load(const fs::path& file) {
    std::string text;
    IniFile f = read_file(file, text);
    if (f.status_ != LoadStatus::loaded) return f;
    return loaded_from(file, text);
}

std::optional<std::string> IniFile::read_text(const fs::path& file) {
    std::string text;
    if (read_file(file, text).status_ != LoadStatus::loaded) return std::nullopt;
    return text;
}

IniFile IniFile::loaded_from(const fs::path& file, std::string_view text) {
    IniFile parsed = parse(text);
    parsed.file_ = file;
    if (parsed.status_ == LoadStatus::damaged) {
        parsed.load_error_ = "Settings file " + file.string() + " is damaged (" + parsed.load_error_ + ")";
        return parsed;
    }
    parsed.status_ = LoadStatus::loaded;
    return parsed;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    const std::string s(section), k(key);
    const char* v = impl_->ini.GetValue(s.c_str(), k.c_str(), nullptr);
    if (!v) return std::nullopt;
    return unquoted(v);
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
    auto v = get(section, key);
    return v ? *v : std::string(default_value);
}

std::int32_t IniFile::read_int(std::string_view section, std::string_view key,
                               std::int32_t default_value) const {
    auto v = get(section, key);
    std::int32_t out = 0;
    if (v && parse_int(*v, out)) return out;
    return default_value;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool default_value) const {
    auto v = get(section, key);
    if (!v) return default_value;
    std::int32_t n = 0;
    if (parse_int(*v, n)) return n != 0;
    const std::string t = text::to_lower(text::trim(*v));
    if (t == "true" || t == "yes") return true;
    if (t == "false" || t == "no") return false;
    return default_value;
}

bool IniFile::has_section(std::string_view section) const {
    const std::string s(section);
    return impl_->ini.GetSection(s.c_str()) != nullptr;
}

bool IniFile::has_key(std::string_view section, std::string_view key) const {
    return get(section, key).has_value();
}

std::vector<std::string> IniFile::sections() const {
    Ini::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    names.sort(Ini::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& n : names) {
        // SimpleIni keeps an unnamed section for keys before the first header; profile files
        // have no such section.
        if (n.pItem && *n.pItem) out.emplace_back(n.pItem);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    const std::string s(section);
    Ini::TNamesDepend names;
    impl_->ini.GetAllKeys(s.c_str(), names);
    names.sort(Ini::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& n : names) out.emplace_back(n.pItem);
    return out;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    const std::string s(text::trim(section)), k(text::trim(key)), v(value);
    // Line breaks inside a value would split it into two lines on the next read, and other
    // control bytes would make the whole file read as damaged: all become blanks.
    std::string clean;
    clean.reserve(v.size());
    for (char c : v) clean.push_back(static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c);
    impl_->ini.SetValue(s.c_str(), k.c_str(), quoted_if_needed(clean).c_str());
}

void IniFile::write_int(std::string_view section, std::string_view key, std::int32_t value) {
    write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value) {
    write_string(section, key, value ? "1" : "0");
}

bool IniFile::erase_key(std::string_view section, std::string_view key) {
    const std::string s(section), k(key);
    return impl_->ini.Delete(s.c_str(), k.c_str(), true);
}

bool IniFile::erase_section(std::string_view section) {
    const std::string s(section);
    return impl_->ini.Delete(s.c_str(), nullptr);
}

std::string IniFile::to_string() const {
    std::string out;
    impl_->ini.Save(out, false);
    return out;
}

bool IniFile::save(std::string* error) const {
    if (file_.empty()) {
        set_error(error, "No file to save the settings to");
        return false;
    }
    return save_as(file_, error);
}

namespace {

// True when `file` already holds `text` byte for byte: a save that changes nothing (settings
// written back at every exit) then costs one small read instead of a write, two flushes to
// the disk and a rename.
bool holds_exactly(const fs::path& file, std::string_view text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string present;
    char buffer[4096];
    ssize_t n = 0;
    while (present.size() <= text.size() && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0)
            present.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return n >= 0 && present == text;
}

} // namespace

bool IniFile::save_as(const fs::path& target, std::string* error) const {
    if (status_ == LoadStatus::unreadable || status_ == LoadStatus::damaged) {
        set_error(error, "Settings not saved: " + load_error_ + "; the file is left unchanged.");
        return false;
    }
    const std::string text = to_string();
    if (holds_exactly(target, text))
        return true;
    return write_file_atomically(target, text, error);
}

namespace {

// Where a write lands: a symbolic link is followed, so that a link to a shared file (a counter,
// a settings file kept elsewhere) stays a link and the shared file changes.
fs::path write_destination(const fs::path& target) {
    fs::path p = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p;
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) return p;
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return p;
}

// A device or a pipe cannot be replaced by a renamed file: it is written as it is.
bool write_in_place(const fs::path& file, const fs::path& named, std::string_view content, std::string* error) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        set_error(error, "Cannot write " + named.string() + ": " + std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            set_error(error, "Cannot write " + named.string() + ": " + std::strerror(e));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        set_error(error, "Cannot write " + named.string() + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool write_file_atomically(const fs::path& named, std::string_view content, std::string* error) {
    const fs::path target = write_destination(named);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
        return write_in_place(target, named, content, error);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    ReplacementFile temp(target);
    if (!temp.ok()) {
        set_error(error, "Cannot write " + target.string() + ": " + std::strerror(temp.error()));
        return false;
    }
    const int fd = temp.fd();
    auto fail = [&](const char* what) {
        set_error(error, std::string("Cannot ") + what + " " + target.string() + ": " + std::strerror(errno));
        return false;
    };
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail("write");
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("write");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("flush");
    if (!temp.commit()) {
        set_error(error, "Cannot replace " + target.string() + ": " + std::strerror(temp.error()));
        return false;
    }
    // Make the rename itself durable.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace varnok
