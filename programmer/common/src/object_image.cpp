/*
 * Loads object files into a list of chunks sorted by address and hands it back by chunk or by
 * byte. load_object_chunks takes its chunks from a reader callback, whose call has the same shape
 * as ObjectFileLoader::read, while load_srecord_file parses S-records itself. Both clear the image
 * first and store through put_object_chunk, so a failed load leaves the image empty.
 * next_object_chunk and next_object_byte keep separate positions, and a successful load ends by
 * setting the byte reader to the first byte.
 */
#include "programmer/common/object_image.h"

#include <algorithm>
#include <fstream>

#include "base/session_state.h"
#include "base/srecord.h"
#include "debuginfo/readers/debug_information.h"
#include "platform/paths.h"

namespace varnok::programmer {

// ---- the loader of every object file type ----------------------------------------------

// The loader's status output, held back until the load's outcome is known: a load that
// fails shows why; one that works leaves the programmer's progress line alone.
class ObjectFileLoader::Context final : public debuginfo::DebugInfoContext {
public:
    explicit Context(SessionState& state) : state_(state) {}
    void status_line(std::string_view text) override { held_.push_back({std::string(text), true}); }
    void status_text(std::string_view text) override { held_.push_back({std::string(text), false}); }
    // Errors are passed on at once; only status output is held back.
    void report_error(ErrorMessage message) override { state_.report_error(message); }
    std::string working_directory() const override { return state_.working_directory; }
    int address_digits() const override { return state_.address_digits(); }
    std::uint32_t parameter_mask() const override { return state_.parameter_mask(); }
    SourceFileTable& source_files() override { return source_files_; }

    void show() {
        for (const auto& [text, whole_line] : held_) {
            if (whole_line) state_.write_status_line(text);
            else state_.write_status_text(text);
        }
        held_.clear();
    }
    void drop() { held_.clear(); }

private:
    SourceFileTable source_files_;
    struct Held {
        std::string text;
        bool whole_line;
    };
    SessionState& state_;
    std::vector<Held> held_;
};

// info_ is built on *context_, so context_ must be declared before info_ in the class. The drop
// discards status output from building the readers, which belongs to no load.
ObjectFileLoader::ObjectFileLoader(SessionState& state, debuginfo::DebugInformationSetup setup)
    : context_(std::make_unique<Context>(state)),
      info_(std::make_unique<debuginfo::DebugInformation>(*context_, std::move(setup))) {
    context_->drop();
}

// Defaulted here because Context is complete only in this source file, and the unique_ptr needs
// the full type to delete it.
ObjectFileLoader::~ObjectFileLoader() = default;

// Appends to chunks without clearing it, and adds nothing when the load fails. The records are
// copied out before the store frees them.
bool ObjectFileLoader::read(std::string_view path, std::vector<ObjectChunk>& chunks) {
    context_->drop();
    if (!info_->loader().load_object_file(path, debuginfo::LoadMode::objects_only)) {
        context_->show();
        return false;
    }
    context_->drop();
    for (const auto& record : info_->store().object_records()) {
        // Readers hand over records of at most 256 bytes; longer ones are cut to that size.
        for (std::size_t at = 0; at < record.data.size(); at += kMaxChunkBytes) {
            // With a limit of 256, a 600-byte record at 0x1000 becomes 256 bytes at 0x1000, 256 at
            // 0x1100 and 88 at 0x1200.
            const std::size_t n = std::min(kMaxChunkBytes, record.data.size() - at);
            chunks.push_back({record.address + static_cast<std::uint32_t>(at),
                              {record.data.begin() + static_cast<std::ptrdiff_t>(at),
                               record.data.begin() + static_cast<std::ptrdiff_t>(at + n)}});
        }
    }
    info_->store().free_object_records();
    return true;
}

// ---- chunks -------------------------------------------------------------------------------

void ObjectImage::clear_object_chunks() {
    chunks_.clear();
    byte_total_ = 0;
    cursor_ = 0;
    reader_valid_ = false;
    reader_chunk_ = reader_position_ = 0;
}

// Keeps chunks_ sorted by address. upper_bound places a chunk after those with the same address,
// so duplicates stay in load order; overlapping chunks are neither merged nor rejected. Empty data
// is dropped, so no stored chunk is empty.
void ObjectImage::put_object_chunk(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const auto at = std::upper_bound(chunks_.begin(), chunks_.end(), address,
                                     [](std::uint32_t a, const ObjectChunk& c) { return a < c.address; });
    chunks_.insert(at, ObjectChunk{address, {data.begin(), data.end()}});
    byte_total_ += data.size();
}

bool ObjectImage::load_object_chunks(std::string_view path) {
    clear_object_chunks();
    if (!file_exists(path) || !reader_) return false;
    // The reader fills a local list, so chunks from a reader that fails halfway never reach the
    // image.
    std::vector<ObjectChunk> loaded;
    if (!reader_(path, loaded)) return false;
    for (const ObjectChunk& c : loaded) put_object_chunk(c.address, c.data);
    start_object_byte_reader();
    return true;
}

bool ObjectImage::load_srecord_file(std::string_view path, SessionState* keys) {
    clear_object_chunks();
    error_.clear();
    if (!file_exists(path)) return false;
    const auto resolved = resolve_path(path);
    std::ifstream in;
    if (resolved) in.open(*resolved, std::ios::binary);
    if (!in) return false;

    std::vector<std::uint8_t> chunk;
    std::int64_t next_expected = -1;
    // The chunk's start is worked back from its end: three bytes at 0x100 to 0x102 leave
    // next_expected at 0x103, and 0x103 - 3 gives 0x100. This is why next_expected may be reset
    // only after the chunk is stored.
    auto flush = [&] {
        if (chunk.empty()) return;
        put_object_chunk(static_cast<std::uint32_t>(next_expected - static_cast<std::int64_t>(chunk.size())), chunk);
        chunk.clear();
        next_expected = -1;
    };
    auto fail = [&](std::string why) {
        clear_object_chunks();
        error_ = std::move(why);
        return false;
    };
    std::string line;
    std::size_t line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        // Only S1, S2 and S3 lines carry data; other lines are skipped without a check.
        if (line.size() < 2 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
        const SrecordLine record = read_srecord_line(line);
        if (record.kind != SrecordLine::Kind::data)
            return fail("line " + std::to_string(line_number) + ": " + std::string(srecord_fault_text(record.fault)));
        // Signed 64 bits, so that the -1 in next_expected can match no record address and the
        // first byte always starts a chunk.
        std::int64_t address = record.address;
        for (std::uint8_t b : record.data) {
            // Chunks are cut by address continuity and size only, never by lines.
            if (chunk.size() == kMaxChunkBytes || address != next_expected) flush();
            chunk.push_back(b);
            ++address;
            next_expected = address;
        }
        // Checked after each data record, and only when keys is given. This cancel returns false
        // with an empty error text, unlike a faulty record, which names its line.
        if (keys && poll_keyboard(*keys) && read_key_code(*keys) == 283) return fail("");
    }
    // getline also stops on a read error; without this test a partly read file would pass as
    // complete.
    if (in.bad()) return fail("the file could not be read");
    flush();
    start_object_byte_reader();
    return true;
}

// The span views the stored chunk, so it must not be used after the image is cleared.
bool ObjectImage::next_object_chunk(std::uint32_t& address, std::span<const std::uint8_t>& data) {
    if (cursor_ >= chunks_.size()) return false;
    address = chunks_[cursor_].address;
    data = chunks_[cursor_].data;
    ++cursor_;
    return true;
}

bool ObjectImage::start_object_byte_reader() {
    reader_chunk_ = 0;
    reader_position_ = 0;
    reader_valid_ = !chunks_.empty();
    return reader_valid_;
}

// Moves to the next chunk only on the call after a chunk's last byte. At the end it gives address
// -1 and byte 0; the 64-bit address keeps -1 apart from 0xFFFFFFFF.
bool ObjectImage::next_object_byte(std::int64_t& address, std::uint8_t& byte) {
    while (reader_valid_ && reader_position_ >= chunks_[reader_chunk_].data.size()) {
        ++reader_chunk_;
        reader_position_ = 0;
        reader_valid_ = reader_chunk_ < chunks_.size();
    }
    if (!reader_valid_) {
        address = -1;
        byte = 0;
        return false;
    }
    const ObjectChunk& c = chunks_[reader_chunk_];
    address = static_cast<std::int64_t>(c.address) + static_cast<std::int64_t>(reader_position_);
    byte = c.data[reader_position_++];
    return true;
}

} // namespace varnok::programmer
