// The routines of an algorithm file: written into target RAM four bytes at a time, one
// section at a time when the file has sections, and compared with the file afterwards.
#include "base/session_state.h"
#include "base/srecord.h"
#include "platform/text.h"
#include "probe/hcs08/algorithm_file.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

// Moves the routines of an algorithm file from its S-records into target RAM and checks them
// there. Bytes pass through a small writer that gathers them into longs; the writer's address,
// group and state persist between calls, so a run has to end with a flush. With a section mask, an
// address splits into a section and a RAM address, and one section is resident at a time. Asking
// for a routine of another section loads that section over the present one, while verification
// compares only the resident section.
void AlgorithmLoader::write_long(std::uint32_t address, std::uint32_t value) {
    bdm_.bdm_write_long(static_cast<std::uint16_t>(address), value);
}

// Bytes gather into groups of four from an even address; a group that does not start or
// end with the run takes its neighbouring byte from the target.
void AlgorithmLoader::put_byte(std::uint8_t b) {
    const std::uint32_t a = writer_address_;
    // A jump in address ends the run, so the unfinished group is written before a new one starts.
    // After a flush the expected address is -1, which no 32-bit address equals.
    if (static_cast<std::int64_t>(a) != writer_expected_) put_flush();
    // The state is the number of bytes already gathered, 0 to 3.
    switch (writer_state_) {
    case 0:
        if (a & 1) {
            // A byte for 0x0101 starts its group at 0x0100: the target's byte there fills the
            // first place, and the state goes straight to 2.
            const std::uint16_t old = bdm_.bdm_read_word(static_cast<std::uint16_t>(a - 1));
            writer_group_ = a - 1;
            gathered_[0] = static_cast<std::uint8_t>(old >> 8);
            gathered_[1] = b;
            writer_state_ = 2;
        } else {
            writer_group_ = a;
            gathered_[0] = b;
            writer_state_ = 1;
        }
        break;
    case 1:
    case 2:
        gathered_[static_cast<std::size_t>(writer_state_)] = b;
        ++writer_state_;
        break;
    default:
        gathered_[3] = b;
        // The fourth byte completes the group, written high byte first. Groups start on even
        // addresses, not necessarily on multiples of four.
        write_long(writer_group_, std::uint32_t{gathered_[0]} << 24 | std::uint32_t{gathered_[1]} << 16 |
                                      std::uint32_t{gathered_[2]} << 8 | gathered_[3]);
        writer_state_ = 0;
        break;
    }
    writer_address_ = a + 1;
    writer_expected_ = static_cast<std::int64_t>(a) + 1;
}

// Writes out a group of one to three bytes and ends the run. With nothing gathered it just resets
// the state, so calling it twice does no harm.
void AlgorithmLoader::put_flush() {
    const auto group = static_cast<std::uint16_t>(writer_group_);
    switch (writer_state_) {
    case 1: {
        const std::uint16_t old = bdm_.bdm_read_word(group);
        // One byte gathered: the low half keeps what the target holds, so 0xAA over an old 0x1234
        // writes 0xAA34.
        bdm_.bdm_write_word(group, static_cast<std::uint16_t>(gathered_[0] << 8 | (old & 0xFF)));
        break;
    }
    case 2:
        bdm_.bdm_write_word(group, static_cast<std::uint16_t>(gathered_[0] << 8 | gathered_[1]));
        break;
    case 3: {
        // Three bytes gathered: the fourth place is the byte at group + 3, the low half of the
        // word read here.
        const std::uint16_t old = bdm_.bdm_read_word(static_cast<std::uint16_t>(group + 2));
        write_long(group, std::uint32_t{gathered_[0]} << 24 | std::uint32_t{gathered_[1]} << 16 |
                              std::uint32_t{gathered_[2]} << 8 | (old & 0xFF));
        break;
    }
    default: break;
    }
    writer_state_ = 0;
    writer_expected_ = -1;
}

bool AlgorithmLoader::download_algorithm_routine() {
    invalid_line_ = false;
    for (const std::string& line : lines_) {
        const SrecordLine record = read_srecord_line(line);
        if (record.kind == SrecordLine::Kind::other) continue;
        if (record.kind == SrecordLine::Kind::bad) {
            invalid_line_ = true;
            // Leaves the loop but not the method: bytes gathered before the bad record are still
            // flushed, and the result is false.
            break;
        }
        std::uint32_t address = record.address;
        if (info.section_mask_given) {
            if (first_download_) {
                // The first record decides which section is loaded first. With a mask of 0xFFFF,
                // address 0x18100 splits into section 0x10000 and RAM address 0x8100.
                current_section_ = record.address & ~info.section_mask;
                first_download_ = false;
            }
            if ((record.address & ~info.section_mask) != current_section_) continue;
            address = record.address & info.section_mask;
        }
        // Records that follow on without a gap carry on the same group; after a gap put_byte()
        // sees the jump and flushes.
        writer_address_ = address;
        for (std::uint8_t b : record.data) put_byte(b);
    }
    put_flush();
    return !invalid_line_;
}

// Turns a routine's file address into the RAM address to call, loading its section first when
// another one is resident. Address 0 and files without sections pass through unchanged.
std::uint32_t AlgorithmLoader::load_algorithm_routine(std::uint32_t address, bool show) {
    if (!info.section_mask_given || address == 0) return address;
    const std::uint32_t ram = address & info.section_mask;
    const std::uint32_t section = address & ~info.section_mask;
    if (section == current_section_) return ram;
    // Set before the download, which filters the records by it. The first download must already
    // have run, or it would choose the first record's section instead.
    current_section_ = section;
    SessionState& st = bdm_.state();
    if (show) {
        st.end_status_text();
        st.write_status_text("Loading programming algorithm routine...");
    }
    // The engine may be in the middle of its own writes: the writer is put back as it was.
    const auto kept_address = writer_address_;
    const auto kept_expected = writer_expected_;
    const auto kept_group = writer_group_;
    const auto kept_state = writer_state_;
    const auto kept_bytes = gathered_;
    const bool kept_invalid = invalid_line_;
    download_algorithm_routine();
    if (show) st.write_status_text("Done.");
    writer_address_ = kept_address;
    writer_expected_ = kept_expected;
    writer_group_ = kept_group;
    writer_state_ = kept_state;
    gathered_ = kept_bytes;
    invalid_line_ = kept_invalid;
    return ram;
}

// Gives the RAM address of the first byte that differs, or nothing when all match; the optional
// keeps a mismatch at address 0 apart from success.
std::optional<std::uint32_t> AlgorithmLoader::verify_algorithm_routine() {
    for (const std::string& line : lines_) {
        const SrecordLine record = read_srecord_line(line);
        if (record.kind != SrecordLine::Kind::data) continue;
        std::uint32_t address = record.address;
        if (info.section_mask_given) {
            if ((record.address & ~info.section_mask) != current_section_) continue;
            address &= info.section_mask;
        }
        const std::size_t n = record.data.size();
        // Five bytes need (5 + 3) / 4 = 2 longs, and just one byte of the second is compared. An
        // empty record still reads one long but compares nothing.
        for (std::size_t i = 0; i < (n + 3) / 4 || (n == 0 && i == 0); ++i) {
            const std::uint32_t word = bdm_.bdm_read_long(static_cast<std::uint16_t>(address + 4 * i));
            for (std::size_t k = 0; k < 4 && 4 * i + k < n; ++k) {
                const auto target = static_cast<std::uint8_t>(word >> (24 - 8 * k));
                if (target != record.data[4 * i + k]) {
                    const std::uint32_t at = address + static_cast<std::uint32_t>(4 * i + k);
                    bdm_.state().write_status_line("Error loading ." + extension_stem + "P file : " + file_name +
                                                   " at address " + text::hex(at, 8));
                    return at;
                }
            }
        }
    }
    return std::nullopt;
}

bool AlgorithmLoader::file_holds(std::uint32_t address) const {
    for (const std::string& line : lines_) {
        const SrecordLine record = read_srecord_line(line);
        if (record.kind != SrecordLine::Kind::data) continue;
        // Compares with the address as it stands in the file, section bits included. Testing the
        // lower bound first keeps the subtraction from wrapping.
        if (address >= record.address && address - record.address < record.data.size()) return true;
    }
    return false;
}

} // namespace varnok::hcs08::bdm
