// The S-record file reader of VERIFY and LOADV: a file of any bytes reads (or stops at its first
// bad line) without a fault, and every line it takes as data is a record whose count,
// address, data and checksum written out again give the line back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "scratch_dir.h"
#include "base/srecord.h"
#include "session/target_commands/srec_collector.h"

namespace {

std::string encode(char type, const varnok::SrecordLine& r) {
    const std::size_t address_bytes = static_cast<std::size_t>(type - '1') + 2;
    const std::size_t count = address_bytes + r.data.size() + 1;
    std::string out = {'S', type};
    char hex[3];
    unsigned sum = static_cast<unsigned>(count);
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(count));
    out += hex;
    for (std::size_t i = address_bytes; i-- > 0;) {
        const unsigned b = (r.address >> (8 * i)) & 0xFF;
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    for (auto b : r.data) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(b));
        out += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
    return out + hex;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok;
    static const fuzz::ScratchDir dir("srecord");
    const auto file = dir.write("f.s19", data, size);
    const auto read = read_srec_file(file.string());
    if (!read) std::abort();  // the file is there
    if (read->error.empty() != (read->error_line == 0)) std::abort();
    if (read->error.empty() != (read->fault == SrecordFault::none)) std::abort();
    if (!read->records.empty() && !read->any_record) std::abort();

    // Line by line, as the reader splits them (LF, CR LF and a lone CR).
    std::string_view rest = fuzz::as_text(data, size);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const SrecordLine r = read_srecord_line(line);
        if (r.kind == SrecordLine::Kind::bad && r.fault == SrecordFault::none) std::abort();
        if (r.kind != SrecordLine::Kind::data) continue;
        if (r.end > line.size()) std::abort();
        if (encode(line[1], r) != upper(line.substr(0, r.end))) std::abort();
    }
    return 0;
}
