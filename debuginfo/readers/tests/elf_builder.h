/*
 * Builds ELF and DWARF test input in memory by appending to growing byte buffers. A test fills an
 * ElfImage and passes it to build_elf, which works out the offsets first and then writes the parts
 * in the same order. Debug data is assembled separately: line_program and unit put length and
 * header fields in front of the caller's bytes, and the result can go into an ElfSection. Values
 * are written as given, without checks, so the caller decides whether the file makes sense.
 */
#pragma once
// Test-side writer of small big-endian ELF32 executables: one loadable segment over a
// ".text" section, and whatever DWARF sections a test hands in as raw bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnok::debuginfo::testing {

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& u8(std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // The high byte goes first, and u32 inherits that order: 0x12345678 becomes 12 34 56 78. No
    // mask is needed because u8 keeps just the low eight bits.
    Bytes& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
    // Seven bits per byte, lowest group first, with bit 7 set while more follow: 300 becomes AC
    // 02. The do loop makes zero still produce one byte.
    Bytes& uleb(std::uint32_t v) {
        do {
            std::uint8_t x = v & 0x7F;
            v >>= 7;
            u8(v ? x | 0x80 : x);
        } while (v);
        return *this;
    }
    // Stops once the remaining value is pure sign and bit 6 of the last byte agrees with it. So -5
    // is the single byte 7B, but 64 needs C0 00, because 40 alone would read back as -64.
    Bytes& sleb(std::int32_t v) {
        for (;;) {
            std::uint8_t x = v & 0x7F;
            v >>= 7;
            bool done = (v == 0 && !(x & 0x40)) || (v == -1 && (x & 0x40));
            u8(done ? x : x | 0x80);
            if (done) return *this;
        }
    }
    Bytes& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return u8(0);
    }
    Bytes& raw(std::initializer_list<std::uint8_t> x) {
        b.insert(b.end(), x);
        return *this;
    }
    std::size_t size() const { return b.size(); }
};

struct ElfSection {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct ElfImage {
    std::uint16_t machine = 71;
    // Not derived from text_address; a test that moves the text and cares about the entry point
    // must set both.
    std::uint32_t entry = 0x8000;
    std::uint32_t text_address = 0x8000;
    std::uint32_t text_physical = 0x8000;
    std::vector<std::uint8_t> text = std::vector<std::uint8_t>(16, 0x9D);
    std::vector<ElfSection> sections;  // non-allocated sections after .text
};

// Header, program header, .text bytes, the other sections, .shstrtab, section headers.
inline std::vector<std::uint8_t> build_elf(const ElfImage& img) {
    Bytes out;
    // The ELF header takes 52 bytes and the one program header 32, so .text starts at offset 84.
    // The writes below must add up to the same figure.
    const std::uint32_t text_off = 52 + 32;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;  // offset, size of each extra section
    std::uint32_t off = text_off + static_cast<std::uint32_t>(img.text.size());
    for (const auto& s : img.sections) {
        placed.emplace_back(off, static_cast<std::uint32_t>(s.bytes.size()));
        off += static_cast<std::uint32_t>(s.bytes.size());
    }
    Bytes names;
    // Offset 0 of the name table is the empty name used by the null section, so ".text" lands at 1
    // and the next name at 7.
    names.u8(0);
    std::vector<std::uint32_t> name_at;
    name_at.push_back(static_cast<std::uint32_t>(names.size()));
    names.str(".text");
    for (const auto& s : img.sections) {
        name_at.push_back(static_cast<std::uint32_t>(names.size()));
        names.str(s.name);
    }
    name_at.push_back(static_cast<std::uint32_t>(names.size()));
    names.str(".shstrtab");
    const std::uint32_t names_off = off;
    const std::uint32_t shoff = names_off + static_cast<std::uint32_t>(names.size());
    // The three extra headers are the null section, .text and .shstrtab. The last one is the name
    // table, hence shnum - 1 as its index in the ELF header.
    const std::uint16_t shnum = static_cast<std::uint16_t>(img.sections.size() + 3);

    out.raw({0x7F, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    out.u16(2).u16(img.machine).u32(1).u32(img.entry).u32(52).u32(shoff).u32(0);
    out.u16(52).u16(32).u16(1).u16(40).u16(shnum).u16(static_cast<std::uint16_t>(shnum - 1));
    out.u32(1).u32(text_off).u32(img.text_address).u32(img.text_physical);
    // File size and memory size are equal, so the segment has no zero-filled tail.
    out.u32(static_cast<std::uint32_t>(img.text.size())).u32(static_cast<std::uint32_t>(img.text.size())).u32(5).u32(1);
    out.b.insert(out.b.end(), img.text.begin(), img.text.end());
    for (const auto& s : img.sections) out.b.insert(out.b.end(), s.bytes.begin(), s.bytes.end());
    out.b.insert(out.b.end(), names.b.begin(), names.b.end());
    auto sh = [&](std::uint32_t name, std::uint32_t type, std::uint32_t flags, std::uint32_t addr, std::uint32_t o,
                  std::uint32_t size) { out.u32(name).u32(type).u32(flags).u32(addr).u32(o).u32(size).u32(0).u32(0).u32(1).u32(0); };
    sh(0, 0, 0, 0, 0, 0);
    sh(name_at[0], 1, 6, img.text_address, text_off, static_cast<std::uint32_t>(img.text.size()));
    for (std::size_t i = 0; i < img.sections.size(); ++i)
        sh(name_at[i + 1], 1, 0, 0, placed[i].first, placed[i].second);
    sh(name_at.back(), 3, 0, 0, names_off, static_cast<std::uint32_t>(names.size()));
    return out.b;
}

// A line-number program (version `version`) with the given files and opcode bytes.
inline Bytes line_program(const std::vector<std::string>& dirs,
                          const std::vector<std::pair<std::string, std::uint32_t>>& files, const Bytes& opcodes,
                          std::uint16_t version = 2, std::uint8_t line_base = static_cast<std::uint8_t>(-5),
                          std::uint8_t line_range = 14, std::uint8_t opcode_base = 10) {
    Bytes header;
    header.u8(1).u8(1).u8(line_base).u8(line_range).u8(opcode_base);
    static const std::uint8_t lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    // Operand counts of the standard opcodes, numbered from 1. An opcode_base of 10 writes nine of
    // them; opcodes past the twelfth are declared without operands.
    for (int i = 1; i < opcode_base; ++i) header.u8(i - 1 < 12 ? lengths[i - 1] : 0);
    for (const auto& d : dirs) header.str(d);
    // An empty string ends the directory list, and another ends the file list, so an empty name
    // among the inputs would cut its list short.
    header.u8(0);
    for (const auto& [n, d] : files) header.str(n).uleb(d).uleb(0).uleb(0);
    header.u8(0);
    Bytes body;
    // The second length counts from just behind itself to the first opcode, which is exactly the
    // size of header. A different version changes the number here, not the layout.
    body.u16(version).u32(static_cast<std::uint32_t>(header.size()));
    body.b.insert(body.b.end(), header.b.begin(), header.b.end());
    body.b.insert(body.b.end(), opcodes.b.begin(), opcodes.b.end());
    Bytes p;
    p.u32(static_cast<std::uint32_t>(body.size()));
    p.b.insert(p.b.end(), body.b.begin(), body.b.end());
    return p;
}

// A compilation unit header (version 2, address size 4) around the entry bytes.
inline Bytes unit(const Bytes& entries, std::uint32_t abbrev_offset = 0, std::uint16_t version = 2,
                  std::uint8_t address_size = 4) {
    Bytes u;
    // The unit length leaves out its own four bytes but counts the rest of the header: 2 for the
    // version, 4 for the abbreviation offset and 1 for the address size, 7 in all.
    u.u32(static_cast<std::uint32_t>(entries.size() + 7)).u16(version).u32(abbrev_offset).u8(address_size);
    u.b.insert(u.b.end(), entries.b.begin(), entries.b.end());
    return u;
}

}  // namespace varnok::debuginfo::testing
