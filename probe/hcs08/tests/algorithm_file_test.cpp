// Programming-algorithm files on a simulated board: the keyword lines and what they do to the
// settings and the target, the first record's address, invalid lines, the version rule, and
// the routines: gathered long writes, sections loaded on demand, the check against the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/text.h"
#include "probe/hcs08/algorithm_file.h"
#include "sim_rig.h"

namespace varnok::hcs08::bdm::testing {
namespace {

namespace fs = std::filesystem;

class FakeHost final : public AlgorithmHost {
public:
    // The version question is answered with this value. Left at false it refuses the file, so a
    // test that wants the load to go on sets it before calling load().
    bool load_anyway = false;
    std::vector<std::string> questions;
    std::map<int, std::string> comments;
    std::vector<std::string> flash_calls;

    void start_busy_indicator() override {}
    void stop_busy_indicator() override {}
    // Keyed by the number in the keyword, so COMMENT6= ends up under 6. A repeated number would
    // replace the earlier text.
    void set_comment(int n, std::string_view text) override { comments[n] = std::string(text); }
    // Agrees every time and leaves a trace in questions, so a test can tell a part that was never
    // secured (no entry) from one whose erasure was approved.
    bool ask_erase_secured_device() override {
        questions.emplace_back("erase");
        return true;
    }
    bool ask_load_anyway(std::string_view question) override {
        questions.emplace_back(question);
        return load_anyway;
    }
    bool reconnect_after_failed_init() override { return false; }
    std::int32_t given_bus_frequency() const override { return 0; }
    bool init_flash_clock(std::int32_t) override { return true; }
    void flash_blank_check() override { flash_calls.emplace_back("blank"); }
    void flash_mass_erase() override { flash_calls.emplace_back("erase"); }
    void program_nvopt_unsecure() override { flash_calls.emplace_back("nvopt"); }
    void set_second_flash_block(bool) override {}
};

// One algorithm file in a directory of its own, with a loader pointed at it. The member order
// matters: rig, host and declared are handed to the loader's initializer, so they have to be
// declared before it. The constructor sets dir and file in its body, after all members exist.
struct Loaded {
    SimRig rig;
    FakeHost host;
    AlgorithmInfo declared;
    AlgorithmLoader loader{rig.probe, host, declared};
    fs::path file;

    explicit Loaded(const std::vector<std::string>& lines) {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/varnok_s8p_XXXXXX";
        dir = mkdtemp(pattern);
        file = dir / "TEST.S8P";
        // Binary mode keeps the CR LF line ends exactly as written. The stream is local, so it is
        // flushed and closed when the constructor ends, before load() can read the file.
        std::ofstream out(file, std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
        loader.file_name = file.string();
    }
    ~Loaded() {
        // The error_code overload does not report a failed removal by throwing, which would be
        // fatal in a destructor.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    AlgorithmLoadResult load() { return loader.load_algorithm_file(); }
    bool has(std::string_view part) const { return count(part) != 0; }
    // Counts lines that contain the text, not occurrences: two hits within one line count once.
    // The "reported once" checks rely on this.
    std::size_t count(std::string_view part) const {
        std::size_t n = 0;
        for (const auto& l : rig.status.lines())
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    fs::path dir;
};

// An S1 record (S2 for the section addresses above 16 bits) with its checksum.
std::string record(std::uint32_t address, std::vector<std::uint8_t> data) {
    const bool s2 = address > 0xFFFF;
    // The count byte covers the address, the data and the checksum: 2 + 1 on top of the data for
    // S1, 3 + 1 for S2. It is a single byte, so an S1 record can take at most 252 data bytes
    // before the count wraps.
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(data.size() + (s2 ? 4 : 3))};
    if (s2) b.push_back(static_cast<std::uint8_t>(address >> 16));
    b.push_back(static_cast<std::uint8_t>(address >> 8));
    b.push_back(static_cast<std::uint8_t>(address));
    b.insert(b.end(), data.begin(), data.end());
    // The checksum is the complement of the low byte of the sum over count, address and data. With
    // no data at 0x0100 the bytes are 03 01 00, the sum is 04 and the checksum FB, which gives the
    // S1030100FB used in the routines test.
    unsigned sum = 0;
    std::string r = s2 ? "S2" : "S1";
    for (auto x : b) {
        sum += x;
        r += text::hex(x, 2);
    }
    return r + text::hex(~sum & 0xFF, 2);
}

TEST(AlgorithmKeywords, SettingsAndActions) {
    Loaded a({"S00600004844521B", "", "COMMENT1=First comment", "COMMENT6=Last one", "NO_BASE_ADDRESS",
              "ADDR_RANGE=0000E000/0000EFFF/", "ADDR_RANGE=0000F000/0000FFFF/", "ADDR_RANGE=00001000/000010FF/",
              "PRESERVE_RANGE=0000FFAE/0000FFAF/", "BLOCKING_MASK=00000001/", "BOUNDARY_MASK=000001FF/",
              "SHORT_TABLE", "NOSORT", "BLANK_MODULE_ONLY", "ADDRESS_PAGING=00003FFF/00008000/",
              "PROGRAMMING_ALSO_DOES_VERIFY", "ERASED_STATE=0", "DEVICE_HAS_EEPROM",
              "ERASE_REQUIRES_A_RESET=0000000000000000000000000000/" /* "/" columns do not match: skipped */,
              "ERASE_REQUIRES_A_RESET=1800/40/40/", "DZ_EEPROM_PAGING=20/00000078/",
              "S08_FLASH_PAGING=55/0078/8000/BFFF/", "WRITE_BYTE=12/00000090/", "WRITE_WORD=3456/00000092/",
              "WRITE_LONG=789ABCDE/00000094/", "SET_SP=0000107F/", "DELAY=0250/", "REQUIRES_PROG_VERSION=1.52/",
              record(0x0123, {0x01, 0x02})});
    // Taken before the load, so that the wait asked for by DELAY= falls between the two readings
    // of the rig's clock.
    const auto start = a.rig.clock.now();
    ASSERT_EQ(a.load(), AlgorithmLoadResult::loaded) << a.rig.lines.size();
    const AlgorithmInfo& i = a.loader.info();
    EXPECT_EQ(i.algorithm_start, 0x0123u);
    EXPECT_TRUE(i.no_base_address);
    EXPECT_EQ(i.base_address_value, 0u);
    // E000-EFFF and F000-FFFF adjoin and come out as one range. 1000-10FF touches neither and
    // stays separate, after them as in the file.
    EXPECT_EQ(i.address_ranges, (std::vector<AddressPair>{{0xE000, 0xFFFF}, {0x1000, 0x10FF}}));
    EXPECT_EQ(i.preserve_ranges, (std::vector<AddressPair>{{0xFFAE, 0xFFAF}}));
    EXPECT_TRUE(i.blocking_given);
    // The line gives a single mask, and the high part then reads as all ones.
    EXPECT_EQ(i.blocking_high, 0xFFFFFFFFu);
    EXPECT_EQ(i.boundary_mask, 0x1FFu);
    EXPECT_TRUE(i.short_table && !i.sort_records && i.blank_module_only && i.programming_also_verifies);
    EXPECT_TRUE(i.paging_given);
    // The file gives the bits inside a page, 3FFF, and the loader keeps their complement, FFFFC000
    // in 32 bits.
    EXPECT_EQ(i.paging_clear_mask, ~0x3FFFu);
    EXPECT_EQ(i.erased_state, 0u);
    EXPECT_TRUE(i.device_has_eeprom);
    // Two such lines are in the file. The one whose columns do not match is dropped without making
    // the file invalid, so one entry is left, with the address from the 1800/40/40 line.
    ASSERT_EQ(i.erase_reset.size(), 1u);
    EXPECT_EQ(i.erase_reset[0].address, 0x1800);
    EXPECT_TRUE(i.eeprom_paging.given);
    EXPECT_EQ(i.flash_paging.window_high, 0xBFFF);
    EXPECT_EQ(i.required_version, "1.52");
    EXPECT_TRUE(a.host.questions.empty());
    EXPECT_EQ(a.host.comments[1], "First comment");
    EXPECT_EQ(a.host.comments[6], "Last one");
    // The writes and the stack pointer reached the target while the file was read.
    EXPECT_EQ(a.rig.target().peek(0x90), 0x12);
    // Words and longs go out high byte first: 3456 at 0x92 puts 34 there and 56 at 0x93, and
    // 789ABCDE at 0x94 ends with DE at 0x97. Looking at the last byte checks width and order
    // together.
    EXPECT_EQ(a.rig.target().peek(0x93), 0x56);
    EXPECT_EQ(a.rig.target().peek(0x97), 0xDE);
    EXPECT_EQ(a.rig.target().cpu().regs().sp, 0x107F);
    // DELAY= is decimal milliseconds, so 0250 is 250; a hexadecimal digit makes the line invalid,
    // as the next test shows. This is a lower bound, since the rest of the load may take time too.
    EXPECT_GE(a.rig.clock.now() - start, std::chrono::milliseconds(250));
    EXPECT_GT(i.bus_frequency, 3900000);
    // The division drops the fraction: at 4000000 Hz the product is 132000000 and the result 16,
    // not 16.5. The 64-bit product keeps frequencies above about 65 MHz from overflowing.
    EXPECT_EQ(i.algorithm_timing, static_cast<std::uint32_t>(std::int64_t{i.bus_frequency} * 33 / 8000000));
    EXPECT_EQ(i.algorithm_fcdiv, 0x15);
    EXPECT_TRUE(a.has("Initialized."));
}

// The two strings differ where the report stops early: a bad first field of ADDR_RANGE= is
// reported without the second one. The text is matched as a part of the line, so "09BIT_TRIM="
// fixes just the start of that report.
struct InvalidCase {
    const char* line;
    const char* reported;  // the first invalid line, as reported
};

TEST(AlgorithmKeywords, InvalidLinesAreReportedOnceAndNothingLoads) {
    // In the checksum case 05 + 01 + 00 + AA + BB is 16B, so the record would have to end in 94
    // and not 00. DELAY=00FA/ fails on its letters, and 12345 is an address past FFFF.
    const InvalidCase cases[] = {
        {"DELAY=00FA/", "DELAY=00FA/"},
        {"ADDR_RANGE=0000E00G/0000EFFF/", "ADDR_RANGE=0000E00G/"},
        {"REQUIRES_PROG_VERSION=1-52/", "REQUIRES_PROG_VERSION=1-52/"},
        {"09BIT_TRIM=003A/0038/01/FFAF/FFAE-003D0900/", "09BIT_TRIM="},
        {"WRITE_BYTE=12/00012345/", "WRITE_BYTE=12/00012345/"},
        {"S1050100AABB00", "S1050100AABB00"},  // checksum
        {"S105010", "S105010"},                // cut short
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A second bad line, DELAY=0X01/, follows the one under test, so a count of one shows that
        // reporting stops at the first. The good record at the end shows that valid data does not
        // rescue the file.
        Loaded a({"COMMENT1=x", c.line, "DELAY=0X01/", record(0x0100, {1})});
        EXPECT_EQ(a.load(), AlgorithmLoadResult::invalid);
        EXPECT_EQ(a.count("Invalid algorithm line : "), 1u);
        EXPECT_EQ(a.count(std::string("Invalid algorithm line : ") + c.reported), 1u);
        EXPECT_EQ(a.count("Invalid .S8P file : " + a.file.string()), 1u);
        EXPECT_FALSE(a.loader.info().algorithm_loaded);
    }
}

TEST(AlgorithmKeywords, SixteenDistinctRangesAreMoreThanTheEngineKeeps) {
    std::vector<std::string> lines;
    // The ranges run from 0000-0010 to F000-F010. The gaps between them matter: ranges that adjoin
    // are merged, and the list would then never fill up.
    for (int i = 0; i < 16; ++i)
        lines.push_back("ADDR_RANGE=" + text::hex(0x1000u * i, 8) + "/" + text::hex(0x1000u * i + 0x10, 8) + "/");
    Loaded a(lines);
    EXPECT_EQ(a.load(), AlgorithmLoadResult::invalid);
}

// A letter in the version, as in 1.6x, is compared like any other character and leads to the
// question. The answer column has no effect in rows that do not ask.
TEST(AlgorithmKeywords, TheVersionRuleComparesCharacters) {
    struct Case {
        const char* version;
        bool asks;
        bool answer;
        AlgorithmLoadResult result;
    } cases[] = {
        {"1.52", false, false, AlgorithmLoadResult::loaded},
        {"1.50", false, false, AlgorithmLoadResult::loaded},
        {"1.60", true, false, AlgorithmLoadResult::version_refused},
        {"1.6x", true, true, AlgorithmLoadResult::loaded},
        {"2.00", true, true, AlgorithmLoadResult::loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Loaded a({std::string("REQUIRES_PROG_VERSION=") + c.version + "/", record(0x0100, {1})});
        a.host.load_anyway = c.answer;
        EXPECT_EQ(a.load(), c.result);
        EXPECT_EQ(a.host.questions.size(), c.asks ? 1u : 0u);
        // The message is spread over two lines, so its halves are looked up separately. 1.60 can
        // be written out because it is the one refused row; another refused row would need the
        // text built from c.version.
        if (c.result == AlgorithmLoadResult::version_refused) {
            EXPECT_TRUE(a.has("Error loading algorithm. This algorithm requires "));
            EXPECT_TRUE(a.has("      version 1.60 of the flash programmer."));
        }
    }
}

// The parts are put together by hand because Loaded makes its rig with the default setup, and here
// the target has to be secured from the start.
TEST(AlgorithmKeywords, ASecuredPartIsErasedWhenTheUserAgrees) {
    SimSetup setup;
    setup.secured = true;
    SimRig rig(setup);
    FakeHost host;
    AlgorithmInfo declared;
    AlgorithmLoader loader(rig.probe, host, declared);
    char pattern[] = "/tmp/varnok_s8p_XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // loader opens it.
    std::ofstream(dir / "A.S8P") << record(0x0100, {1}) << "\n";
    loader.file_name = (dir / "A.S8P").string();
    EXPECT_EQ(loader.load_algorithm_file(), AlgorithmLoadResult::loaded);
    EXPECT_EQ(host.questions, std::vector<std::string>{"erase"});
    // The order is the point: a blank check, the erase, a second blank check, and then the option
    // byte. The fake host changes nothing on the target, so this covers the sequence and not its
    // effect.
    EXPECT_EQ(host.flash_calls, (std::vector<std::string>{"blank", "erase", "blank", "nvopt"}));
    bool erased = false;
    for (const auto& l : rig.status.lines()) erased = erased || l.find("Device is secured. Erasing ...") != std::string::npos;
    EXPECT_TRUE(erased);
    fs::remove_all(dir);
}

// ---- routines --------------------------------------------------------------------------------

TEST(AlgorithmRoutines, BytesGatherIntoLongWritesAndTheCheckFindsADifference) {
    // The records cover different alignments: three bytes from an odd address, two full longs that
    // adjoin, three bytes from an aligned address, and a record that carries an address but no
    // data.
    Loaded a({record(0x0081, {0x11, 0x22, 0x33}), record(0x0090, {1, 2, 3, 4}), record(0x0094, {5, 6, 7, 8}),
              record(0x00A0, {9, 10, 11}), "S1030100FB"});
    {
        const auto held = a.rig.sim->lock();
        // Guard bytes next to the short records, which fill 81-83 and A0-A2. A gathered write
        // padded to a full long, 80-83 or A0-A3, would wipe out the EE.
        for (std::uint16_t addr : {0x0080, 0x00A3}) a.rig.target().bus().poke(addr, 0xEE);
    }
    ASSERT_EQ(a.load(), AlgorithmLoadResult::loaded);
    ASSERT_TRUE(a.loader.download_algorithm_routine());
    const std::pair<std::uint16_t, std::uint8_t> expected[] = {
        {0x80, 0xEE}, {0x81, 0x11}, {0x82, 0x22}, {0x83, 0x33}, {0x90, 1},  {0x97, 8},
        {0xA0, 9},    {0xA2, 11},   {0xA3, 0xEE},
    };
    for (const auto& [addr, value] : expected) EXPECT_EQ(a.rig.target().peek(addr), value) << std::hex << addr;
    EXPECT_EQ(a.loader.verify_algorithm_routine(), std::nullopt);
    EXPECT_TRUE(a.loader.file_holds(0x0096));
    // The last data byte near here is at 0x97, so 0x98 is the first address outside the file.
    EXPECT_FALSE(a.loader.file_holds(0x0098));
    {
        const auto held = a.rig.sim->lock();
        // The file has 3 at this address, so the 0 is a sure difference. The check returns the
        // address where it found it.
        a.rig.target().bus().poke(0x0092, 0x00);
    }
    EXPECT_EQ(a.loader.verify_algorithm_routine(), 0x0092u);
    EXPECT_TRUE(a.has("Error loading .S8P file : " + a.file.string() + " at address 00000092"));
}

TEST(AlgorithmRoutines, SectionsLoadOnDemandOnce) {
    // The mask splits an address in two: 020100 is target address 0100 in section 020000. Both
    // sections start at 0100, so loading one overwrites the other.
    Loaded a({"SRECORD_SECTION_MASK=0000FFFF/", record(0x010100, {0xA1, 0xA2}), record(0x020100, {0xB1, 0xB2}),
              record(0x020110, {0xB3})});
    ASSERT_EQ(a.load(), AlgorithmLoadResult::loaded);
    EXPECT_EQ(a.loader.info().algorithm_start, 0x0100u);
    ASSERT_TRUE(a.loader.download_algorithm_routine());
    EXPECT_EQ(a.loader.current_section(), 0x010000u);
    EXPECT_EQ(a.rig.target().peek(0x0100), 0xA1);
    // This section is already on the target, so the call just translates the address. The zero
    // count below also shows that the first download prints no loading line.
    EXPECT_EQ(a.loader.load_algorithm_routine(0x010100, true), 0x0100u);
    EXPECT_EQ(a.count("Loading programming algorithm routine..."), 0u);
    EXPECT_EQ(a.loader.load_algorithm_routine(0x020100, true), 0x0100u);
    EXPECT_EQ(a.rig.target().peek(0x0100), 0xB1);
    EXPECT_EQ(a.rig.target().peek(0x0110), 0xB3);
    // Still section 020000, so nothing is loaded again and the count of loading lines stays at
    // one.
    EXPECT_EQ(a.loader.load_algorithm_routine(0x020110, true), 0x0110u);
    EXPECT_EQ(a.count("Loading programming algorithm routine...Done."), 1u);
    // The check compares the target with the section loaded last; A1 and A2 are gone from memory
    // by now and are not missed.
    EXPECT_EQ(a.loader.verify_algorithm_routine(), std::nullopt);
    // Address 0 comes back as 0 and asks for no section.
    EXPECT_EQ(a.loader.load_algorithm_routine(0, true), 0u);
}

TEST(AlgorithmRoutines, PagedAddressText) {
    // The text has five digits, with leading zeros kept: FFFE becomes 0FFFE.
    EXPECT_EQ(AlgorithmLoader::paged_address_text(0x12345), "12345");
    EXPECT_EQ(AlgorithmLoader::paged_address_text(0x00FFFE), "0FFFE");
    EXPECT_EQ(AlgorithmLoader::paged_address_text(0xAB12345), "12345");  // bits above 19 are not shown
}

} // namespace
} // namespace varnok::hcs08::bdm::testing
