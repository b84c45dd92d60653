// What the library sends: block or byte transfers by its block rules, the block sizes of the
// open cable, the byte collector of the loaders, and the state the option calls keep.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "host_prompt.h"
#include "loaders.h"
#include "rig.h"

namespace varnok::tavrin::testing {
namespace {

// An endless loop at 0x0200 (BRA *), and the target running it.
void run_loop(LibraryRig& rig) {
    // The offset 0xFE is -2, counted from the address after the two-byte instruction: 0x0202 - 2 =
    // 0x0200, so the branch lands on itself.
    const std::uint8_t loop[] = {0x20, 0xFE};
    put_data_byte_block(0x0200, sizeof loop, loop);
    // put_cpu_values takes pointers, so each value needs a variable of its own. In ccr, 0x68 sets
    // bits 6 and 5, which read as 1 anyway, and bit 3, the interrupt mask, so no maskable
    // interrupt leads the CPU out of the loop.
    std::uint16_t pc = 0x0200, sp = 0x107F;
    std::uint8_t h = 0, x = 0, a = 0, ccr = 0x68;
    put_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    resume();
    // Zero means the target is really running. A halted target would turn the running rows of the
    // table into halted ones and make their counts meaningless.
    ASSERT_EQ(test_for_freeze(), 0);
    ASSERT_EQ(check_cable_error(), 0);
    (void)rig;
}

// Each row makes one library call on a fresh rig and compares how far the traffic counter moved.
// The count alone tells which path was taken: 8 bytes cost 1 transfer as a block, 8 as single
// bytes, and 9 when a status read comes first.
TEST(BlockRules, BlockOrBytesByFirmwareTargetStateAndRange) {
    struct Case {
        const char* name;
        unsigned major, minor;
        bool secured, running, write;
        std::uint16_t address;
        std::uint32_t count;
        // Expected growth of the traffic counter. An odd count of 5 on firmware 4.8 gives 2: the
        // last byte alone, then the remaining 4 as a block.
        std::uint64_t transfers;
    };
    // Neighbouring rows sit on both sides of a limit. Eight bytes from 0x0008 end at 0x000F and go
    // as a block; from 0x0009 they end at 0x0010 and go as bytes. Firmware rows come in pairs as
    // well: version 5 lifts the odd-count and running-target limits for writes, version 6.25 the
    // secured-target limit for writes, while reads keep theirs.
    const Case cases[] = {
        {"write into the direct-page registers", 4, 8, false, false, true, 0x0040, 8, 8},
        {"write that ends at 0x0F", 4, 8, false, false, true, 0x0008, 8, 1},
        {"write that reaches 0x10", 4, 8, false, false, true, 0x0009, 8, 8},
        {"write above the registers", 4, 8, false, false, true, 0x0050, 8, 1},
        {"odd write: the last byte alone first", 4, 8, false, false, true, 0x0080, 5, 2},
        {"odd write on firmware 5: one block", 5, 25, false, false, true, 0x0080, 5, 1},
        {"odd read: the last byte alone first", 4, 8, false, false, false, 0x0080, 5, 2},
        {"read of a running target: status, then bytes", 4, 8, false, true, false, 0x0080, 8, 9},
        {"write to a running target: status, then bytes", 4, 8, false, true, true, 0x0080, 8, 9},
        {"write to a running target on firmware 5", 5, 25, false, true, true, 0x0080, 8, 1},
        {"read of a running target on firmware 5", 5, 25, false, true, false, 0x0080, 8, 9},
        {"write to a secured target", 4, 8, true, false, true, 0x0080, 8, 8},
        {"read of a secured target", 4, 8, true, false, false, 0x0080, 8, 8},
        {"write to a secured target on firmware 6.25", 6, 25, true, false, true, 0x0080, 8, 1},
        {"read of a secured target on firmware 6.25", 6, 25, true, false, false, 0x0080, 8, 8},
        {"firmware before blocks", 3, 10, false, false, true, 0x0080, 8, 8},
    };
    for (const Case& c : cases) {
        // A new rig for each row keeps run state, security state and firmware version from leaking
        // into the next row.
        LibraryRig rig(board(c.major, c.minor, c.secured));
        ASSERT_TRUE(rig.connect_usb());
        if (c.running) run_loop(rig);
        // Asked before the counter is sampled, so whatever this question costs is not charged to
        // the transfer under test.
        rig.bdm().extension().target_is_secured();  // the security test belongs to the connection
        std::vector<std::uint8_t> data(c.count, 0x3C);
        const auto before = rig.traffic();
        if (c.write) put_data_byte_block(c.address, c.count, data.data());
        else get_data_byte_block(c.address, c.count, data.data());
        EXPECT_EQ(rig.traffic() - before, c.transfers) << c.name;
        // A failed transfer could still produce the expected count, so the cable flag has to be
        // clear as well.
        EXPECT_EQ(check_cable_error(), 0) << c.name;
    }
}

// Each register reaches the CPU as itself (H and X not swapped or merged) and comes back so.
TEST(CpuValues, WrittenToTheCpuAndReadBackEachAsItself) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    // Both instructions are three bytes long, so two steps from 0x0200 end at 0x0206.
    const std::uint8_t program[] = {0x96, 0x03, 0x00,   // STHX $0300
                                    0x45, 0x56, 0x78};  // LDHX #$5678
    put_data_byte_block(0x0200, sizeof program, program);
    std::uint16_t pc = 0x0200, sp = 0x107D;
    // All values differ, so two registers exchanged on the way show up in the comparisons.
    std::uint8_t h = 0x12, x = 0x34, a = 0x9A, ccr = 0x68;
    put_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    // Cleared so that the checks below see what came from the CPU and not what these variables
    // still held.
    pc = sp = 0;
    h = x = a = ccr = 0;
    get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    EXPECT_EQ(pc, 0x0200);
    EXPECT_EQ(sp, 0x107D);
    EXPECT_EQ(h, 0x12);
    EXPECT_EQ(x, 0x34);
    EXPECT_EQ(a, 0x9A);
    EXPECT_EQ(ccr, 0x68);
    // The CPU itself stores H at 0x0300 and X at 0x0301. Reading the registers back would not
    // reveal a swap made in both directions, because the two swaps would cancel out; memory does.
    single_step();
    EXPECT_EQ(rig.target().peek(0x0300), 0x12);
    EXPECT_EQ(rig.target().peek(0x0301), 0x34);
    // Now the CPU loads H and X from the program, which checks the read direction without relying
    // on put_cpu_values. A keeps 0x9A because neither instruction touches it.
    single_step();
    get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    EXPECT_EQ(pc, 0x0206);
    EXPECT_EQ(h, 0x56);
    EXPECT_EQ(x, 0x78);
    EXPECT_EQ(a, 0x9A);
    EXPECT_EQ(check_cable_error(), 0);
}

// Start address and length are both odd, and the length needs several transfers, so the split into
// pieces and the lone last byte are exercised together.
TEST(BlockRules, BlocksCarryTheBytesBothWays) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    std::vector<std::uint8_t> data(3001);
    // The byte value wraps from 255 to 0 at index 249, and the pattern repeats every 256 bytes. A
    // piece shifted by fewer than 256 bytes therefore shows as a mismatch.
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    put_data_byte_block(0x0081, static_cast<std::uint32_t>(data.size()), data.data());
    // Memory is inspected through the simulated target and not through the library, so a write
    // error cannot be hidden by a matching read error.
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(rig.target().peek(static_cast<std::uint16_t>(0x0081 + i)), data[i]) << i;
    std::vector<std::uint8_t> back(data.size());
    get_data_byte_block(0x0081, static_cast<std::uint32_t>(back.size()), back.data());
    EXPECT_EQ(back, data);
}

// The library may skip the status read while it knows the target is halted. Anything that could
// let the target run has to discard that knowledge, and the next read then pays for one status
// transfer and restores it.
TEST(BlockRules, AHaltedTargetIsAskedOnceUntilItMayHaveRun) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    rig.bdm().extension().target_is_secured();
    // An even size, so no separate transfer for an odd last byte disturbs the count.
    std::vector<std::uint8_t> buffer(4096);
    // Division rounded up: a partly filled last piece still costs a whole transfer.
    const auto blocks = (buffer.size() + hcs08::bdm::kUsbChunk.read - 1) / hcs08::bdm::kUsbChunk.read;
    auto read = [&] {
        const auto before = rig.traffic();
        get_data_byte_block(0x0080, static_cast<std::uint32_t>(buffer.size()), buffer.data());
        return rig.traffic() - before;
    };
    EXPECT_EQ(read(), blocks);  // known halted since force_background_mode
    EXPECT_EQ(read(), blocks);
    single_step();
    // Asked again outside the counted section, so the extra transfer below can be put down to the
    // status read alone.
    rig.bdm().extension().target_is_secured();
    EXPECT_EQ(read(), blocks + 1);  // one status read after the step
    EXPECT_EQ(read(), blocks);
    send8(0xE4);  // a raw command may have started the target
    send_cmd_longtimeout(0xE4);
    recv16();
    // The security question is not repeated here, and still just one transfer is added: raw
    // commands cost the knowledge of the run state and nothing more.
    EXPECT_EQ(read(), blocks + 1);
}

TEST(BlockRules, BlockSizesFollowTheCableOpenNow) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    std::vector<std::uint8_t> buffer(600);
    // Transfers over USB come first, so that its block sizes have been in use before the cable
    // changes.
    get_data_byte_block(0x0080, 600, buffer.data());
    put_data_byte_block(0x0080, 600, buffer.data());
    // The programmer on COM1 after the USB cable: its own sizes, not the ones USB left.
    ASSERT_EQ(open_port(4, 1), 1);
    // After an open, the cable is reset and the target brought into background mode before memory
    // is accessed; the security question again stays outside the count.
    reset_cable();
    ASSERT_EQ(force_background_mode(), 1);
    rig.bdm().extension().target_is_secured();
    // Counts requests to the programmer, the unit in which its block sizes show.
    const auto requests = [&] { return rig.parts().codec().stats().programmer_requests; };
    auto before = requests();
    get_data_byte_block(0x0080, 500, buffer.data());
    // Reads carry up to 96 bytes: 500 bytes make five full requests and one of 20, so 6.
    EXPECT_EQ(requests() - before, (500u + 95) / 96);
    before = requests();
    put_data_byte_block(0x0080, 500, buffer.data());
    // Writes carry up to 240 bytes: two full requests and one of 20, so 3. Read and write sizes
    // differ and must not be mixed up.
    EXPECT_EQ(requests() - before, (500u + 239) / 240);
    EXPECT_EQ(check_cable_error(), 0);
}

// ---------------------------------------------------------------- byte collector

class RecordingMemory final : public CollectorMemory {
public:
    // Stands in for target memory and logs each access as text, so a test can compare kind,
    // address, value and order in one go. Reads are logged too, because completing a group has to
    // read before it writes.
    std::uint16_t read_word(std::uint16_t address) override {
        ops.push_back("read " + hex(address));
        // The answer depends on the address, so a filled-in byte shows where it came from: 0x0102
        // reads as 0xD002, and its low byte 02 completes the group 11 22 33.
        return static_cast<std::uint16_t>(0xD000 | (address & 0xFF));  // D0, then the address's low byte
    }
    void write_word(std::uint16_t address, std::uint16_t value) override {
        ops.push_back("word " + hex(address) + "=" + hex(value));
    }
    void write_long(std::uint16_t address, std::uint32_t value) override {
        // The two halves are printed high word first, giving eight digits in the order the bytes
        // take in memory.
        ops.push_back("long " + hex(address) + "=" + hex(value >> 16) + hex(value & 0xFFFF));
    }
    static std::string hex(std::uint32_t v) {
        char b[8];
        // Callers pass at most 16 bits, so four digits and the terminator fit; the long value is
        // split for this reason.
        std::snprintf(b, sizeof b, "%04X", v);
        return b;
    }
    std::vector<std::string> ops;
};

// A group starts at an even address and is written as a word or a long. A missing first or last
// byte is read from the target so that its neighbour keeps its value. For AA BB CC at 0x0101, the
// word at 0x0100 reads D000, its high byte D0 goes in front, and D0AABBCC is written.
TEST(ByteCollector, GroupsOfFourAtEvenAddressesCompletedFromTheTarget) {
    struct Case {
        const char* name;
        std::vector<LoadRecord> records;
        std::vector<std::string> ops;
    };
    const Case cases[] = {
        {"three bytes at an odd address", {{0x0101, {0xAA, 0xBB, 0xCC}}}, {"read 0100", "long 0100=D0AABBCC"}},
        {"one byte at an even address", {{0x0100, {0x11}}}, {"read 0100", "word 0100=1100"}},
        {"one byte at an odd address", {{0x0101, {0x11}}}, {"read 0100", "word 0100=D011"}},
        {"two bytes", {{0x0100, {0x11, 0x22}}}, {"word 0100=1122"}},
        {"three bytes", {{0x0100, {0x11, 0x22, 0x33}}}, {"read 0102", "long 0100=11223302"}},
        {"four bytes", {{0x0100, {0x11, 0x22, 0x33, 0x44}}}, {"long 0100=11223344"}},
        {"five bytes", {{0x0100, {1, 2, 3, 4, 5}}}, {"long 0100=01020304", "read 0104", "word 0104=0504"}},
        {"records that continue each other", {{0x0100, {1, 2}}, {0x0102, {3, 4}}}, {"long 0100=01020304"}},
        {"a gap between records", {{0x0100, {1, 2}}, {0x0200, {3, 4}}}, {"word 0100=0102", "word 0200=0304"}},
        {"the last byte of the address space", {{0xFFFF, {0x99}}}, {"read FFFE", "word FFFE=D099"}},
    };
    for (const Case& c : cases) {
        RecordingMemory memory;
        ByteCollector collector(memory);
        // The expected lists include groups that never filled up, so write_load must also write
        // out what is left when the records end or an address gap appears.
        write_load(collector, c.records);
        // The whole list is compared, so an extra, missing or reordered access fails the row.
        EXPECT_EQ(memory.ops, c.ops) << c.name;
    }
}

// Returns the path of a file holding exactly `text`, replacing one of the same name. The caller
// removes it.
std::filesystem::path write_temp(const std::string& name, const std::string& text) {
    // The process id keeps test programs running at the same time from overwriting each other's
    // files.
    const auto path = std::filesystem::temp_directory_path() / ("tavrin_plan_" + std::to_string(::getpid()) + name);
    // Binary mode keeps CR and LF as given, which the line-end rows depend on. The temporary
    // stream closes at the end of this statement, so the file is complete before its path is
    // returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(SrecordPlan, RecordsAtTheirAddressPlusTheOffset) {
    struct Case {
        const char* name;
        std::string text;
        // Signed and wider than an address, so a sum below 0 or above 0xFFFF stays visible and
        // does not wrap around.
        std::int64_t offset;
        std::vector<LoadRecord> records;
    };
    // In S1050100AABB94 the count 05 covers two address bytes, two data bytes and the checksum.
    // 05+01+00+AA+BB is 0x16B, and the complement of its low byte 6B is 94. S2 and S3 have longer
    // addresses, accepted here because the values fit in 16 bits. A closing S9 is not required, as
    // several rows show.
    const Case cases[] = {
        {"offset", "S1050100AABB94\nS9030000FC\n", 0x10, {{0x0110, {0xAA, 0xBB}}}},
        {"negative offset", "S1050100AABB94\n", -0x100, {{0x0000, {0xAA, 0xBB}}}},
        {"lower case, CRLF", "s1050100aabb94\r\nS9030000FC\r\n", 0, {{0x0100, {0xAA, 0xBB}}}},
        {"lone CR line ends", "S1050100AABB94\rS1050102CCDD4E\r", 0, {{0x0100, {0xAA, 0xBB}}, {0x0102, {0xCC, 0xDD}}}},
        {"S2 and S3 inside 16 bits", "S20600FFF01234C4\nS3070000FFF2567839\n", 0,
         {{0xFFF0, {0x12, 0x34}}, {0xFFF2, {0x56, 0x78}}}},
        {"text and S5 lines between", "comment\nS1050100AABB94\nS5030001FB\n", 0, {{0x0100, {0xAA, 0xBB}}}},
        {"the last byte of the address space", "S104FFFF7786\n", 0, {{0xFFFF, {0x77}}}},
    };
    for (const Case& c : cases) {
        const auto path = write_temp("plan.s19", c.text);
        const LoadPlan plan = plan_srecord_load(path.string(), c.offset);
        // A plan holds either the records or a refusal; get_if gives null for the alternative it
        // does not hold.
        const auto* records = std::get_if<std::vector<LoadRecord>>(&plan);
        ASSERT_NE(records, nullptr) << c.name;
        // Asserted before the loop, which indexes both lists by the same position.
        ASSERT_EQ(records->size(), c.records.size()) << c.name;
        for (std::size_t i = 0; i < records->size(); ++i) {
            EXPECT_EQ((*records)[i].address, c.records[i].address) << c.name;
            EXPECT_EQ((*records)[i].data, c.records[i].data) << c.name;
        }
        std::filesystem::remove(path);
    }
}

// A file is judged as a whole before anything is written: one damaged record after good ones
// refuses the entire plan, so a target is not left half loaded by a file that is bad further on.
TEST(SrecordPlan, FilesThatCannotLoadSayWhy) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t offset;
        LoadRefusal why;
    };
    // Range rows carry correct checksums, so the address alone causes the refusal. S105FFFF1122C9
    // puts 11 at 0xFFFF and 22 at 0x10000, one too far; offset -0x101 moves 0x0100 to -1. In
    // S1020100FC the checksum fits too, but a count of 2 cannot hold two address bytes and a
    // checksum.
    const Case cases[] = {
        {"checksum", "S1050100AABB95\n", 0, LoadRefusal::damaged},
        {"count not hex", "S1G50100AABB94\n", 0, LoadRefusal::damaged},
        {"count below the address", "S1020100FC\n", 0, LoadRefusal::damaged},
        {"line ends inside the data", "S1050100AA\n", 0, LoadRefusal::damaged},
        {"damage after good records", "S1050100AABB94\nS1050102CCDD4F\n", 0, LoadRefusal::damaged},
        {"S2 above 0xFFFF", "S206018000123432\n", 0, LoadRefusal::out_of_range},
        {"record running past 0xFFFF", "S105FFFF1122C9\n", 0, LoadRefusal::out_of_range},
        {"offset past 0xFFFF", "S1050100AABB94\n", 0xFF00, LoadRefusal::out_of_range},
        {"offset below 0", "S1050100AABB94\n", -0x101, LoadRefusal::out_of_range},
        {"no data", "S00600004844521B\nS9030000FC\n", 0, LoadRefusal::empty},
        {"empty file", "", 0, LoadRefusal::empty},
    };
    for (const Case& c : cases) {
        const auto path = write_temp("bad.s19", c.text);
        const LoadPlan plan = plan_srecord_load(path.string(), c.offset);
        const auto* why = std::get_if<LoadRefusal>(&plan);
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_EQ(*why, c.why) << c.name;
        std::filesystem::remove(path);
    }
}

TEST(SrecordPlan, NamesAreFoundInAnyLetterCase) {
    const auto path = write_temp("Case.S19", "S1050100AABB94\n");
    std::string written = path.string();
    // The folder names are lowered along with the file name, so the search has to ignore case in
    // every part of the path. The cast matters because tolower is undefined for negative char
    // values.
    for (char& ch : written) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(std::holds_alternative<std::vector<LoadRecord>>(plan_srecord_load(written, 0)));
    std::filesystem::remove(path);
}

// ---------------------------------------------------------------- state and options

TEST(LibraryState, VersionsAndFlagsBeforeAnyPort) {
    LibraryRig rig;
    // The number is the version in hundredths, 1.22 as 122, and must agree with the text below.
    // Neither needs an open port.
    EXPECT_EQ(get_dll_version(), 122);
    EXPECT_STREQ(version(), "HCS08 BDM Interface Libraries Version 1.22 (https://www.varnok.example/)");
    // With no port open the cable flag reports an error and both version calls answer 0.
    EXPECT_EQ(check_cable_error(), 1);
    EXPECT_EQ(get_cable_version(), 0);
    EXPECT_EQ(read_cable_version(), 0);
    EXPECT_EQ(read_communication_speed(), 15);
    ASSERT_TRUE(rig.connect_usb());
    EXPECT_EQ(get_dll_version(), 122);
    EXPECT_EQ(get_cable_version(), 408);
    EXPECT_EQ(read_cable_version(), 408);
}

TEST(LibraryState, PowerOptionsVoltageCodes) {
    LibraryRig rig;
    // Both volts and raw codes are accepted: 0 and 2 give 0, 3 and 128 give 128, and the other
    // values tried, including 1 and -1, give 255.
    const std::pair<std::int32_t, std::uint8_t> codes[] = {{0, 0},     {2, 0},     {3, 128}, {128, 128},
                                                            {5, 255},  {1, 255},   {255, 255}, {-1, 255}};
    for (const auto& [voltage, code] : codes) {
        // No port is open here: the options are kept by the library and can be set beforehand.
        set_vortrapromax_power_options_during_reset(0, 1, voltage, -5, 400);
        EXPECT_EQ(rig.bdm().cable().power().supply_code, code) << voltage;
    }
    EXPECT_FALSE(rig.bdm().cable().power().use_relays);
    EXPECT_TRUE(rig.bdm().cable().power().power_off_on_exit);
    // The negative delay of -5 is stored as 0; converted unchecked to an unsigned count it would
    // become an enormous wait.
    EXPECT_EQ(rig.bdm().cable().power().power_down_delay_ms, 0u);
    EXPECT_EQ(rig.bdm().cable().power().power_up_delay_ms, 400u);
}

TEST(LibraryState, ProtocolOptionsAndSpeed) {
    LibraryRig rig;
    set_protocol_options(0, 0, 99, 99, 3);
    EXPECT_FALSE(rig.parts().clock().use_bus_clock());
    EXPECT_FALSE(rig.lib().resync_after_run());
    EXPECT_EQ(rig.lib().sync_argument(), 3);
    EXPECT_EQ(rig.parts().clock().sync_ms(), 3);
    set_protocol_options(1, 1, 0, 0, -7);
    // The sync argument has a lower bound of 1, so -7 becomes 1, while the 3 above was kept as
    // given.
    EXPECT_EQ(rig.lib().sync_argument(), 1);
    // A preset speed is cleared by opening, so it is set after the open and sent by
    // reset_cable.
    preset_communication_speed(7);
    EXPECT_TRUE(rig.lib().speed_preset());
    ASSERT_EQ(open_port(3, 1), 1);
    EXPECT_FALSE(rig.lib().speed_preset());
    // After the open the speed reads 0, no longer the 15 reported before any port was opened; the
    // preset 7 appears once reset_cable has sent it.
    EXPECT_EQ(read_communication_speed(), 0);
    preset_communication_speed(7);
    reset_cable();
    EXPECT_EQ(read_communication_speed(), 7);
    EXPECT_EQ(check_cable_error(), 0);
    ASSERT_EQ(force_background_mode(), 1);
    EXPECT_NE(read_communication_speed(), 7);  // the measured clock chose the divider
    EXPECT_EQ(do_sync_and_set_io_delay_cnt(10), 1);
    EXPECT_GT(read_bdc_frequency(), 1000);
    EXPECT_EQ(set_speed_no_reset(), 1);
}

TEST(LibraryState, PortsByTypeAndIndex) {
    LibraryRig rig;
    EXPECT_EQ(get_enumerated_number_of_ports(3), 2);  // full-speed and high-speed cable
    EXPECT_EQ(get_enumerated_number_of_ports(1), 1);
    EXPECT_EQ(get_enumerated_number_of_ports(4), 1);  // COM1: the programmer's line
    // Unknown types answer with a count of 0 and empty strings, never a null pointer, so callers
    // can use the text unchecked.
    for (const std::int32_t type : {0, 7, -1}) {
        EXPECT_EQ(get_enumerated_number_of_ports(type), 0) << type;
        EXPECT_STREQ(get_port_descriptor(type, 1), "") << type;
        EXPECT_STREQ(get_port_descriptor_short(type, 1), "") << type;
        EXPECT_EQ(open_port(type, 1), 0) << type;
    }
    const char* first = get_port_descriptor(3, 1);
    // Compared before the next descriptor call, because that call replaces the text `first` points
    // to.
    EXPECT_EQ(std::string(first), "USB1 : VNK USB HCS08 SIM (VNK3SIM0001)");
    const char* second = get_port_descriptor(4, 1);
    EXPECT_EQ(first, second);  // one buffer, overwritten
    EXPECT_EQ(std::string(second), "COM1 : Serial Port 1");
    EXPECT_EQ(std::string(get_port_descriptor_short(3, 2)).find("USB-OV-12"), std::string::npos);
    // The prefix "USB2 : " is seven characters long, so the model name starts at position 7. The
    // short form leaves it out.
    EXPECT_EQ(std::string(get_port_descriptor(3, 2)).find("USB-OV-12 : "), 7u);
    // A USB index beyond the list still gets a descriptive text, unlike the COM index below, which
    // gets an empty one.
    EXPECT_STREQ(get_port_descriptor(3, 3), "USB3 : Not Detected.");
    EXPECT_STREQ(get_port_descriptor(4, 5), "");  // COM5 has no port number

    EXPECT_EQ(query_number_of_usb_devices(), 2);
    EXPECT_STREQ(get_usb_port_device_serial_number(1), "VNK3SIM0001");
    // Indexes start at 1, so with two devices both 0 and 3 lie outside and give an empty string.
    EXPECT_STREQ(get_usb_port_device_serial_number(0), "");
    EXPECT_STREQ(get_usb_port_device_serial_number(3), "");
    EXPECT_EQ(query_number_of_parallel_ports(), 1);
    EXPECT_EQ(reenumerate_all_port_types(), 1);

    ASSERT_TRUE(rig.connect_usb());
    // A marker in target memory: reading it back after the failed open proves that the earlier
    // connection still works.
    write_data_byte(0x0090, 0x42);
    // A cable the list lacks does not open and leaves the open one as it was.
    EXPECT_EQ(open_port(3, 9), 0);
    EXPECT_EQ(read_data_byte(0x0090), 0x42);
    EXPECT_EQ(check_cable_error(), 0);
    // Enumerating again closes the open port, and says so.
    EXPECT_EQ(reenumerate_all_port_types(), 1);
    EXPECT_EQ(check_cable_error(), 1);
    // Without a port a read returns 0, not the 0x42 that was stored there.
    EXPECT_EQ(read_data_byte(0x0090), 0);
}

TEST(LibraryState, OpenByAddressSelectsTheParallelPort) {
    LibraryRig rig;
    // Selecting an address raises no error by itself. Contact is made by reset_cable, which is why
    // the flag is checked both before and after it.
    init_port_address(0x378);
    EXPECT_EQ(check_cable_error(), 0);
    reset_cable();
    EXPECT_EQ(check_cable_error(), 0);
    EXPECT_EQ(get_cable_version(), 331);
    ASSERT_EQ(force_background_mode(), 1);
    write_data_word(0x00A0, 0x1234);
    EXPECT_EQ(read_data_word(0x00A0), 0x1234);
    std::uint8_t block[100];
    std::iota(std::begin(block), std::end(block), std::uint8_t{1});
    put_data_byte_block(0x0100, sizeof block, block);
    // The last of 100 bytes lies at 0x0100 + 99 = 0x0163, and counting from 1 makes its value 100.
    EXPECT_EQ(rig.target().peek(0x0163), 100);
    // Nothing answers at an address without a port.
    init_port_address(0x1234);
    EXPECT_EQ(check_cable_error(), 0);
    reset_cable();
    EXPECT_EQ(check_cable_error(), 1);
}

TEST(LibraryState, RegistersComeBackAsWritten) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    std::uint16_t pc = 0x1234, sp = 0x0FF0;
    std::uint8_t h = 0x12, x = 0x34, a = 0x56, ccr = 0x9F;
    put_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    // put_cpu_values also writes back through its pointer: 0x9F with bits 6 and 5 set is 0xFF.
    EXPECT_EQ(ccr, 0xFF);  // bits 6 and 5 always read as 1
    std::uint16_t pc2 = 0, sp2 = 0;
    std::uint8_t h2 = 0, x2 = 0, a2 = 0, ccr2 = 0;
    get_cpu_values(&pc2, &sp2, &h2, &x2, &a2, &ccr2);
    EXPECT_EQ(pc2, 0x1234);
    EXPECT_EQ(sp2, 0x0FF0);
    EXPECT_EQ(h2, 0x12);
    EXPECT_EQ(x2, 0x34);
    EXPECT_EQ(a2, 0x56);
    // The mask drops bits 6 and 5, which are fixed, and compares the six bits that can be written.
    EXPECT_EQ(ccr2 & 0x9F, 0x9F);
}

TEST(LibraryState, UnloadSwitchesPowerOffOnlyWhenBothOptionsAsk) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::uint8_t during_reset, off_at_exit;
        bool powered_after;
    };
    const Case cases[] = {
        {"programmer, both options", 4, 1, 1, false},
        {"programmer, power kept at exit", 4, 1, 0, true},
        {"programmer, no power switching", 4, 0, 1, true},
        {"USB cable without power switch", 3, 1, 1, true},
    };
    for (const Case& c : cases) {
        LibraryRig rig;
        ASSERT_EQ(open_port(c.type, 1), 1) << c.name;
        // Set after the open and before reset_cable, so the options are in place when the reset
        // runs.
        set_vortrapromax_power_options_during_reset(c.during_reset, c.off_at_exit, 5, 0, 0);
        reset_cable();
        ASSERT_EQ(force_background_mode(), 1) << c.name;
        // The target must have power at this point, or finding it off afterwards would prove
        // nothing about unloading.
        ASSERT_TRUE(rig.target().powered()) << c.name;
        // Ends the library while the rig lives on, so the target can still be asked about its
        // power.
        replace_library(nullptr);
        EXPECT_EQ(rig.target().powered(), c.powered_after) << c.name;
    }
}

TEST(LibraryState, WithoutAHostAnswerFunctionEveryAnswerIsNo) {
    // The result depends on no answer function being present in this program, so that is
    // established first. Both prompts then answer false, the choice that takes no action.
    ASSERT_EQ(find_host_prompt(), nullptr);
    EXPECT_FALSE(HostUserPrompt().confirm("Confirm", "Take over the programmer?"));
    EXPECT_FALSE(HostPowerPrompt().power_cycle());
}

TEST(LibraryState, PowerSwitchesServeTheProgrammerLinkOnly) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    const auto before = rig.traffic();
    vortrapromax_turn_power_off();
    // Unchanged traffic shows that the call sent nothing over the USB cable, which is stronger
    // than the target merely keeping its power.
    EXPECT_EQ(rig.traffic(), before);
    EXPECT_TRUE(rig.target().powered());
    // The same call is repeated over the programmer link, where it has to take effect.
    ASSERT_EQ(open_port(4, 1), 1);
    reset_cable();
    ASSERT_EQ(force_background_mode(), 1);
    vortrapromax_turn_power_off();
    EXPECT_FALSE(rig.target().powered());
    vortrapromax_turn_power_on(1);
    EXPECT_TRUE(rig.target().powered());
    EXPECT_EQ(check_cable_error(), 0);
}

}  // namespace
}  // namespace varnok::tavrin::testing
