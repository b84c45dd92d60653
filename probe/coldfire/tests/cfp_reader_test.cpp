// The .CFP reader on a fake target: every keyword's effect on the settings and the target,
// invalid lines, the keywords only the V1 build knows, the version rule of each build, the
// sections, and the V2/V3/V4 timing values from the three timed runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/text.h"
#include "probe/coldfire/cfp_reader.h"

namespace varnok::coldfire::testing {
namespace {

namespace fs = std::filesystem;
using algorithm::AddressPair;

// A target that answers at once: memory by bytes, registers, control registers; a started
// routine halts after D0 rounds of 10 ns (12 ns for the timing routine's store loop).
class FakeTarget final : public CfProgrammerTarget {
public:
    // The timer runs on the same virtual clock that halted() advances, so a timed run measures
    // exactly the simulated duration and not the speed of the machine running the test.
    FakeTarget(CfFamily family, VirtualClock& clock) : family_(family), timer_(clock), clock_(clock) {}

    // Sparse: an address nobody wrote has no entry and reads as 0xFF, which lets a test tell that
    // something was never written.
    std::map<std::uint32_t, std::uint8_t> memory;
    std::uint32_t d[8] = {}, a[8] = {};
    std::map<std::uint32_t, std::uint32_t> controls;
    std::uint32_t pc = 0;
    // Must equal the address the algorithm is loaded at, and be set before read(), or halted()
    // does not recognise the store loop and charges it 10 ns a round like the others.
    std::uint32_t timing_start = 0;
    // Each run takes one entry from the front, in order; once the deque is empty, runs go
    // undisturbed. A zero entry leaves its run undisturbed but still uses up a place.
    std::deque<std::int64_t> host_busy_ns;  // added to the next runs' measured times, one each
    // Control register writes are logged here too, as "C@number=value". write_block() stores its
    // bytes without adding an entry.
    std::vector<std::string> writes;  // "size@address=value" of every write
    bool connects = true;

    CfFamily family() const override { return family_; }
    HiresTimer& timer() override { return timer_; }
    std::uint8_t read_byte(std::uint32_t x) override {
        const auto it = memory.find(x);
        return it == memory.end() ? 0xFF : it->second;
    }
    // Big-endian like the processor: the byte at the lower address is the high one. read_long()
    // builds on this in the same way, so every width sees the same byte map.
    std::uint16_t read_word(std::uint32_t x) override {
        return static_cast<std::uint16_t>(read_byte(x) << 8 | read_byte(x + 1));
    }
    // The first word is widened to an unsigned 32-bit value before the shift; a plain 16-bit value
    // would be promoted to signed int, and a set top bit would be shifted into the sign.
    std::uint32_t read_long(std::uint32_t x) override { return std::uint32_t{read_word(x)} << 16 | read_word(x + 2); }
    void write_byte(std::uint32_t x, std::uint8_t v) override { put(x, v, 1); }
    void write_word(std::uint32_t x, std::uint16_t v, bool) override { put(x, v, 2); }
    void write_long(std::uint32_t x, std::uint32_t v, bool) override { put(x, v, 4); }
    void write_block(std::uint32_t x, std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) memory[x++] = b;
    }
    void read_block(std::uint32_t, std::uint32_t, unsigned, std::uint8_t*, std::uint8_t*) override {}
    bool access_failed() const override { return false; }
    // The mask keeps any register number inside the eight-element arrays.
    std::uint32_t get_data_reg(unsigned n) override { return d[n & 7]; }
    std::uint32_t get_add_reg(unsigned n) override { return a[n & 7]; }
    void put_data_reg(unsigned n, std::uint32_t v) override { d[n & 7] = v; }
    void put_add_reg(unsigned n, std::uint32_t v) override { a[n & 7] = v; }
    std::uint32_t get_control(std::uint32_t n) override { return controls[n]; }
    void put_control(std::uint32_t n, std::uint32_t v) override {
        controls[n] = v;
        writes.push_back("C@" + text::hex(n, 3) + "=" + text::hex(v, 8));
    }
    void put_pc(std::uint32_t v) override { pc = v; }
    void resume() override { running = true; }
    void start_routine(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    // The whole run takes place in this call: resume() only sets the flag, and here the clock
    // jumps by D0 rounds plus any host delay. With D0 = 100000 that is 1 ms at 10 ns, or 1.2 ms at
    // 12 ns. Clearing the flag makes a second poll free, so polling more often does not lengthen
    // the measured time.
    bool halted() override {
        if (running) {
            // The PC is never advanced by the fake, so it still holds the entry point the caller
            // set; the entry six bytes into the routine is the store loop.
            const auto ns = pc == timing_start + 6 ? 12 : 10;
            std::int64_t busy = 0;
            if (!host_busy_ns.empty()) {
                busy = host_busy_ns.front();
                host_busy_ns.pop_front();
            }
            clock_.advance(std::chrono::nanoseconds(std::int64_t{d[0]} * ns + busy));
            running = false;
        }
        return true;
    }
    // This and the two waits below share halted(), so whichever way the reader waits, a started
    // run is charged once. No key press and no timeout is ever simulated.
    bool wait_for_halt() override { return halted(); }
    bool wait_halt_or_key() override { return halted(); }
    bool wait_halt_or_key_delay(std::int32_t) override { return halted(); }
    bool stop() override { return true; }
    void read_cpu_state() override {}
    bool connect() override { return connects; }
    bool register_test() override { return true; }
    bool register_check_enabled() const override { return true; }
    bool link_good() override { return true; }
    void check_link() override {}
    std::uint32_t link_failures() override { return 0; }
    std::int32_t sync_clock() override { return 4'000'000; }

private:
    // Logs the write, then stores it most significant byte first. For 0xABCD with size 2 the
    // shifts are 8 and 0, giving AB at x and CD at x + 1.
    void put(std::uint32_t x, std::uint32_t v, unsigned size) {
        writes.push_back(std::to_string(size) + "@" + text::hex(x, 8) + "=" + text::hex(v, 2 * size));
        for (unsigned i = 0; i < size; ++i) memory[x + i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
    }

    CfFamily family_;
    HiresTimer timer_;
    // A reference, because the clock belongs to the rig and is shared with the session state; it
    // has to outlive this target.
    VirtualClock& clock_;
    bool running = false;
};

// Stands in for the user and the surrounding programmer: it answers from preset fields and keeps
// what it was asked or told. With `given` left at 0 the reader goes on to the timed runs; a
// nonzero value replaces them.
class FakeHost final : public algorithm::AlgorithmReaderHost {
public:
    bool load_anyway = false;
    std::int32_t given = 0;
    std::vector<std::string> questions;
    std::map<int, std::string> comments;

    void start_busy_indicator() override {}
    void stop_busy_indicator() override {}
    void set_comment(int n, std::string_view text) override { comments[n] = std::string(text); }
    bool ask_erase_secured_device() override { return false; }
    bool ask_load_anyway(std::string_view question) override {
        // Recorded before answering, so the tests can tell a question that was refused from one
        // that was never asked.
        questions.emplace_back(question);
        return load_anyway;
    }
    std::int32_t given_bus_frequency() const override { return given; }
    bool init_flash_clock(std::int32_t) override { return true; }
    void flash_blank_check() override {}
    void flash_mass_erase() override {}
    void program_nvopt_unsecure() override {}
    void set_second_flash_block(bool) override {}
};

// An S3 record with its checksum.
std::string record(std::uint32_t address, std::vector<std::uint8_t> data) {
    // The count byte covers what follows it: four address bytes, the data and one checksum byte.
    // Four data bytes therefore give 09.
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(data.size() + 5)};
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(address >> s));
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string r = "S3";
    for (auto x : b) {
        sum += x;
        r += text::hex(x, 2);
    }
    // The checksum is the ones' complement of the low byte of the sum over count, address and
    // data. For address 0x800000 with data 1, 2, 3, 4 the sum is 0x93 and the record ends in 6C.
    return r + text::hex(~sum & 0xFF, 2);
}

// One reader with everything it needs, on a file written for the test. The members refer to one
// another, and C++ constructs them in declaration order, so the clock and pump must stay ahead of
// the state, and the target, host and settings ahead of the reader.
struct Reader {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink, StatusOptions{}};
    FakeTarget target;
    FakeHost host;
    algorithm::AlgorithmSettings settings;
    CfpReader reader{target, state, host, settings};
    fs::path dir;

    Reader(CfFamily family, const std::vector<std::string>& lines) : target(family, clock) {
        // A writable array and not a string literal, since mkdtemp() replaces the X characters in
        // place. Each rig gets its own directory, so several in one test do not collide.
        char pattern[] = "/tmp/varnok_cfp_XXXXXX";
        dir = mkdtemp(pattern);
        // Binary mode keeps the explicit CR LF endings as written. The stream closes when the
        // constructor ends, so the file is complete before a test can call read().
        std::ofstream out(dir / "TEST.CFP", std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
        reader.file().file_name = (dir / "TEST.CFP").string();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Reader() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    CfpReadResult read() { return reader.read_algorithm_file(); }
    // Counts status lines that contain the text, not occurrences, so a line holding it twice
    // counts once. Lines pile up over several read() calls on the same rig.
    std::size_t count(std::string_view part) const {
        std::size_t n = 0;
        for (const auto& l : status.lines())
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
};

// The padding puts the closing slash in column 44; the value is the two hexadecimal digits after
// the equals sign.
const std::string kSetTiming = "SET_TIMING=0A" + std::string(30, ' ') + "/";

// A single file exercises nearly all keywords together, ending with the one S-record that gives
// the algorithm its start address. The checks then cover three places: the settings, the host's
// comments, and the target's memory and registers.
TEST(CfpKeywords, SettingsAndActions) {
    Reader r(CfFamily::v1,
             {"; a comment", "COMMENT1=First", "COMMENT2=Second", "NO_INDIVIDUAL_WRITES", "NOSORT",
              "NO_BASE_ADDRESS=00012340/", "NO_BUFFERING", "PRESERVE_RANGE=00001000/000010FF/",
              "PRESERVE_RANGE=00001100/000011FF/", "ERASE_REQUIRES_A_RESET=1800/40/40/",
              "ERASE_REQUIRES_A_RESET=1801/41/41/", "ERASE_REQUIRES_A_RESET=1802/42/42/",
              "ADDR_RANGE=00000000/00000FFF/", "ADDR_RANGE=00001000/00001FFF/",
              "BLOCKING_MASK=00000003/00001000/00001FFF/", "DELAY=0100/", "BOUNDARY_MASK=FFFFFF00/", "SHORT_TABLE",
              "FORCE_TABLE_ADDR=00000000/11111111/", "FORCE_TABLE_ADDR=00000001/00800000/",
              "FORCE_TABLE_ADDR=00000019/00800100/", "FORCE_TABLE_ADDR=0000001A/22222222/", "BLANK_MODULE_ONLY",
              kSetTiming, "ADDRESS_PAGING=0000FFFF/00800000/", "PROGRAMMING_ALSO_DOES_VERIFY", "NO_ON_CHIP_RAM",
              "NO_TIMING_TEST", "REQUIRES_PROG_VERSION=1.00/", "SET_DFC=5/", "SET_SFC=F/",
              "WRITE_LONG=12345678/00800010/", "WRITE_WORD=ABCD/00800014/", "WRITE_BYTE=EF/00800016/",
              "CONTROL=00000001/0C04/", record(0x800000, {1, 2, 3, 4})});
    // Taken after the file is written and before it is read, on the virtual clock, so the DELAY
    // check further down does not depend on real time.
    const auto start = r.clock.now();
    ASSERT_EQ(r.read(), CfpReadResult::loaded);
    const auto& s = r.reader.settings();
    EXPECT_EQ(s.algorithm_start, 0x800000u);
    EXPECT_TRUE(s.no_individual_writes && !s.sort_records && s.no_base_address && !s.buffering);
    EXPECT_EQ(s.base_address_value, 0x12340u);
    // Adjacent preserve ranges merge; address ranges are kept as they stand.
    EXPECT_EQ(s.preserve_ranges, (std::vector<AddressPair>{{0x1000, 0x11FF}}));
    EXPECT_EQ(s.address_ranges, (std::vector<AddressPair>{{0, 0xFFF}, {0x1000, 0x1FFF}}));
    // The file gives three such lines but two entries remain, and the last of them comes from the
    // third line.
    ASSERT_EQ(s.erase_reset.size(), 2u);
    EXPECT_EQ(s.erase_reset[1].address, 0x1802);
    EXPECT_TRUE(s.blocking_given);
    EXPECT_EQ(s.blocking_low, 0x1000u);
    EXPECT_EQ(s.blocking_high, 0x1FFFu);
    // A lower bound, as other steps of the read may advance the clock as well.
    EXPECT_GE(r.clock.now() - start, std::chrono::milliseconds(100));  // DELAY is decimal
    EXPECT_TRUE(s.boundary_given && s.short_table && s.blank_module_only && s.programming_also_verifies);
    EXPECT_TRUE(s.table_forced);
    EXPECT_EQ(s.forced_table[1], 0x800000u);
    // The index in the file is hexadecimal: 00000019 is slot 25, and 0000001A is 26.
    EXPECT_EQ(s.forced_table[25], 0x800100u);
    EXPECT_EQ(s.forced_table[0], 0u);  // indexes 0 and 26 are ignored
    // Hexadecimal too: 0A gives 10.
    EXPECT_EQ(s.timing_value, 10);
    EXPECT_TRUE(s.paging_given);
    // The stored mask is the complement of the file's 0000FFFF, ready to clear the bits that the
    // page replaces.
    EXPECT_EQ(s.paging_clear_mask, 0xFFFF0000u);
    EXPECT_FALSE(s.on_chip_ram);
    EXPECT_FALSE(s.timing_test);
    EXPECT_EQ(s.dfc, 5);
    // The file says F, but 7 is the largest value three bits can hold; the 5 above fits and stays
    // as it is.
    EXPECT_EQ(s.sfc, 7);
    EXPECT_TRUE(r.host.questions.empty());
    EXPECT_EQ(r.host.comments[1], "First");
    EXPECT_EQ(r.host.comments[2], "Second");
    EXPECT_EQ(r.target.read_long(0x800010), 0x12345678u);
    EXPECT_EQ(r.target.read_word(0x800014), 0xABCD);
    EXPECT_EQ(r.target.read_byte(0x800016), 0xEF);
    // CONTROL gives the value first and the register number second.
    EXPECT_EQ(r.target.controls[0xC04], 1u);
    // Without the timing test: one loop and the divider of 20 MHz, in D1 and D2.
    EXPECT_EQ(r.target.d[1], 1u);
    EXPECT_EQ(r.target.d[2], 0x4Eu);
    EXPECT_EQ(r.count("Initialized."), 1u);
}

TEST(CfpKeywords, TheV2V3V4BuildIgnoresTheV1OnlyKeywords) {
    Reader r(CfFamily::v234, {"COMMENT1=First", "PRESERVE_RANGE=00001000/000010FF/", "ERASE_REQUIRES_A_RESET=1800/40/40/",
                              "SHOWTIMEAFTERHRESET", "BLOCKING_MASK=00000003/00001000/00001FFF/", "NO_TIMING_TEST",
                              record(0x80000000, {1})});
    // Keywords unknown to this build must be skipped and not reported as invalid, or the file
    // would fail to load here.
    ASSERT_EQ(r.read(), CfpReadResult::loaded);
    const auto& s = r.reader.settings();
    EXPECT_TRUE(s.preserve_ranges.empty());
    EXPECT_TRUE(s.erase_reset.empty());
    EXPECT_TRUE(r.host.comments.empty());
    EXPECT_EQ(r.count("Time from HReset"), 0u);
    // The mask only: no window.
    EXPECT_EQ(s.blocking_mask, 3u);
    // Both limits keep the whole address space, although the line named 00001000 to 00001FFF.
    EXPECT_EQ(s.blocking_low, 0u);
    EXPECT_EQ(s.blocking_high, 0xFFFFFFFFu);
    // Without the timing test D1 = D2 = 1 and the timing routine is never written.
    EXPECT_EQ(r.target.d[1], 1u);
    EXPECT_EQ(r.target.d[2], 1u);
    // The record holds a single byte, so this address would be filled by the timing routine alone;
    // FFFF is what the fake returns for bytes never written.
    EXPECT_EQ(r.target.read_word(0x80000006), 0xFFFF);
}

// A bad line and the start of the text expected in its report. The match is by substring, so
// `reported` may be shorter than the line.
struct InvalidCase {
    const char* line;
    const char* reported;
};

TEST(CfpKeywords, InvalidLinesAreReportedOnceAndNothingLoads) {
    const InvalidCase cases[] = {
        {"DELAY=01A0/", "DELAY=01A0/"},                                  // decimal digits only
        {"WRITE_LONG=1234567G/00800010/", "WRITE_LONG=1234567G/"},     // a G in the value
        {"REQUIRES_PROG_VERSION=1-01/", "REQUIRES_PROG_VERSION=1-01/"},  // no "." in column 24
        {"FORCE_TABLE_ADDR=0000000X/00800000/", "FORCE_TABLE_ADDR="},
        {"CONTROL=0000000Z/0C04/", "CONTROL="},
        {"S30900800000010203046A", "S30900800000010203046A"},  // checksum
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The good line ahead shows that the failure is not in the first line, and the second bad
        // line, DELAY=0X01/, would add another report if reading went on after the first error.
        Reader r(CfFamily::v1, {"COMMENT1=x", c.line, "DELAY=0X01/", record(0x800000, {1})});
        EXPECT_EQ(r.read(), CfpReadResult::invalid);
        // Both counts are needed: this one proves there is a single report, the next that it is
        // about this case's line and not the later DELAY. In the checksum case the right ending
        // would be 6C, not 6A.
        EXPECT_EQ(r.count("Invalid algorithm line : "), 1u);
        EXPECT_EQ(r.count(std::string("Invalid algorithm line : ") + c.reported), 1u);
        EXPECT_EQ(r.count("Invalid .CFP file : " + r.reader.file().file_name), 1u);
        EXPECT_FALSE(r.reader.settings().algorithm_loaded);
    }
    // A keyword line without its separators is no line of that keyword: not an error.
    Reader quiet(CfFamily::v1, {"ADDR_RANGE=00000000-00000FFF-", "NO_TIMING_TEST", record(0x800000, {1})});
    EXPECT_EQ(quiet.read(), CfpReadResult::loaded);
    EXPECT_TRUE(quiet.reader.settings().address_ranges.empty());
}

TEST(CfpKeywords, EachBuildComparesTheVersionWithItsOwn) {
    // The pairs sit on the edge of each build's version: 1.01 loads quietly and 1.02 asks on V1,
    // and 1.68 and 1.69 do the same on V2/V3/V4. `answer` matters only where `asks` is true.
    struct Case {
        CfFamily family;
        const char* version;
        bool asks;
        bool answer;
        CfpReadResult result;
    } cases[] = {
        {CfFamily::v1, "1.00", false, false, CfpReadResult::loaded},
        {CfFamily::v1, "1.01", false, false, CfpReadResult::loaded},
        {CfFamily::v1, "1.02", true, false, CfpReadResult::version_refused},
        {CfFamily::v1, "1.02", true, true, CfpReadResult::loaded},
        {CfFamily::v234, "1.68", false, false, CfpReadResult::loaded},
        {CfFamily::v234, "1.69", true, false, CfpReadResult::version_refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Reader r(c.family, {std::string("REQUIRES_PROG_VERSION=") + c.version + "/", "NO_TIMING_TEST",
                            record(0x800000, {1})});
        // The answer has to be in place before read(), which asks while it works through the file.
        r.host.load_anyway = c.answer;
        EXPECT_EQ(r.read(), c.result);
        EXPECT_EQ(r.host.questions.size(), c.asks ? 1u : 0u);
        if (c.result == CfpReadResult::version_refused) {
            EXPECT_EQ(r.count(std::string("You are currently running version ") +
                              std::string(c.family == CfFamily::v1 ? kCfv1ProgrammerVersion : kCfv234ProgrammerVersion)),
                      1u);
        }
    }
}

// The mask splits a record address in two: the bits under it are the target address, the rest name
// the section. 0x00011F00 is address 0x1F00 in section 0x10000, while 0x00011000 and 0x00021000
// both land on 0x1000, so only one of those sections can be present at a time.
TEST(CfpSections, OneSectionLoadsOnceAndTheNextOnDemand) {
    Reader r(CfFamily::v1, {"SRECORD_SECTION_MASK=0000FFFF/", "NO_TIMING_TEST", record(0x00011000, {0xA1, 0xA2}),
                            record(0x00011F00, {0xA3}), record(0x00021000, {0xB1, 0xB2})});
    ASSERT_EQ(r.read(), CfpReadResult::loaded);
    auto& file = r.reader.file();
    EXPECT_EQ(r.reader.settings().algorithm_start, 0x1000u);
    ASSERT_TRUE(file.download_algorithm_routine());
    EXPECT_EQ(file.current_section(), 0x10000u);
    EXPECT_EQ(r.target.read_word(0x1000), 0xA1A2);
    // The size of the write log before the next two calls; it must not grow, since both addresses
    // lie in the section already loaded.
    const std::size_t writes = r.target.writes.size();
    EXPECT_EQ(file.load_algorithm_routine(0x00011000, true), 0x1000u);
    EXPECT_EQ(file.load_algorithm_routine(0x00011F00, true), 0x1F00u);
    EXPECT_EQ(r.target.writes.size(), writes);  // already there
    // Another section, so its bytes replace those at 0x1000; the returned address is the same as
    // for the first section, and only the memory contents tell them apart.
    EXPECT_EQ(file.load_algorithm_routine(0x00021000, true), 0x1000u);
    EXPECT_EQ(r.target.read_word(0x1000), 0xB1B2);
    EXPECT_EQ(r.count("Loading programming algorithm routine...Done."), 1u);
    EXPECT_EQ(file.verify_algorithm_routine(), std::nullopt);
}

TEST(CfpTiming, TheTimedRunsGiveTheTimingValues) {
    Reader r(CfFamily::v234, {record(0x80000000, {1})});
    // Set before read(), so that the run entered at offset 6 takes 12 ns a round and the third
    // time differs from the first.
    r.target.timing_start = 0x80000000;
    ASSERT_EQ(r.read(), CfpReadResult::loaded);
    // The routine was installed with its operand relocated, on-chip RAM placed at the start.
    EXPECT_EQ(r.target.read_long(0x80000008), 0x80000016u);
    EXPECT_EQ(r.target.controls[0xC04], 0x80000001u);
    // 1 ms, 2 ms and 1.2 ms: A = 5000, B = 200, q = 238, D2 = 240, D1 = 240 - 1.
    EXPECT_EQ(r.target.d[2], 240u);
    EXPECT_EQ(r.target.d[1], 239u);
    EXPECT_TRUE(r.reader.bus_frequency_measured);

    // A given bus frequency decides without a run.
    Reader given(CfFamily::v234, {record(0x80000000, {1})});
    // timing_start is left unset here because no timed run takes place. As in the measured case,
    // D1 ends one below D2.
    given.host.given = 100'000'000;
    ASSERT_EQ(given.read(), CfpReadResult::loaded);
    EXPECT_EQ(given.target.d[1], 300u);
    EXPECT_EQ(given.target.d[2], 301u);
}

TEST(CfpTiming, AMeasurementTheHostDisturbedIsTakenAgain) {
    // The first run took 5 ms longer (the host was busy): the second run seems shorter than
    // the first, so the three runs are timed again and give the undisturbed values.
    Reader once(CfFamily::v234, {record(0x80000000, {1})});
    once.target.timing_start = 0x80000000;
    // One entry only: the first run takes 6 ms against 2 ms for the second, and the repeated runs
    // find the deque empty.
    once.target.host_busy_ns = {5'000'000};
    ASSERT_EQ(once.read(), CfpReadResult::loaded);
    EXPECT_EQ(once.target.d[2], 240u);
    EXPECT_EQ(once.target.d[1], 239u);
    EXPECT_TRUE(once.reader.bus_frequency_measured);

    // Disturbed at every attempt: the speed could not be measured, and nothing counts as measured.
    Reader always(CfFamily::v234, {record(0x80000000, {1})});
    always.target.timing_start = 0x80000000;
    // Three groups of three, with the delay on the first run of each attempt. The zeros keep the
    // groups in step with the runs: the third run happens even when the first two already
    // disagree.
    always.target.host_busy_ns = {5'000'000, 0, 0, 5'000'000, 0, 0, 5'000'000, 0, 0};
    // Any result but loaded will do; which failure is reported is left open.
    EXPECT_NE(always.read(), CfpReadResult::loaded);
    EXPECT_FALSE(always.reader.bus_frequency_measured);
    // An empty deque shows that no attempt was cut short and that the reader did not give up
    // before the third.
    EXPECT_TRUE(always.target.host_busy_ns.empty()) << "three attempts of three runs each";
}

TEST(CfpTiming, V234TimingValues) {
    struct Case {
        // Times of the three runs in counter ticks. Only differences count: in the wrapped row,
        // unsigned subtraction gives 0x2E8 - 0xFFFFFF00 = 1000 and 0xFFFFFFC8 - 0xFFFFFF00 = 200,
        // the same as in the first row, hence the same result.
        std::uint32_t t1, t2, t3;
        bool ok;
        std::int32_t d1, d2;
    } cases[] = {
        {1000, 2000, 1200, true, 239, 240},
        {1000, 2000, 1000, true, 239, 240},  // t3 = t1: D1 = D2 - 1
        {0xFFFFFF00, 0x000002E8, 0xFFFFFFC8, true, 239, 240},  // across a wrap of the counter
        {1000, 1000, 1200, false, 0, 0},  // no longer: no speed
        {2000, 1000, 1200, false, 0, 0},
        {1000, 1010, 1200000, false, 0, 0},  // the store loop slower than the budget
    };
    for (const Case& c : cases) {
        std::int32_t d1 = 0, d2 = 0;
        EXPECT_EQ(v234_timing_values(c.t1, c.t2, c.t3, d1, d2), c.ok) << c.t1 << " " << c.t2 << " " << c.t3;
        // The outputs mean something only when the call succeeds, so the zeros in the failing rows
        // are never compared.
        if (!c.ok) continue;
        EXPECT_EQ(d1, c.d1);
        EXPECT_EQ(d2, c.d2);
    }
}

// The same reader serves both reads, which shows that a failed connect does not stop a later
// attempt.
TEST(CfpReader, AFailedConnectAndAResetOnly) {
    Reader r(CfFamily::v1, {record(0x800000, {1})});
    r.target.connects = false;
    EXPECT_EQ(r.read(), CfpReadResult::no_background);
    EXPECT_EQ(r.count("Cannot enter background mode. Check connections."), 1u);
    r.target.connects = true;
    r.reader.reset_only_next = true;
    EXPECT_EQ(r.read(), CfpReadResult::reset_only);
    EXPECT_EQ(r.count("Target has been RESET and is active."), 1u);
    // The request holds for one read: the reader clears it, so the following read would load the
    // file normally.
    EXPECT_FALSE(r.reader.reset_only_next);
}

} // namespace
} // namespace varnok::coldfire::testing
