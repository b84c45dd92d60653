/*
 * Reads, checks and writes firmware images kept as S-record text. Reading passes a size limit,
 * then walks the lines once, gathers the data bytes by address, cuts them into chunks and compares
 * their CRC with the one in the header record. Writing uses the same CRC routine and must run it
 * first, because the header precedes the data. Problems come back as text in the result, whose
 * image is set only after the checks have passed.
 */
#include "probe/interface/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "base/srecord.h"
#include "platform/text.h"
#include "probe/usb/crc.h"

namespace varnok {

namespace {

// Images are 16 KB blocks and a little text: anything far larger is no image.
constexpr std::uintmax_t kMaxImageFileSize = 1u << 20;

// Returns -1 for anything but a hex digit, so callers must test the sign before shifting the value
// into place.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A record other than a data record (S0, S5 to S9), checked as strictly as data records are.
struct PlainRecord {
    char type = 0;
    // In S5 and S6 records this holds the record count, which sits where other types keep an
    // address.
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

// Turns the digits after the type into bytes laid out as count, address, data, checksum, and tests
// length and checksum before any field is used. On failure the reason goes into why.
std::optional<PlainRecord> read_plain_record(std::string_view line, std::string& why) {
    PlainRecord r;
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's')) {
        why = "not an S-record";
        return std::nullopt;
    }
    r.type = line[1];
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 2; i + 1 < line.size(); i += 2) {
        const int hi = hex_value(line[i]), lo = hex_value(line[i + 1]);
        if (hi < 0 || lo < 0) {
            why = std::string(srecord_fault_text(SrecordFault::not_hex));
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    // The loop above leaves an odd last digit undecoded, so it is caught here. The count byte
    // covers what follows it: in S9030000FC it is 3, for two address bytes and the checksum, and
    // four bytes were decoded.
    if ((line.size() - 2) % 2 != 0 || bytes.empty() || bytes[0] + 1u != bytes.size()) {
        why = std::string(srecord_fault_text(SrecordFault::length_mismatch));
        return std::nullopt;
    }
    // The checksum is the complement of the low byte of the sum of everything before it: 03 + 00 +
    // 00 gives 03, whose complement is FC.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
        why = std::string(srecord_fault_text(SrecordFault::checksum));
        return std::nullopt;
    }
    std::size_t address_bytes = 2;
    if (r.type == '6' || r.type == '8') address_bytes = 3;
    if (r.type == '7') address_bytes = 4;
    // Two more bytes for count and checksum. Without this test the address loop and the data range
    // below could run past the end of a short record whose checksum is right.
    if (bytes.size() < 2 + address_bytes) {
        why = std::string(srecord_fault_text(SrecordFault::count_too_small));
        return std::nullopt;
    }
    for (std::size_t i = 0; i < address_bytes; ++i) r.address = r.address << 8 | bytes[1 + i];
    r.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(1 + address_bytes), bytes.end() - 1);
    return r;
}

std::string hex8(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The count byte holds n, the address width and one for the checksum, so their sum must stay
// within 255. Type 9 with address 0, two address bytes and no data gives S9030000FC and a newline.
std::string record(char type, std::uint32_t address, int address_bytes, const std::uint8_t* data, std::size_t n) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(static_cast<std::uint8_t>(n + static_cast<std::size_t>(address_bytes) + 1));
    for (int i = address_bytes - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data, data + n);
    std::uint8_t sum = 0;
    for (auto b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    bytes.push_back(static_cast<std::uint8_t>(~sum));
    std::string line = "S";
    line += type;
    char h[4];
    for (auto b : bytes) {
        std::snprintf(h, sizeof h, "%02X", b);
        line += h;
    }
    return line + "\n";
}

}  // namespace

// Carries one CRC through the chunks in the order given, from all ones to a final complement. Only
// data goes in, not addresses, so reader and writer both have to pass the chunks in ascending
// address order.
std::uint32_t firmware_image_crc(const std::vector<FirmwareChunk>& chunks) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const auto& c : chunks) crc_update(c.data, crc);
    return ~crc;
}

FirmwareImageResult read_firmware_image(const std::filesystem::path& file, std::string_view name,
                                        std::string_view version) {
    FirmwareImageResult r;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        r.error = "Cannot read " + file.string() + ": " + ec.message();
        return r;
    }
    if (size > kMaxImageFileSize) {
        r.error = file.string() + " is too large for a firmware image.";
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A failed open shows up here, as the stream is then bad without being at its end. An empty
    // file passes and is refused by the parser for having no header record.
    if (!in && !in.eof()) {
        r.error = "Cannot read " + file.string() + ".";
        return r;
    }
    r = parse_firmware_image(text.str(), name, version);
    if (!r.image) r.error = file.filename().string() + ": " + r.error;
    return r;
}

FirmwareImageResult parse_firmware_image(std::string_view text, std::string_view name, std::string_view version) {
    FirmwareImageResult result;
    // Line number 0 stands for a problem of the whole file and leaves out the line prefix. The
    // returned copy of result still has no image.
    auto fail = [&](std::size_t line_number, const std::string& why) {
        result.error = (line_number ? "line " + std::to_string(line_number) + ": " : std::string()) + why;
        return result;
    };
    FirmwareImage image;
    std::optional<std::uint32_t> header_crc;
    // Keyed by address, so data records may come in any order and still leave in ascending order,
    // and a repeated address is noticed on insertion.
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t data_records = 0;
    std::optional<std::uint32_t> counted;
    bool header = false, ended = false;
    std::size_t line_number = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        ++line_number;
        line = text::trim(line);
        if (line.empty()) continue;
        if (ended) return fail(line_number, "text after the end record");
        const char type = line.size() > 1 ? line[1] : 0;
        if (type == '1' || type == '2' || type == '3') {
            if (!header) return fail(line_number, "data before the header record");
            const SrecordLine data = read_srecord_line(line);
            // A valid data record must also fill its line; text left behind it is refused.
            if (data.kind != SrecordLine::Kind::data || data.end != line.size())
                return fail(line_number, data.kind == SrecordLine::Kind::bad ? std::string(srecord_fault_text(data.fault))
                                                                             : "not an S-record");
            for (std::size_t i = 0; i < data.data.size(); ++i) {
                if (!bytes.emplace(data.address + static_cast<std::uint32_t>(i), data.data[i]).second)
                    return fail(line_number, "overlapping data");
            }
            ++data_records;
            continue;
        }
        std::string why;
        const auto r = read_plain_record(line, why);
        if (!r) return fail(line_number, why);
        if (r->type == '0') {
            if (header) return fail(line_number, "a second header record");
            header = true;
            // "VNK FIRMWARE <name> <d.dd> CRC32=<hex>"
            const std::string h(r->data.begin(), r->data.end());
            if (h.rfind(std::string(kFirmwareMarker) + " ", 0) != 0) return fail(line_number, "not a firmware image (no marker)");
            std::istringstream words(h.substr(kFirmwareMarker.size()));
            std::string crc_word;
            words >> image.name >> image.version >> crc_word;
            // Six characters of CRC32= and eight hex digits make 14, so the value fills exactly 32
            // bits.
            if (crc_word.rfind("CRC32=", 0) != 0 || crc_word.size() != 14) return fail(line_number, "no image CRC in the header");
            std::uint32_t crc = 0;
            for (char c : crc_word.substr(6)) {
                const int v = hex_value(c);
                if (v < 0) return fail(line_number, "no image CRC in the header");
                crc = crc << 4 | static_cast<std::uint32_t>(v);
            }
            header_crc = crc;
            // An empty name or version from the caller turns that check off. The name is compared
            // without regard to case, the version exactly.
            if (!name.empty() && !text::iequals(image.name, name))
                return fail(line_number, "an image for " + image.name + ", not for " + std::string(name));
            if (!version.empty() && image.version != version)
                return fail(line_number, "version " + image.version + " in a file named for " + std::string(version));
        } else if (r->type == '5' || r->type == '6') {
            if (counted) return fail(line_number, "a second count record");
            counted = r->address;
        } else if (r->type >= '7' && r->type <= '9') {
            ended = true;
        } else {
            return fail(line_number, "unknown record type S" + std::string(1, r->type));
        }
    }
    if (!header) return fail(0, "not a firmware image (no header record)");
    if (!ended) return fail(0, "the file ends early (no end record)");
    if (!counted || *counted != data_records) return fail(0, "the record count does not match (records missing)");
    // Contiguous bytes become chunks of at most 256 bytes.
    for (const auto& [address, value] : bytes) {
        // A new chunk starts at the first byte, after a gap, or when the current one is full. With
        // 300 bytes from 0x8000 on, the chunks are 256 bytes at 0x8000 and 44 at 0x8100.
        if (image.chunks.empty() || image.chunks.back().address + image.chunks.back().data.size() != address ||
            image.chunks.back().data.size() >= kFirmwareChunk)
            image.chunks.push_back(FirmwareChunk{address, {}});
        image.chunks.back().data.push_back(value);
    }
    if (image.chunks.empty()) return fail(0, "the image holds no data");
    image.crc = firmware_image_crc(image.chunks);
    if (image.crc != *header_crc) return fail(0, "image CRC " + hex8(image.crc) + " does not match " + hex8(*header_crc));
    result.image = std::move(image);
    return result;
}

std::string write_firmware_image(std::string_view name, std::string_view version, std::uint32_t address,
                                 const std::vector<std::uint8_t>& bytes) {
    std::vector<FirmwareChunk> chunks;
    // These chunks serve the CRC alone; the records below are cut from bytes again, in smaller
    // pieces.
    for (std::size_t i = 0; i < bytes.size(); i += kFirmwareChunk) {
        const std::size_t n = std::min(kFirmwareChunk, bytes.size() - i);
        chunks.push_back({static_cast<std::uint32_t>(address + i), {bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                                                     bytes.begin() + static_cast<std::ptrdiff_t>(i + n)}});
    }
    const std::string header = std::string(kFirmwareMarker) + " " + std::string(name) + " " + std::string(version) +
                               " CRC32=" + hex8(firmware_image_crc(chunks));
    std::string out = record('0', 0, 2, reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    std::uint32_t records = 0;
    constexpr std::size_t kPerRecord = 32;
    for (std::size_t i = 0; i < bytes.size(); i += kPerRecord) {
        const std::size_t n = std::min(kPerRecord, bytes.size() - i);
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        const std::uint32_t last = a + static_cast<std::uint32_t>(n) - 1;
        // The last address decides the type, not the first: 32 bytes at 0xFFF0 end at 0x1000F, so
        // they need an S2 record. The type digit plus one is the address width, giving 2, 3 or 4
        // bytes.
        const char type = last <= 0xFFFF ? '1' : last <= 0xFFFFFF ? '2' : '3';
        out += record(type, a, type - '0' + 1, bytes.data() + i, n);
        ++records;
    }
    // S5 carries a 16-bit count and S6 a 24-bit one. The parser insists on this record, even for a
    // count of zero.
    out += record(records <= 0xFFFF ? '5' : '6', records, records <= 0xFFFF ? 2 : 3, nullptr, 0);
    out += record('9', 0, 2, nullptr, 0);
    return out;
}

}  // namespace varnok
