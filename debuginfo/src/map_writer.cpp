/*
 * Writes MAP images in the current or the older variant, to a file or just to memory. A factory
 * function creates the State and writes the header, the add and write calls append through
 * State::put(), and finish() fills in the counts and closes. In the current variant all file names
 * must come before the first entry. The first error met while writing is kept in State and blocks
 * later output, so a caller may make a series of calls and look at the result of finish() alone.
 */
#include "debuginfo/map_writer.h"

#include <cstdio>

#include "platform/text.h"

namespace varnok::debuginfo {

namespace {

// A deleter cannot report a failed close, so finish() releases the file and calls fclose itself;
// this one serves the path where the output is given up.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string_view cut_name(std::string_view name, std::size_t limit) {
    // A 0 byte would end the name early in every reader; cut there so the file stays sound.
    if (auto zero = name.find('\0'); zero != std::string_view::npos) name = name.substr(0, zero);
    return name.substr(0, std::min(name.size(), limit));
}

}  // namespace

struct MapFileWriter::State {
    MapVariant variant = MapVariant::current;
    // Stays null for an in-memory writer, which is why to_file is tested before the file is used.
    std::unique_ptr<std::FILE, FileCloser> file;
    bool to_file = false;
    bool open = false;
    MapWriteError error = MapWriteError::none;
    std::string bytes;
    // Also acts as the switch that ends the file name section: once it is above 0, add_file_name()
    // refuses.
    std::uint32_t entries = 0;
    std::uint32_t files = 0;
    std::uint8_t chain = kOlderMapSeed;  // previous plain byte of the older variant

    // Keeps the first error, since later ones are usually its consequences, and returns that one
    // and not necessarily the one passed in.
    MapWriteError fail(MapWriteError e) {
        if (error == MapWriteError::none) error = e;
        return error;
    }

    // Each output byte passes through here and is kept in bytes even when a file is written, so
    // the image can be read back in both modes. Since a failed write is remembered, nothing is
    // appended after a gap.
    MapWriteError put(std::string_view data) {
        if (error != MapWriteError::none) return error;
        if (!open) return fail(MapWriteError::closed);
        bytes.append(data);
        if (to_file && std::fwrite(data.data(), 1, data.size(), file.get()) != data.size())
            return fail(MapWriteError::write_failed);
        return MapWriteError::none;
    }

    // Reports misuse without recording it. A call for the wrong variant is refused, but the writer
    // stays usable for correct calls.
    MapWriteError check(MapVariant wanted) {
        if (error != MapWriteError::none) return error;
        if (!open) return MapWriteError::closed;
        if (variant != wanted) return MapWriteError::wrong_variant;
        return MapWriteError::none;
    }

    // The current variant needs a first file name at once, so even an empty one takes a 0 byte and
    // counts as file 1. The older variant has no counts to fill in, and its header is written
    // plain, without touching chain.
    void write_header(std::string_view first_file_name) {
        std::string h;
        if (variant == MapVariant::current) {
            h.append(kMapMagic);
            h.push_back(static_cast<char>(kMapEndOfText));
            h.push_back(0);  // entry count, filled in by finish()
            h.push_back(0);
            h.push_back(1);  // file count
            h.append(cut_name(first_file_name, kMapMaxFileName));
            h.push_back(0);
            files = 1;
        } else {
            h.append(kOlderMapHeader);
            h.push_back(static_cast<char>(kMapEndOfText));
        }
        put(h);
    }
};

// Moving leaves the source with a null state_. After that just is_open(), abandon(), assignment
// and destruction test for null; the other methods need a writer that still owns its state.
MapFileWriter::MapFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
MapFileWriter::MapFileWriter(MapFileWriter&&) noexcept = default;
MapFileWriter& MapFileWriter::operator=(MapFileWriter&& other) noexcept {
    if (this != &other) {
        abandon();
        state_ = std::move(other.state_);
    }
    return *this;
}
// Dropping a writer does not finish it. A current-variant file then keeps the entry count 0 from
// its header, which MapFileMap reports as empty.
MapFileWriter::~MapFileWriter() { abandon(); }

// Failure to create the file comes back as a closed writer whose error() is create_failed. Later
// calls return that same error, so the caller can test once at the end.
MapFileWriter MapFileWriter::create(const std::filesystem::path& path, MapVariant variant,
                                    std::string_view first_file_name) {
    auto s = std::make_unique<State>();
    s->variant = variant;
    s->to_file = true;
    s->file.reset(std::fopen(path.c_str(), "wb"));
    if (!s->file) {
        s->error = MapWriteError::create_failed;
        return MapFileWriter(std::move(s));
    }
    s->open = true;
    s->write_header(first_file_name);
    return MapFileWriter(std::move(s));
}

MapFileWriter MapFileWriter::in_memory(MapVariant variant, std::string_view first_file_name) {
    auto s = std::make_unique<State>();
    s->variant = variant;
    s->open = true;
    s->write_header(first_file_name);
    return MapFileWriter(std::move(s));
}

MapVariant MapFileWriter::variant() const { return state_->variant; }
bool MapFileWriter::is_open() const { return state_ && state_->open; }
MapWriteError MapFileWriter::error() const { return state_->error; }
std::uint32_t MapFileWriter::entry_count() const { return state_->entries; }
std::uint32_t MapFileWriter::file_count() const { return state_->files; }
// The counts inside a current-variant image are placeholders until finish() has run.
const std::string& MapFileWriter::bytes() const { return state_->bytes; }

// The header already holds file 1, so the first name added here becomes file 2. That number is
// what write_entry() expects as file_number.
MapWriteError MapFileWriter::add_file_name(std::string_view name) {
    if (auto e = state_->check(MapVariant::current); e != MapWriteError::none) return e;
    // An entry already written would make the reader take the name for entry bytes.
    if (state_->entries > 0) return MapWriteError::wrong_variant;
    if (state_->files >= kMapMaxFiles) return MapWriteError::too_many_files;
    std::string n(cut_name(name, kMapMaxFileName));
    n.push_back(0);
    if (auto e = state_->put(n); e != MapWriteError::none) return e;
    ++state_->files;
    return MapWriteError::none;
}

MapWriteError MapFileWriter::write_entry(std::uint32_t address, std::uint8_t file_number,
                                         std::uint16_t line, std::string_view name) {
    if (auto e = state_->check(MapVariant::current); e != MapWriteError::none) return e;
    std::string b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((address >> (8 * i)) & 0xFF));
    b.push_back(static_cast<char>(file_number));
    b.push_back(static_cast<char>(line >> 8));
    b.push_back(static_cast<char>(line & 0xFF));
    b.append(cut_name(name, kMapMaxSymbolName));
    b.push_back(0);
    if (auto e = state_->put(b); e != MapWriteError::none) return e;
    ++state_->entries;
    return MapWriteError::none;
}

MapWriteError MapFileWriter::write_entry(const MapEntry& entry) {
    return write_entry(entry.address, entry.file_number, entry.line, entry.name);
}

// Builds a fixed-width record, the name padded with blanks and then the value in hex, so no end
// marker is needed. Each byte is stored as itself XOR the plain byte before it: after 'A' (0x41),
// 'B' (0x42) is stored as 0x03.
MapWriteError MapFileWriter::write_older_symbol(std::string_view name, std::uint32_t value) {
    if (auto e = state_->check(MapVariant::older); e != MapWriteError::none) return e;
    std::string plain(cut_name(name, kOlderMapNameField));
    plain.resize(kOlderMapNameField, ' ');
    plain += text::hex(value, 4);
    std::string stored;
    for (char c : plain) {
        auto p = static_cast<std::uint8_t>(c);
        stored.push_back(static_cast<char>(p ^ state_->chain));
        // Keeps the plain byte, not the stored one, and carries it into the next record. Records
        // must therefore be decoded in the order they were written.
        state_->chain = p;
    }
    if (auto e = state_->put(stored); e != MapWriteError::none) return e;
    ++state_->entries;
    return MapWriteError::none;
}

MapWriteError MapFileWriter::finish() {
    State& s = *state_;
    if (!s.open) return s.error != MapWriteError::none ? s.error : MapWriteError::closed;
    if (s.error == MapWriteError::none && s.variant == MapVariant::current) {
        // Larger counts are held at the saturated value, which the loader takes as "read to the
        // end of the file". A bare cast would turn 65536 entries into 0, and the map would look
        // empty.
        std::uint16_t count = s.entries > kMapCountSaturated ? kMapCountSaturated
                                                             : static_cast<std::uint16_t>(s.entries);
        // Both counts sit side by side in the header, so one three-byte patch covers them: 300
        // entries and 2 files give 01 2C 02.
        char patch[3] = {static_cast<char>(count >> 8), static_cast<char>(count & 0xFF),
                         static_cast<char>(s.files)};
        s.bytes.replace(kMapEntryCountOffset, 3, patch, 3);
        if (s.to_file) {
            if (std::fseek(s.file.get(), static_cast<long>(kMapEntryCountOffset), SEEK_SET) != 0 ||
                std::fwrite(patch, 1, 3, s.file.get()) != 3)
                s.fail(MapWriteError::write_failed);
        }
    }
    // Runs after an earlier error too, so the file does not stay open. fclose flushes buffered
    // data, so a full disk may show up only here, and release() keeps the deleter from closing the
    // file a second time.
    if (s.to_file && s.file) {
        if (std::fclose(s.file.release()) != 0) s.fail(MapWriteError::write_failed);
    }
    s.open = false;
    return s.error;
}

// Closes the file without filling in the counts and without setting an error. What was written so
// far stays on disk.
void MapFileWriter::abandon() {
    if (!state_ || !state_->open) return;
    state_->file.reset();
    state_->open = false;
}

std::string build_map_file(const std::vector<std::string>& file_names,
                           const std::vector<MapEntry>& entries) {
    auto w = MapFileWriter::in_memory(MapVariant::current,
                                      file_names.empty() ? std::string_view{} : file_names[0]);
    for (std::size_t i = 1; i < file_names.size(); ++i) w.add_file_name(file_names[i]);
    for (const auto& e : entries) w.write_entry(e);
    w.finish();
    std::string out = w.bytes();
    // This works on a copy taken after finish(), which would otherwise put the file count back to
    // 1. If the placeholder's 0 byte stayed while the count was 0, a reader would take it for the
    // first address byte and shift every entry by one.
    if (file_names.empty()) {
        // No file names at all: drop the placeholder first name and set the count to 0.
        out.erase(kMapHeaderSize, 1);
        out[kMapFileCountOffset] = 0;
    }
    return out;
}

std::string_view map_write_error_text(MapWriteError error) {
    switch (error) {
        case MapWriteError::none: return "";
        case MapWriteError::create_failed: return "Problem writing disk - check disk space.";
        case MapWriteError::write_failed: return "Writing .MAP file - check disk space.";
        case MapWriteError::too_many_files: return "Too many file names for a .MAP file. Max=255.";
        case MapWriteError::wrong_variant: return "MAP file writer used out of order.";
        case MapWriteError::closed: return "MAP file already closed.";
    }
    // Reached only for a value outside the enumeration, since each named case returns.
    return "";
}

}  // namespace varnok::debuginfo
