// The shared command groups over a target of another kind than the HCS08: a 32-bit address
// space whose core stops on a two-byte HALT word, as a ColdFire does. A command table of
// its own reuses the groups' rows; nothing HCS08 is linked in.
#include <gtest/gtest.h>

#include <array>

#include <map>
#include <string>
#include <vector>

#include "base/status_output.h"
#include "platform/clock.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/command_groups.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/session_ui.h"
#include "session/target_commands/srec_collector.h"

namespace varnok {
namespace {

// Unwritten memory reads as this word, high byte first: $4E at an even address, $71 at an odd one.
constexpr std::uint16_t kNop = 0x4E71;
// resume() stops on this word and stop_opcode() hands it to the breakpoint code. The two must
// agree, or a patched breakpoint would not end a run.
constexpr std::uint16_t kHalt = 0x4AC8;

using namespace target_cmd;
constexpr TargetNeeds halted = TargetNeeds::halted;

// The first string of a row lists the accepted keywords, separated by blanks, so "BF.W" and
// "FILL.W" reach the same handler. Rows that leave out the last value take the default of
// TargetCommandRow.
constexpr TargetCommandRow rows[] = {
    {"G GO RUN", kGo, on<&RunControlCommands::cmd_go>, halted},
    {"BR", kBreakpoint, on<&BreakpointCommands::cmd_br>, halted},
    {"ST STEP T", kStep, on<&RunControlCommands::cmd_step>, halted},
    {"BF FILL BF.B FILL.B", kFillBytes, on<&MemoryCommands::cmd_fill_bytes>, halted},
    {"NOBR", kNoBreakpoint, on<&BreakpointCommands::cmd_nobr>},
    {"BF.W FILL.W", kFillWords, on<&MemoryCommands::cmd_fill_words>, halted},
    {"VER VERSION", kVersion, on<&OptionCommands::cmd_version>},
};
// The keywords are laid out at compile time. The array sits at namespace scope because word_table
// is given a pointer into it and its length.
constexpr auto keyword_text = make_keyword_array<keyword_row_count(rows)>(rows);
const TargetCommandTable word_table{rows, {{keyword_text.data(), keyword_text.size()}}};

// Memory reads as NOP words where nothing was written; the core runs word by word from the
// PC to the first HALT word and stops behind it.
class WordTarget final : public BasicTargetCommandSet,
                         public TargetSession,
                         public RunFlags,
                         private TargetMemoryAccess,
                         private TargetBlocks,
                         private HardwareBreakpoints,
                         private BreakpointMemory {
public:
    // Members are built in the order of their declarations, not of this list: info_ comes before
    // tables_ and windows_ before fanout_, as each is passed to the later one. *this converts to
    // the private bases here because the conversion happens inside the class.
    explicit WordTarget(CommandLoop& loop)
        : BasicTargetCommandSet(word_table),
          loop_(loop),
          tables_(*this, loop.status(), loop.messages(), info_, *this, 0xFFFFFFFF),
          fanout_(loop.state(), windows_, *this),
          groups_(*this) {
        loop_.set_target_commands(this);
    }
    // Withdraws the pointer the constructor registered, so the loop is not left with one to a
    // destroyed target. The loop must therefore outlive this object.
    ~WordTarget() override { loop_.set_target_commands(nullptr); }

    // Big-endian: with $12 at a and $34 at a + 1 the result is $1234. Unwritten memory gives kNop
    // only at an even address; at an odd one the halves come out swapped, as $714E.
    std::uint16_t word(std::uint32_t a) { return static_cast<std::uint16_t>(read_memory_byte(a) << 8 | read_memory_byte(a + 1)); }
    void put_word(std::uint32_t a, std::uint16_t v) {
        bytes_[a] = static_cast<std::uint8_t>(v >> 8);
        bytes_[a + 1] = static_cast<std::uint8_t>(v);
    }
    std::uint32_t pc_ = 0;
    // Counted by step_one() alone, so a test can tell a single step from a run through resume().
    int steps = 0;

    // ---- TargetSession ----
    CommandLoop& loop() override { return loop_; }
    TargetSessionUi& ui() override { return ui_; }
    TargetDebugInfo& debug_info() override { return info_; }
    WindowHub& windows() override { return windows_; }
    RefreshFanout& fanout() override { return fanout_; }
    BreakpointTables& breakpoints() override { return tables_; }
    RunFlags& flags() override { return *this; }
    TargetMemoryAccess& memory() override { return *this; }
    TargetBlocks& blocks() override { return *this; }
    std::uint32_t address_mask() const override { return 0xFFFFFFFF; }
    bool read_registers() override { return true; }
    std::uint32_t pc() const override { return pc_; }
    void write_pc(std::uint32_t pc) override { pc_ = pc; }
    std::string cpu_state_text() override { return "PC=" + std::to_string(pc_); }
    // Runs to completion inside the call. Since unwritten memory is all NOPs, a missing HALT would
    // never end the loop quickly; the limit of 10000 words reports a test failure and returns
    // instead.
    void resume() override {
        for (int i = 0; i < 10000; ++i) {
            const std::uint16_t w = word(pc_);
            // The PC moves on before the word is tested, so a HALT at $20000110 leaves $20000112.
            // Whoever reports the breakpoint has to go back by the size of the stop opcode.
            pc_ += 2;
            if (w == kHalt) return;
        }
        ADD_FAILURE() << "the core ran past every HALT word";
    }
    // Takes every instruction as two bytes long, as next_instruction() does, and does not look at
    // the word. A HALT word is therefore passed over and not stopped on.
    void step_one() override {
        pc_ += 2;
        ++steps;
    }
    // resume() returns only after the core has stopped or the limit has run out, so no caller can
    // see it running.
    bool halted() override { return true; }
    bool force_background() override { return true; }
    void begin_timed_run() override { resume(); }
    std::uint32_t next_instruction(std::uint32_t address) override { return address + 2; }
    // Nothing is armed here and hardware_count() is 0, which leaves a HALT word in memory as the
    // one way to stop a run.
    void arm_stop(std::uint32_t) override {}
    void disarm_stop() override {}
    void record_trace(std::uint32_t) override {}
    bool select_port(int) override { return false; }
    std::string software_name() const override { return "WORDTEST Version 1.0"; }
    // The blank at the end of the name separates it from "Firmware" in the VER output, and the
    // numbers 1 and 2 appear there as "v1.02".
    std::optional<CableVersion> cable_version() override { return CableVersion{"TEST CABLE ", 1, 2}; }

protected:
    // No commands of its own: the shared groups only.
    CommandGroup* group(CommandGroupId id) override { return groups_.group(id, nullptr); }

private:
    // ---- TargetMemoryAccess ----
    bool cache_enabled() const override { return false; }
    // Each read goes straight to bytes_, so there is no cached copy to switch off or to drop.
    void set_cache_enabled(bool) override {}
    void invalidate_cache() override {}
    // Looks up with find() because operator[] would insert a zero for each address read, and that
    // address would then no longer read as part of a NOP.
    std::uint16_t read_memory_byte(std::uint32_t a) override {
        const auto it = bytes_.find(a);
        if (it != bytes_.end()) return it->second;
        return static_cast<std::uint8_t>((a & 1) ? kNop : kNop >> 8);
    }
    std::uint16_t read_memory_word(std::uint32_t a) override { return word(a); }
    // The high word comes first. Widening it before the shift keeps the arithmetic unsigned when
    // its top bit is set.
    std::uint32_t read_memory_long(std::uint32_t a) override { return std::uint32_t{word(a)} << 16 | word(a + 2); }
    void write_memory_byte(std::uint32_t a, std::uint8_t v) override { bytes_[a] = v; }
    void write_memory_word(std::uint32_t a, std::uint16_t v) override { put_word(a, v); }
    void write_memory_long(std::uint32_t a, std::uint32_t v) override {
        put_word(a, static_cast<std::uint16_t>(v >> 16));
        put_word(a + 2, static_cast<std::uint16_t>(v));
    }
    // ---- TargetBlocks ----
    bool write_block(std::uint32_t a, std::span<const std::uint8_t> data) override {
        for (std::uint8_t b : data) bytes_[a++] = b;
        return true;
    }
    // Refusing block reads makes a caller fall back on read_byte(), as SrecCollector does when
    // read_block() fails.
    bool read_block(std::uint32_t, std::span<std::uint8_t>) override { return false; }
    std::uint16_t read_byte(std::uint32_t a) override { return read_memory_byte(a); }
    // ---- HardwareBreakpoints: none ----
    int hardware_count() const override { return 0; }
    void program(std::span<const std::uint32_t>) override {}
    void arm_from_setup() override {}
    void disarm() override {}
    // ---- BreakpointMemory: the HALT word ----
    std::uint32_t stop_opcode() const override { return kHalt; }
    // Matches the word that read_patch() and write_patch() move. With another size the saved
    // contents and the step back from the HALT would not fit the patch.
    std::uint32_t stop_opcode_size() const override { return 2; }
    std::optional<std::uint32_t> read_patch(std::uint32_t a) override { return word(a); }
    bool write_patch(std::uint32_t a, std::uint32_t v) override {
        put_word(a, static_cast<std::uint16_t>(v));
        return true;
    }
    void force_patch(std::uint32_t a, std::uint32_t v) override { put_word(a, static_cast<std::uint16_t>(v)); }
    // Lets a stop word be patched in at any address the tests choose.
    bool is_ram(std::uint32_t) override { return true; }

    CommandLoop& loop_;
    // Holds only the bytes that were written, so the full 32-bit address space costs no more than
    // the tests use.
    std::map<std::uint32_t, std::uint8_t> bytes_;
    TargetSessionUi ui_;
    NoDebugInfo info_{8};
    WindowHub windows_;
    BreakpointTables tables_;
    RefreshFanout fanout_;
    SharedCommandGroups groups_;
};

class WordTargetTest : public ::testing::Test {
protected:
    WordTargetTest() : state(clock, pump), status(state, &sink), tables(word_table), loop(state, status, tables) {
        // Output is switched on and the mask opened to 32 bits before any command is typed; the
        // mask equals the target's address_mask().
        loop.messages().output_enabled = true;
        state.set_parameter_mask(0xFFFFFFFF);
    }
    // Returns the output of this one command: the lines are cleared first and the sink fills them
    // while type_line() runs.
    std::vector<std::string> run(const std::string& line) {
        lines.clear();
        loop.type_line(line);
        return lines;
    }

    VirtualClock clock;
    NullEventPump pump;
    SessionState state;
    std::vector<std::string> lines;
    // Drops empty lines and those starting with ">", so a test can compare the whole list with the
    // replies it expects.
    CallbackStatusSink sink{[this](std::string_view l) {
        if (l.empty() || l[0] != '>') lines.emplace_back(l);
    }};
    StatusOutput status;
    CommandTables tables;
    CommandLoop loop;
    // Declared last and so destroyed first, while the loop it unregisters from still exists.
    WordTarget target{loop};
};

TEST_F(WordTargetTest, GoStopsOnAWordBreakpointAtItsAddressAndPutsTheWordBack) {
    // A word other than NOP, because unwritten memory reads as NOP and could not show that the
    // original contents were put back.
    target.put_word(0x20000110, 0x1234);
    const auto listed = run("BR 20000110");
    ASSERT_EQ(listed.size(), 1u);
    // rfind() from position 0 tests for a prefix, which leaves the rest of the line open.
    EXPECT_EQ(listed[0].rfind("20000110 : 0001", 0), 0u) << listed[0];
    const auto out = run("GO 20000100");
    EXPECT_EQ(out.back(), "Preset breakpoint encountered.");
    // The core stopped behind the HALT word; the PC names the breakpoint.
    EXPECT_EQ(target.pc_, 0x20000110u);
    EXPECT_EQ(target.word(0x20000110), 0x1234);
    // A second GO steps off the breakpoint first, then runs to the temporary stop.
    run("GO 20000110 20000120");
    EXPECT_EQ(target.pc_, 0x20000120u);
    // The breakpoint at $20000110 is still set, so running from it directly would stop at once.
    // One step goes to $20000112 and the run goes on from there. The counter is not reset between
    // the two GOs, so the first one made no step.
    EXPECT_EQ(target.steps, 1);
    // This address was never written by the test, so NOP here means the temporary HALT was taken
    // out again.
    EXPECT_EQ(target.word(0x20000120), kNop);
    EXPECT_EQ(target.breakpoints().breakpoints().size(), 1u) << "the temporary stop is gone";
}

TEST_F(WordTargetTest, FillAndVersionOverAnyAddressSpace) {
    // The end address belongs to the range: words at $30000000 and $30000002 are both filled.
    EXPECT_EQ(run("BF.W 30000000 30000002 BEEF"), std::vector<std::string>{"Filling . done"});
    EXPECT_EQ(target.word(0x30000000), 0xBEEF);
    EXPECT_EQ(target.word(0x30000002), 0xBEEF);
    EXPECT_EQ(run("BF.W 30000001 30000003 0"),
              std::vector<std::string>{"Word and longword access must be on an even address."});
    EXPECT_EQ(run("VER"),
              (std::vector<std::string>{"SOFTWARE  WORDTEST Version 1.0", "HARDWARE  TEST CABLE Firmware v1.02"}));
}

// Memory of three kinds for the download's block writer: RAM takes writes, a flash range
// reads erased and ignores plain writes, and anything else answers a bus error.
class KindsOfMemory final : public TargetBlocks {
public:
    // Returns true for flash although nothing is stored, so only reading back reveals the loss. A
    // block running from $8FFF into $9000 keeps its first byte and then fails.
    bool write_block(std::uint32_t a, std::span<const std::uint8_t> data) override {
        for (std::uint8_t b : data) {
            if (!decoded(a)) return false;
            if (!is_flash(a)) ram_[a] = b;
            ++a;
        }
        return true;
    }
    bool read_block(std::uint32_t a, std::span<std::uint8_t> out) override {
        for (auto& b : out) {
            const std::uint16_t v = read_byte(a++);
            // A value above $FF stands for an address with no memory. The whole read fails then,
            // though the bytes before it are already filled in.
            if (v > 0xFF) return false;
            b = static_cast<std::uint8_t>(v);
        }
        return true;
    }
    // The 16-bit result keeps "no memory" ($100) apart from erased flash ($FF). It equals no byte,
    // so the collector's comparison always counts it as a mismatch.
    std::uint16_t read_byte(std::uint32_t a) override {
        if (!decoded(a)) return 0x100;
        if (is_flash(a)) return 0xFF;
        const auto it = ram_.find(a);
        return it == ram_.end() ? 0 : it->second;
    }

private:
    static bool is_flash(std::uint32_t a) { return a < 0x1000; }
    // Two windows answer: flash at $0000-$0FFF and RAM at $8000-$8FFF. The full address is
    // compared, so $20000 is not an image of $0000.
    static bool decoded(std::uint32_t a) { return a < 0x1000 || (a >= 0x8000 && a < 0x9000); }
    std::map<std::uint32_t, std::uint8_t> ram_;
};

// The download's writer names the first range the target did not take, counts the others, and
// still writes the rest (a RAM program loads although its vectors did not reach flash).
TEST(SrecCollectorWrites, WhatTheTargetDoesNotTakeIsNamedByItsRange) {
    struct Run {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;  // each followed by 9 written at $8100
        std::string failure;    // empty: loaded
    };
    // In the flash case the 0 at $0100 reads FF and passes as fill, so the first mismatch is the
    // 4E at $0101, while the range still starts at $0100. The runs at $20000 and $30000 are the "2
    // more blocks".
    const Case cases[] = {
        {"RAM", {{0x8010, {1, 2, 3}}}, ""},
        {"no memory", {{0x20000, {1, 2, 3}}},
         "Load failed - the target refused the data at $00020000-$00020002 (bus error: no memory there takes "
         "data). The rest was written."},
        {"flash, then no memory", {{0x0100, {0, 0x4E, 0x71}}, {0x20000, {5}}, {0x30000, {6}}},
         "Load failed - the data written at $00000100-$00000102 did not reach the target ($00000101 reads FF, "
         "written 4E): no RAM there, and flash is not programmed by a plain write. 2 more blocks did not reach it "
         "either. The rest was written."},
        {"zero fill over erased flash", {{0x0200, {0, 0, 0, 0}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        NullEventPump pump;
        SessionState state(clock, pump);
        // The expected texts print addresses with eight digits; the collector takes that number
        // from address_digits() of this state.
        state.set_parameter_mask(0xFFFFFFFF);
        StatusOutput status(state);
        KindsOfMemory memory;
        SrecCollector collector(memory, status);
        collector.reset(false);
        std::size_t in_ram = 0;
        for (const Run& r : c.runs) {
            collector.set_address(r.address);
            for (std::uint8_t b : r.bytes) collector.put_byte(b);
            // The jump to $8100 ends the run before it, so put_byte() writes and checks that run
            // first. The 9 is then a block of its own, at the next address each time, and must
            // arrive even after a failure.
            collector.set_address(0x8100 + static_cast<std::uint32_t>(in_ram));
            collector.put_byte(9);
            ++in_ram;
        }
        // A run is written when the address jumps, the limit is reached or flush() is called.
        // Without this call the last 9 would stay in the collector.
        collector.flush();
        EXPECT_EQ(collector.write_failure(), c.failure);
        EXPECT_FALSE(collector.error()) << "only a verify mismatch stops the writer";
        for (std::size_t i = 0; i < in_ram; ++i) EXPECT_EQ(memory.read_byte(0x8100 + static_cast<std::uint32_t>(i)), 9);
    }
}

// Memory that logs the blocks it is handed, with a small run limit.
class LoggedBlocks final : public TargetBlocks {
public:
    // Copies the bytes, because the span views the collector's run buffer, which is cleared after
    // each flush.
    bool write_block(std::uint32_t a, std::span<const std::uint8_t> data) override {
        writes.push_back({a, std::vector<std::uint8_t>(data.begin(), data.end())});
        // The low eight bits pick the cell. The test files stay below $100, so no two of their
        // addresses share one.
        for (std::uint8_t b : data) mem[a++ & 0xFF] = b;
        return true;
    }
    bool read_block(std::uint32_t a, std::span<std::uint8_t> out) override {
        for (auto& b : out) b = mem[a++ & 0xFF];
        return true;
    }
    std::uint16_t read_byte(std::uint32_t a) override { return mem[a & 0xFF]; }
    // Small enough that the records of six and nine bytes must be split.
    std::size_t download_run_limit() const override { return 4; }

    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> writes;
    std::array<std::uint8_t, 256> mem{};
};

// Records handed over whole make the same blocks as their bytes one at a time: runs go on
// across records at following addresses, break where the address jumps, and split at the run
// limit; in verify mode the first mismatch ends the comparing.
TEST(SrecCollectorWrites, WholeRecordsMakeTheSameBlocksAsSingleBytes) {
    struct Record {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };
    // The first file should give $10 {1,2,3,4}, $14 {5,6,7,8}, $18 {9}, $40 {10,11,12,13} and $44
    // {14}; its empty record must not break the run at $40. The second also jumps backwards, from
    // $28 to $10.
    const std::vector<std::vector<Record>> files = {
        {{0x10, {1, 2, 3}}, {0x13, {4, 5, 6, 7, 8, 9}}, {0x40, {10}}, {0x41, {}}, {0x41, {11, 12, 13, 14}}},
        {{0x20, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0x10, {1}}, {0x11, {2, 3}}},
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (bool verify : {false, true}) {
            SCOPED_TRACE(testing::Message() << "file " << f << (verify ? " verify" : " write"));
            VirtualClock clock;
            NullEventPump pump;
            SessionState state(clock, pump);
            state.set_parameter_mask(0xFFFFFFFF);
            StatusOutput status(state);
            // Each way of feeding gets its own memory, so that the two logs can be compared
            // afterwards.
            LoggedBlocks bytewise, whole;
            // The verify runs compare against memory that holds the file but for $13.
            for (LoggedBlocks* m : {&bytewise, &whole}) {
                for (const Record& r : files[f])
                    for (std::size_t i = 0; i < r.bytes.size(); ++i) m->mem[(r.address + i) & 0xFF] = r.bytes[i];
                // In verify mode the first file fails in its block at $10, where the fourth byte
                // reads AA and should be 4. In write mode that cell is simply overwritten.
                m->mem[0x13] = 0xAA;
            }
            SrecCollector one(bytewise, status), all(whole, status);
            one.reset(verify);
            all.reset(verify);
            for (const Record& r : files[f]) {
                one.set_address(r.address);
                for (std::uint8_t b : r.bytes) one.put_byte(b);
                all.set_address(r.address);
                all.put_bytes(r.bytes);
            }
            one.flush();
            all.flush();
            // In verify mode both logs stay empty, since the collector then only reads. The
            // comparison of blocks carries weight in write mode.
            EXPECT_EQ(whole.writes, bytewise.writes);
            EXPECT_EQ(whole.mem, bytewise.mem);
            EXPECT_EQ(all.error(), one.error());
            EXPECT_EQ(all.bytes_written(), one.bytes_written());
            if (!verify) {
                for (const auto& w : whole.writes) EXPECT_LE(w.second.size(), 4u);
                // Two empty logs would also be equal and would pass the size check, so this makes
                // sure something was written.
                EXPECT_FALSE(whole.writes.empty());
            } else {
                // The second file ends at $12, one byte short of the changed cell, so its verify
                // must pass.
                EXPECT_EQ(all.error(), f == 0) << "only the first file covers $13";
            }
        }
    }
}

}  // namespace
}  // namespace varnok
