/*
 * Loads S-record and plain binary files into target memory through a ByteStreamWriter. Either kind
 * is first read whole into memory under a size limit, so a missing or oversized file is refused
 * before anything is written. S-records are also all parsed and checked before the first byte goes
 * out, so a bad line loads nothing. On failure the functions return false with a message in the
 * caller's string; exceptions from the writer pass through.
 */
#include "image_loader.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "base/srecord.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "probe/algorithm/byte_stream_writer.h"

namespace varnok::tavrin_cfz {

namespace {

// S-record files of a 24-bit address space stay well below this; anything larger is not one.
constexpr std::uintmax_t kMaxSrecordFile = 64 * 1024 * 1024;

std::optional<std::string> read_file(std::string_view path, std::uintmax_t limit, std::string& error) {
    const auto found = resolve_path(path);
    std::error_code ec;
    if (!found || !std::filesystem::is_regular_file(*found, ec)) {
        error = "File not found: " + std::string(path);
        return std::nullopt;
    }
    // The size is tested before reading, so an oversized file never fills memory. A failed size
    // query is refused by the same test.
    const auto size = std::filesystem::file_size(*found, ec);
    if (ec || size > limit) {
        error = "File too large for the target's address space: " + found->string();
        return std::nullopt;
    }
    std::ifstream in(*found, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "File cannot be read: " + found->string();
        return std::nullopt;
    }
    return bytes;
}

struct Record {
    std::uint32_t address;
    std::vector<std::uint8_t> data;
};

void write_bytes(algorithm::ByteStreamWriter& writer, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        writer.put(address + static_cast<std::uint32_t>(i), bytes[i]);
}

} // namespace

bool load_srec_image(algorithm::ByteStreamWriter& writer, std::string_view path, std::uint32_t offset,
                     std::string& error) {
    const auto text = read_file(path, kMaxSrecordFile, error);
    if (!text)
        return false;
    std::vector<Record> records;
    std::size_t line_number = 0;
    for (std::size_t pos = 0; pos < text->size();) {
        // LF, CR LF and a lone CR all end a line.
        std::size_t end = text->find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text->size();
        const std::string_view line = std::string_view(*text).substr(pos, end - pos);
        // A CR LF pair is skipped as one ending, so line numbers in messages stay right. With CR
        // at 10 and LF at 11, the next line starts at 12.
        pos = end + (end + 1 < text->size() && (*text)[end] == '\r' && (*text)[end + 1] == '\n' ? 2 : 1);
        ++line_number;
        SrecordLine record = read_srecord_line(line);
        // Anything but blanks after a data record makes the line bad.
        if (record.kind == SrecordLine::Kind::data && !text::trim(line.substr(record.end)).empty()) {
            record.kind = SrecordLine::Kind::bad;
            record.fault = SrecordFault::length_mismatch;
        }
        if (record.kind == SrecordLine::Kind::bad) {
            error = "S-record file " + std::string(path) + " line " + std::to_string(line_number) + ": " +
                    std::string(srecord_fault_text(record.fault)) + ". Nothing was loaded.";
            return false;
        }
        // The sum is 32 bits wide and wraps, so offset 0xFFFF0000 moves a record from 0x20000 down
        // to 0x10000.
        if (record.kind == SrecordLine::Kind::data)
            records.push_back({record.address + offset, std::move(record.data)});
    }
    // An empty file, or one of NUL bytes or other binary, holds no record: loading it is no
    // success.
    if (records.empty()) {
        error = "S-record file " + std::string(path) + " holds no data records. Nothing was loaded.";
        return false;
    }
    // Flushed first so that bytes held from earlier writes do not mix with the image, and again
    // afterwards so that the last bytes are out before success is reported.
    writer.flush();
    for (const Record& r : records)
        write_bytes(writer, r.address, r.data);
    writer.flush();
    return true;
}

bool load_bin_image(algorithm::ByteStreamWriter& writer, std::string_view path, std::uint32_t address,
                    std::string& error) {
    const auto bytes = read_file(path, kMaxBinaryImage, error);
    if (!bytes)
        return false;
    writer.flush();
    write_bytes(writer, address, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    writer.flush();
    return true;
}

} // namespace varnok::tavrin_cfz
