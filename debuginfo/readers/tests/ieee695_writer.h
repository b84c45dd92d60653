/*
 * Builds a module in two layers. Ieee695Bytes appends encoded numbers, strings and records to one
 * byte vector and returns itself, so a chain of calls reads in stream order. Ieee695Parts holds
 * one such stream per part, and assemble_ieee695 writes the header with blank part pointers,
 * appends the parts that are wanted and then goes back to fill in their offsets. debug_module is a
 * ready-made set of parts whose names, addresses and order the debug test relies on.
 */
#pragma once
// Test-side writer of absolute IEEE-695 files: the records the reader takes, assembled
// into a module whose part pointers point at the parts given.
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::debuginfo::testing {

// Nothing is checked here: records go out in whatever order they are called, and raw takes any
// bytes, which is how tests write broken streams.
class Ieee695Bytes {
public:
    std::vector<std::uint8_t> bytes;

    Ieee695Bytes& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    Ieee695Bytes& append(const Ieee695Bytes& o) {
        bytes.insert(bytes.end(), o.bytes.begin(), o.bytes.end());
        return *this;
    }
    // Shortest encoding: one byte below 0x80, else 0x80 + n and n bytes.
    Ieee695Bytes& number(std::uint32_t v) {
        if (v < 0x80) return raw({static_cast<std::uint8_t>(v)});
        // Picks the fewest bytes that hold the value, then writes them high byte first: 300
        // becomes 0x82 0x01 0x2C, and 0x80 becomes 0x81 0x80.
        int n = v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
        bytes.push_back(static_cast<std::uint8_t>(0x80 + n));
        for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Takes five bytes whatever the value, so a number written as zero can be overwritten later
    // without moving what follows.
    Ieee695Bytes& number4(std::uint32_t v) {
        bytes.push_back(0x84);
        for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The length goes into a single byte, so a name must not exceed 255 characters.
    Ieee695Bytes& string(const std::string& s) {
        bytes.push_back(static_cast<std::uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }

    // Records.
    Ieee695Bytes& nn(std::uint32_t index, const std::string& name) { return raw({0xF0}).number(index).string(name); }
    Ieee695Bytes& ni(std::uint32_t index, const std::string& name) { return raw({0xE8}).number(index).string(name); }
    // How many values follow depends on the attribute, and the caller must supply the right
    // number. A line record, atn(0, 0, 7, {10, 1}), comes out as F1 CE 00 00 07 0A 01.
    Ieee695Bytes& atn(std::uint32_t symbol, std::uint32_t type, std::uint32_t attribute,
                      std::initializer_list<std::uint32_t> values = {}) {
        raw({0xF1, 0xCE}).number(symbol).number(type).number(attribute);
        for (auto v : values) number(v);
        return *this;
    }
    // The external records ati and asi carry 0xC9 where atn and asn carry 0xCE; their symbol index
    // refers to a name given by ni, not nn.
    Ieee695Bytes& ati(std::uint32_t symbol, std::uint32_t type, std::uint32_t attribute) {
        return raw({0xF1, 0xC9}).number(symbol).number(type).number(attribute);
    }
    Ieee695Bytes& asn(std::uint32_t symbol, std::uint32_t value) { return raw({0xE2, 0xCE}).number(symbol).number(value); }
    Ieee695Bytes& asi(std::uint32_t symbol, std::uint32_t value) { return raw({0xE2, 0xC9}).number(symbol).number(value); }
    // The section is fixed at 1; a test that needs another one has to write the record with raw.
    Ieee695Bytes& asp(std::uint32_t address) { return raw({0xE2, 0xD0}).number(1).number(address); }
    Ieee695Bytes& asg(std::uint32_t address) { return raw({0xE2, 0xC7}).number(address); }
    Ieee695Bytes& sb(std::uint32_t section) { return raw({0xE5}).number(section); }
    // Counts the copies after the first, so re(3) before an LD yields four.
    Ieee695Bytes& re(std::uint32_t count) { return raw({0xF7}).number(count); }
    // One LD record; each inner vector is one count group.
    Ieee695Bytes& ld(const std::vector<std::vector<std::uint8_t>>& groups) {
        bytes.push_back(0xED);
        for (const auto& g : groups) {
            // The count is one byte, so a group holds at most 255 bytes; an empty group is written
            // as a lone zero count.
            bytes.push_back(static_cast<std::uint8_t>(g.size()));
            bytes.insert(bytes.end(), g.begin(), g.end());
        }
        return *this;
    }
    Ieee695Bytes& bb(std::uint32_t type, std::uint32_t length, const std::string& name,
                     std::initializer_list<std::uint32_t> numbers = {}) {
        raw({0xF8}).number(type).number(length).string(name);
        for (auto v : numbers) number(v);
        return *this;
    }
    Ieee695Bytes& be() { return raw({0xF9}); }
    // Function and nested blocks close with their last address; the type, module and line blocks
    // here use the bare form above.
    Ieee695Bytes& be(std::uint32_t end) { return raw({0xF9}).number(end); }
    // NN + TY pair of a type block.
    Ieee695Bytes& type(std::uint32_t index, const std::string& name, std::uint32_t id,
                       std::initializer_list<std::uint8_t> trailing) {
        // Every type reuses name index 1, and the 1 after 0xCE points back to it, so the NN must
        // come directly before its TY.
        nn(1, name);
        raw({0xF2}).number(index).raw({0xCE}).number(1).number(id);
        return raw(trailing);
    }
};

// An empty external or debug part is left out and its pointer stays zero, while W5 depends on
// with_data alone. `absolute` has an effect only while `extension` is empty.
struct Ieee695Parts {
    Ieee695Bytes extension;  // W0; defaults to ATN 38 = 1 (absolute)
    Ieee695Bytes external;   // W3
    Ieee695Bytes debug;      // W4
    Ieee695Bytes data;       // W5
    bool absolute = true;
    bool with_extension = true;
    bool with_data = true;
};

inline std::vector<std::uint8_t> assemble_ieee695(Ieee695Parts p) {
    Ieee695Bytes h;
    h.raw({0xE0}).string("68HC08").string("test");
    h.raw({0xEC}).number(8).number(1).raw({0xCD});
    // The header so far is 1 + 7 + 5 bytes for the module begin and 4 for the address record, 17
    // in all. The header tests count on that offset, so changing either string breaks them.
    const std::size_t w_at = h.bytes.size();
    // Each record is 8 bytes: two record bytes, a one-byte index, 0x84 and four bytes of address.
    // The patch loop below depends on that fixed size.
    for (int i = 0; i < 8; ++i) h.raw({0xE2, 0xD7}).number(static_cast<std::uint32_t>(i)).number4(0);
    std::uint32_t w[8] = {};
    auto place = [&](int i, const Ieee695Bytes& part) {
        // The offset must be taken before the part is appended. W0 lands at 17 + 64 = 81, and
        // after its default six bytes a data part on its own lands at 87.
        w[i] = static_cast<std::uint32_t>(h.bytes.size());
        h.append(part);
    };
    Ieee695Bytes ext = p.extension;
    if (ext.bytes.empty()) ext.atn(0, 0, 38, {p.absolute ? 1u : 2u});
    if (p.with_extension) place(0, ext);
    if (!p.external.bytes.empty()) place(3, p.external);
    if (!p.debug.bytes.empty()) place(4, p.debug);
    if (p.with_data) place(5, p.data);
    h.raw({0xE1});  // module end
    for (int i = 0; i < 8; ++i) {
        // Skips the four leading bytes of record i, so W5's address is at 17 + 40 + 4 = 61.
        std::size_t at = w_at + static_cast<std::size_t>(i) * 8 + 4;
        for (int k = 0; k < 4; ++k) h.bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(w[i] >> (8 * (3 - k)));
    }
    return h.bytes;
}

// A module with types, a function with a local and a nested block, line numbers with an
// included file, an assembler block and the external part.
inline Ieee695Parts debug_module() {
    Ieee695Parts p;
    p.data.asp(0x8000).ld({{0x81}});
    auto& d = p.debug;
    d.bb(1, 0, "types").type(300, "point", 'S', {0x02, 0x10, 0x82, 0x01, 0x00}).type(301, "pp", 'O', {0x2C}).be();
    d.bb(3, 0, "main.c")
        .nn(1, "g_count").atn(1, 16, 8).asn(1, 0x0080)  // global at level 0: ATN then ASN
        .nn(2, "lonely").atn(2, 16, 8)                  // no ASN: not stored
        .bb(4, 0, "main", {6, 88, 0x8000})              // function, frame size 6
        .nn(3, "local").atn(3, 16, 1, {2})              // automatic variable at offset 2
        .bb(6, 0, "inner", {0, 0, 0x8010})              // nested block
        .nn(4, "deep").atn(4, 16, 2, {1})               // register variable
        .be(0x801F)
        .be(0x803F)
        .be();
    d.bb(5, 0, "main.c")
        .atn(0, 0, 7, {10, 1}).asn(0, 0x8000)
        .bb(5, 0, "defs.h")
        .atn(0, 0, 7, {3, 1}).asn(0, 0x8004)
        .be()
        .atn(0, 0, 7, {11, 1}).asn(0, 0x8008)
        .be();
    // The nested block and the two loose bytes must be passed over: the test expects no additional
    // type, file or line from here.
    d.bb(10, 0, "startup").bb(3, 0, "x").be().raw({0x12, 0x34}).be();
    p.external.ni(1, "g_ext").ati(1, 5, 8).asi(1, 0x90).ni(2, "g_other").asi(2, 0x92).ati(2, 6, 19);
    return p;
}

}  // namespace varnok::debuginfo::testing
