// The CPU window model: field texts, running placeholders, the text lines, the register edit
// and the step option.
#include <gtest/gtest.h>

#include <map>

#include "windows/coldfire/cpu_window.h"

namespace varnok::coldfire::test {
namespace {

// Answers with whatever the test has stored and logs each request in reads, with 0 for a full read
// and the tag for a single one. Left empty, it behaves like a target that does not answer.
class FakeReader final : public CfRegisterReader {
public:
    std::optional<CfCpuRegisters> all;
    std::map<int, std::uint32_t> single;
    std::vector<int> reads;
    std::optional<CfCpuRegisters> read_all_registers() override {
        reads.push_back(0);
        return all;
    }
    std::optional<std::uint32_t> read_register(int tag) override {
        reads.push_back(tag);
        // find() is used because operator[] would insert a zero and make a missing register look
        // answered.
        auto it = single.find(tag);
        if (it == single.end()) return std::nullopt;
        return it->second;
    }
};

CfCpuRegisters sample() {
    CfCpuRegisters r;
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Each register gets its own value, so a swapped index or bank shows up: D3 becomes
        // 33333333 and A3 becomes 00004000.
        r.d[i] = i * 0x11111111u;
        r.a[i] = 0x1000u * (i + 1);
    }
    r.sr = 0x2704;
    r.pc = 0x1234;
    r.vbr = 0x20000000;
    return r;
}

TEST(CfCpuWindow, SrText) {
    // A set bit gives a capital and a clear bit a small letter. 0x2704 has bits 13, 10 to 8 and 2
    // set, hence S, III and Z.
    EXPECT_EQ(cf_sr_text(0x2704), "ttSm-III---xnZvc");
    EXPECT_EQ(cf_sr_text(0x0000), "ttsm-iii---xnzvc");
    // Even with every bit set, bit 11 and bits 7 to 5 stay dashes.
    EXPECT_EQ(cf_sr_text(0xFFFF), "TTSM-III---XNZVC");
    // Bits 15, 4 and 0 alone: the first T, X and C.
    EXPECT_EQ(cf_sr_text(0x8011), "Ttsm-iii---XnzvC");
}

TEST(CfCpuWindow, RefreshWhileHaltedShowsEveryRegister) {
    bool step_option = true;
    CfCpuWindowModel model(step_option);
    EXPECT_EQ(model.value_text(cpu_tag::kSr), "TTS--III---XNZVC");  // design-time text
    FakeReader reader;
    reader.all = sample();
    model.cf_cpu_window_refresh(false, reader);
    EXPECT_EQ(model.registers_text(), (std::vector<std::string>{
                                          "D0 00000000   A0 00001000",
                                          "D1 11111111   A1 00002000",
                                          "D2 22222222   A2 00003000",
                                          "D3 33333333   A3 00004000",
                                          "D4 44444444   A4 00005000",
                                          "D5 55555555   A5 00006000",
                                          "D6 66666666   A6 00007000",
                                          "D7 77777777   A7 00008000",
                                          "SR =  ttSm-III---xnZvc",
                                          "PC 00001234   VB20000000",
                                      }));
    const std::vector<std::string> snapshot = model.snapshot_text();
    // Two heading lines and ten register lines; a fatal check, since the lines below index into
    // the vector.
    ASSERT_EQ(snapshot.size(), 12u);
    EXPECT_EQ(snapshot[0], std::string(78, '*'));
    EXPECT_EQ(snapshot[1], "CPU - SNAPSHOT");
    EXPECT_EQ(snapshot[11], "PC 00001234   VB20000000");
}

TEST(CfCpuWindow, RefreshWhileRunningShowsPlaceholdersAndReadsNothing) {
    bool step_option = true;
    CfCpuWindowModel model(step_option);
    FakeReader reader;
    reader.all = sample();
    model.cf_cpu_window_refresh(false, reader);
    // The halted refresh has logged a read, so the log is cleared to show that the running one
    // adds none.
    reader.reads.clear();
    model.cf_cpu_window_refresh(true, reader);
    EXPECT_TRUE(reader.reads.empty());
    int placeholders = 0;
    // Literal tags pin down the numbering: two runs of eight for the register banks, then the PC
    // and VB. SR is checked apart because its placeholder has sixteen dashes.
    for (int tag : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23}) {
        EXPECT_EQ(model.value_text(tag), "--------") << tag;
        ++placeholders;
    }
    EXPECT_EQ(placeholders, 18);
    EXPECT_EQ(model.value_text(cpu_tag::kSr), "----------------");
}

TEST(CfCpuWindow, FieldWritesAndPcAlone) {
    bool step_option = true;
    CfCpuWindowModel model(step_option);
    model.cf_cpu_window_set_d(3, 0xDEADBEEF);
    model.cf_cpu_window_set_a(7, 0x00800FF0);
    model.cf_cpu_window_set_d(8, 1);  // no such register: nothing changes
    EXPECT_EQ(model.value_text(cpu_tag::kD0 + 3), "DEADBEEF");
    EXPECT_EQ(model.value_text(cpu_tag::kA0 + 7), "00800FF0");
    FakeReader reader;
    reader.single[cpu_tag::kPc] = 0x4A6;
    model.cf_cpu_window_show_pc(false, reader);
    EXPECT_EQ(model.value_text(cpu_tag::kPc), "000004A6");
    // The reader could still answer for the PC, yet the running flag wins.
    model.cf_cpu_window_show_pc(true, reader);
    EXPECT_EQ(model.value_text(cpu_tag::kPc), "--------");
    // A target that does not answer leaves the fields as they were.
    model.cf_cpu_window_refresh(false, reader);
    // The reader's full set was never filled in, so the refresh gets no answer and D3 keeps the
    // value written earlier.
    EXPECT_EQ(model.value_text(cpu_tag::kD0 + 3), "DEADBEEF");
}

TEST(CfCpuWindow, RegisterEditBecomesACommandLine) {
    bool step_option = true;
    CfCpuWindowModel model(step_option);
    FakeReader reader;
    reader.single[cpu_tag::kA0 + 7] = 0x00801000;
    // Starts at a value the call does not produce here, so the later check for 0 proves that it
    // was written.
    int error = -1;
    const auto edit = model.begin_register_edit(cpu_tag::kA0 + 7, false, reader, error);
    ASSERT_TRUE(edit);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(edit->caption, "Change A7 Value");
    EXPECT_EQ(edit->prompt, "New Value");
    EXPECT_EQ(model.value_text(cpu_tag::kA0 + 7), "00801000");  // the read refreshed the field
    EXPECT_EQ(edit->command(" 1000 "), "A7 1000");

    struct Tag {
        int tag;
        const char* line;
    };
    // Only A7 has a stored value, so these reads give nothing. The edits must still be offered,
    // with names that work as the first word of a command.
    for (const Tag t : {Tag{cpu_tag::kD0 + 3, "D3 5"}, Tag{cpu_tag::kPc, "PC 5"}, Tag{cpu_tag::kVb, "VB 5"}}) {
        const auto e = model.begin_register_edit(t.tag, false, reader, error);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->command("5"), t.line);
    }
    EXPECT_FALSE(model.begin_register_edit(cpu_tag::kSr, false, reader, error));  // SR has no edit

    // Clears the earlier edits' reads, so that an empty log shows the running case returned before
    // touching the reader.
    reader.reads.clear();
    EXPECT_FALSE(model.begin_register_edit(cpu_tag::kD0, true, reader, error));
    EXPECT_EQ(error, kRunningModeError);
    EXPECT_TRUE(reader.reads.empty());
}

TEST(CfCpuWindow, CheckBoxMirrorsTheStepOption) {
    bool step_option = true;
    CfCpuWindowModel model(step_option);
    EXPECT_TRUE(model.no_ints_during_step());
    model.set_no_ints_during_step(false);
    EXPECT_FALSE(step_option);  // the next single step runs with interrupts enabled
    // Changes the flag behind the model's back; the next check passes only if the model reads the
    // flag itself and keeps no copy.
    step_option = true;
    EXPECT_TRUE(model.no_ints_during_step());
    EXPECT_EQ(model.name_text(cpu_tag::kSr), "SR = ");
    EXPECT_EQ(model.name_text(cpu_tag::kVb), "VB");
}

} // namespace
} // namespace varnok::coldfire::test
