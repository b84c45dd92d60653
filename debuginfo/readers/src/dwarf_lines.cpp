// Line-number programs into source files and line records.
#include <string>
#include <vector>

#include "debuginfo/byte_cursor.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/store.h"
#include "base/kstring.h"

namespace varnok::debuginfo {

namespace {

struct LineHeader {
    std::uint8_t min_inst_length = 1;
    std::uint8_t default_is_stmt = 1;
    std::int8_t line_base = 0;
    std::uint8_t line_range = 1;
    std::uint8_t opcode_base = 1;
    // Operand count of standard opcode n at index n - 1.
    std::vector<std::uint8_t> standard_lengths;
    std::vector<std::string> include_dirs;
};

// The version of a header is acceptable for reading (version 3 has the version 2 layout).
bool acceptable_version(std::uint16_t v) { return v == 2 || v == 3; }

// Directory numbers start at 1, so 2 means include_dirs[1]; 0 or a number beyond the table leaves
// the name as it stands.
std::string file_entry_name(const LineHeader& h, std::string_view name, std::uint32_t dir) {
    if (dir != 0 && dir <= h.include_dirs.size()) return add_backslash(h.include_dirs[dir - 1]) + std::string(name);
    return std::string(name);
}

}  // namespace

// Runs each program of the section in turn: header, file names, then opcodes that move address,
// file and line and store rows. False means an error was reported; files and rows stored before
// that are not taken back.
bool ElfDwarfReader::run_line_programs(std::span<const std::uint8_t> sec, DebugStore& store) {
    ByteCursor c(sec);
    std::size_t files_before = 0;  // names this reader stored for earlier programs
    auto damaged = [&](std::size_t at, std::string_view what) {
        fail_dwarf(std::string(what) + " in the line-number program at .debug_line offset 0x" +
                   long_to_hex(static_cast<std::uint32_t>(at)));
        return false;
    };
    while (c.pos() < sec.size()) {
        const std::size_t p = c.pos();
        std::uint32_t total = c.be32();
        std::uint16_t version = c.be16();
        if (version == 1) {
            fail(elf_error::line_version);
            return false;
        }
        if (!acceptable_version(version) || total < 11) {
            host_.status("Warning - DWARF line information not compliant with version 2.0");
            host_.status("DWARF line information begins or ends unexpectedly");
            host_.status("Attempting to continue loading DWARF information");
            bool found = false;
            // Looks for the header 1, 2 and 3 bytes further on, which finds a program preceded by
            // padding. The first two tries also want a length of at least 11; the third accepts a
            // shorter one. The overrun mark is cleared each time so that an earlier failed read
            // does not spoil the next.
            for (std::size_t retry = 1; retry <= 3 && !found; ++retry) {
                c.clear_overrun();
                c.seek(p + retry);
                total = c.be32();
                version = c.be16();
                found = !c.overrun() && acceptable_version(version) && (retry == 3 || total >= 11);
            }
            if (!found) {
                fail(elf_error::line_version);
                return false;
            }
        }
        // The length counts from behind its own four bytes, and the version's two bytes are
        // already read. With p = 0 and total = 50 the cursor is at 6 and the end is 6 - 2 + 50 =
        // 54.
        const std::size_t end = c.pos() - 2 + std::size_t(total);
        if (c.overrun() || end > sec.size()) return damaged(p, "the program length runs past the section end");
        // The span still begins at the section start, so positions stay section offsets, but it
        // stops at this program's end and a read cannot run into the next one.
        ByteCursor prog(sec.first(end), c.pos());
        LineHeader h;
        std::uint32_t prologue = prog.be32();
        const std::size_t opcodes = prog.pos() + prologue;
        h.min_inst_length = prog.u8();
        h.default_is_stmt = prog.u8();
        h.line_base = static_cast<std::int8_t>(prog.u8());
        h.line_range = prog.u8();
        h.opcode_base = prog.u8();
        // Both the special opcodes and opcode 8 divide by line_range.
        if (h.line_range == 0) return damaged(p, "line_range 0");
        if (h.opcode_base == 0) return damaged(p, "opcode_base 0");
        for (int i = 1; i < h.opcode_base; ++i) h.standard_lengths.push_back(prog.u8());
        for (;;) {
            std::string_view d = prog.cstring();
            if (d.empty() || prog.overrun()) break;
            h.include_dirs.emplace_back(d.substr(0, 255));
        }
        // Reads what follows a file name, which the caller has already taken. Header entries and
        // DW_LNE_define_file share this layout.
        auto store_file = [&](ByteCursor& cur, std::string_view name) {
            std::uint32_t dir = cur.uleb();
            cur.uleb();  // modification time
            cur.uleb();  // length
            if (cur.overrun()) return damaged(p, "a file entry is cut short");
            if (!store.PUT_DEBUG_FILE(file_entry_name(h, name.substr(0, 255), dir))) {
                fail(elf_error::file_table_full);
                return false;
            }
            return true;
        };
        std::size_t files_here = 0;
        for (;;) {
            std::string_view n = prog.cstring();
            if (n.empty() || prog.overrun()) break;
            if (!store_file(prog, n)) return false;
            ++files_here;
        }
        if (prog.overrun() || opcodes > end) return damaged(p, "the header is cut short");
        // Goes by the header's own length, so bytes between the file table and the first opcode
        // are passed over.
        prog.seek(opcodes);

        std::uint32_t address = 0;
        std::uint32_t file = 1;
        // Wider than a line record, so that adding one signed 32-bit step cannot overflow before
        // the range check at the loop's end.
        std::int64_t line = 1;
        auto reset = [&] {
            address = 0;
            file = 1;
            line = 1;
        };
        auto row = [&] {
            if (line == 0) return true;
            if (!store.PUT_DEBUG_LINE(address, static_cast<std::int32_t>(files_before + file),
                                      static_cast<std::int32_t>(line))) {
                fail(elf_error::line_table_full);
                return false;
            }
            return true;
        };
        while (!prog.at_end()) {
            std::uint8_t op = prog.u8();
            if (op == 0) {
                std::uint32_t len = prog.uleb();
                // The length includes the sub-opcode byte, so this is where the next opcode
                // starts.
                const std::size_t next = prog.pos() + len;
                std::uint8_t sub = prog.u8();
                if (prog.overrun()) return damaged(p, "an extended opcode is cut short");
                if (sub == 1) {
                    // The end of a sequence only resets the state; its end address gets no row.
                    reset();
                } else if (sub == 2) {
                    // Always four bytes, whatever the length says.
                    address = prog.be32();
                } else if (sub == 3) {
                    std::string_view n = prog.cstring();
                    if (prog.overrun() || !store_file(prog, n)) {
                        // A failure that store_file has already reported keeps its own error.
                        if (!error_) damaged(p, "DW_LNE_define_file is cut short");
                        return false;
                    }
                    // Counted as well, since the next program's file numbers are shifted by all
                    // names stored here.
                    ++files_here;
                    prog.seek(next);
                } else {
                    prog.seek(next);
                }
            } else if (op < h.opcode_base) {
                switch (op) {
                    case 1:
                        if (!row()) return false;
                        break;
                    case 2: address += prog.uleb() * h.min_inst_length; break;
                    case 3: line += prog.sleb(); break;
                    case 4: file = prog.uleb(); break;
                    case 5: prog.uleb(); break;
                    case 6:
                    case 7: break;
                    // Advances the address as special opcode 255 would, with no line change and no
                    // row. With opcode_base 10 and line_range 14 that is 245 / 14 = 17 instruction
                    // units.
                    case 8: address += ((255u - h.opcode_base) / h.line_range) * h.min_inst_length; break;
                    // This operand is a plain 16-bit byte count, not scaled by min_inst_length.
                    case 9: address += prog.be16(); break;
                    default:
                        // An opcode unknown here is skipped by the operand count the header gives
                        // for it.
                        for (int i = 0; i < h.standard_lengths[op - 1]; ++i) prog.uleb();
                        break;
                }
            } else {
                // One byte encodes both steps and then stores a row. With opcode_base 10,
                // line_base -5 and line_range 15, opcode 76 gives a = 66: the address moves 66 /
                // 15 = 4 units and the line by -5 + 6 = 1.
                const unsigned a = op - h.opcode_base;
                address += (a / h.line_range) * h.min_inst_length;
                line += h.line_base + static_cast<int>(a % h.line_range);
                if (!row()) return false;
            }
            if (prog.overrun()) return damaged(p, "an opcode is cut short");
            // Line numbers stay within what a line record holds.
            if (line > INT32_MAX || line < INT32_MIN) line = static_cast<std::int32_t>(line);
        }
        files_before += files_here;
        // Continues at the end the length gives, wherever the opcode cursor stopped.
        c.seek(end);
    }
    return true;
}

}  // namespace varnok::debuginfo
