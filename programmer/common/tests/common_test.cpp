// The programmers' shared pieces without a target: command slots and pick list, script-line
// answers, the S-record decoder and object chunks, upload records, serial-number files, the
// CRCs, the busy indicator and the flash-controller routines over a recording memory.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/session_state.h"
#include "base/srecord.h"
#include "base/status_output.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "programmer/common/answers.h"
#include "programmer/common/command_slots.h"
#include "programmer/common/object_image.h"
#include "programmer/common/serial_numbers.h"
#include "programmer/common/upload_records.h"
#include "programmer/common/utilities.h"
#include "testing/temp_dir.h"

namespace varnok::programmer {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// The span points into the caller's text without copying it, so it lasts only as long as that text
// does. The length comes from the view, not from a zero byte, which lets binary text pass whole.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The declaration order matters: members are built from top to bottom, and state takes references
// to clock and pump, while status takes state and the address of sink. The keyboard is attached in
// the constructor's body, when keys already exists.
struct Session {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink};
    ScriptedKeyboard keys;
    Session() { state.set_keyboard(&keys); }
};

// ---- command slots ------------------------------------------------------------------------

TEST(CommandSlots, LabelsFollowTheActiveFlagsAndTheStem) {
    // The two-letter stem becomes part of the CM label: S8 gives .S8P and CF gives .CFP, each
    // padded to the same 23 characters.
    CommandSlots hcs08("S8"), coldfire("CF");
    EXPECT_EQ(hcs08.fixed_label(command::CM), "CM Choose module .S8P  ");
    EXPECT_EQ(coldfire.fixed_label(command::CM), "CM Choose module .CFP  ");
    EXPECT_EQ(hcs08.fixed_label(command::PR), "PR Program Module Range");
    // A slot without a text of its own still gives 23 blanks, so columns to its right stay
    // aligned.
    EXPECT_EQ(hcs08.fixed_label(33), std::string(23, ' '));
    std::map<int, bool> enabled;
    // The callback has to be in place before command_label is called, because building a label is
    // also what reports the slot's enabled state.
    hcs08.on_control_enabled = [&](int n, bool on) { enabled[n] = on; };
    // Both labels are 34 characters long: 23 for the fixed text, then a blank and NOT ACTIVE for
    // an inactive slot, or 11 blanks for an active one.
    EXPECT_EQ(hcs08.command_label(command::PM), "PM Program module       NOT ACTIVE");
    EXPECT_EQ(hcs08.command_label(command::SS), "SS Specify Object File " + std::string(11, ' '));
    // Using at() makes the test fail by an exception if the label call did not report the slot,
    // where operator[] would quietly insert false.
    EXPECT_FALSE(enabled.at(command::PM));
    EXPECT_TRUE(enabled.at(command::SS));
}

TEST(CommandSlots, ThePickListHoldsTheListedSlotsInOrder) {
    CommandSlots s;
    s.build_command_pick_list();
    std::vector<int> listed;
    for (const auto& r : s.rows()) listed.push_back(r.command);
    // These are 22 slots: 1 to 18, then 28, 29, 30 and 32. The user slot 19 set up below is not
    // among them by default.
    EXPECT_EQ(listed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 28, 29, 30, 32}));
    // Unlisted commands give row 1; rows outside the list 22 blanks, inactive.
    EXPECT_EQ(s.pick_list_row_of_command(command::DE), 1);
    EXPECT_EQ(s.pick_list_row_of_command(command::CM), 9);
    // Starting from true shows that the call writes the flag for a row outside the list, instead
    // of leaving the caller's value.
    bool active = true;
    EXPECT_EQ(s.pick_list_item_text(0, active), std::string(22, ' '));
    EXPECT_FALSE(active);
    EXPECT_EQ(s.pick_list_item_text(9, active).substr(0, 23), "CM Choose module .S8P  ");
    EXPECT_TRUE(active);

    // A user slot is set up in three steps: its key and text, then active, then listed. The key
    // lookup afterwards finds it beside the built-in commands.
    s.set_user_function(19, "NP", "NP Program NVPROT     ");
    s.set_active(19, true);
    s.set_listed(19, true);
    EXPECT_EQ(s.command_for_key("NP"), 19);
    EXPECT_EQ(s.command_for_key("VM"), command::VM);
    EXPECT_EQ(s.command_for_key("XX"), std::nullopt);
    // Restoring the defaults drops the user function altogether: NP is no longer found and slot 19
    // has its placeholder key again.
    s.restore_defaults();
    EXPECT_EQ(s.command_for_key("NP"), std::nullopt);
    EXPECT_EQ(s.key(19), "uc");
}

// ---- answers from a script line -------------------------------------------------------------

class RecordingPolicy final : public FailurePolicy {
public:
    // Throwing here keeps fail from returning, so the code that asked for an answer cannot go on
    // with a bad value. The exception carries the code for the tests to compare; the message parts
    // are dropped.
    void fail(int code, std::initializer_list<std::string_view>) override { throw ScriptFinished(code); }
    bool unattended() const override { return true; }
};

TEST(LineAnswers, ParametersComeFromTheLineInOrder) {
    RecordingPolicy policy;
    LineAnswers a(policy);
    // The second argument is the length of the command word to skip. Tabs and runs of blanks both
    // separate the parameters, and each answer consumes one of them.
    a.set_line("PB\t8000  12 123 34+", 2);
    EXPECT_EQ(a.hex_value("", 5), 0x8000u);
    EXPECT_EQ(a.text("", "", 3), "12");
    EXPECT_EQ(a.text("", "", 3), "123");
    EXPECT_EQ(a.text("", "", 3), "34+");
    // When the line is used up, a text answer is a single dot and not a failure, unlike the
    // numeric answers below.
    EXPECT_EQ(a.text("", "", 3), ".");

    // One character that is no hexadecimal digit spoils the whole token: 80FG fails with code 39
    // and is not read as 80F. The good value before it is still delivered.
    a.set_line("VR 8000 80FG", 2);
    EXPECT_EQ(a.hex_value("", 5), 0x8000u);
    try {
        a.hex_value("", 5);
        // Reached only if the call returned; without this line a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no failure";
    } catch (const ScriptFinished& f) {
        EXPECT_EQ(f.code(), 39);
    }
    // A missing delay, a delay of zero and one that is no number share the code 44, so zero is
    // refused even though it can be read.
    for (const char* line : {"DE", "DE 0", "DE x"}) {
        a.set_line(line, 2);
        try {
            a.decimal_value("", 5);
            ADD_FAILURE() << line;
        } catch (const ScriptFinished& f) {
            EXPECT_EQ(f.code(), 44) << line;
        }
    }
    // The digits are taken as decimal: 10 means ten here, where hex_value would make it sixteen.
    a.set_line("DE 10", 2);
    EXPECT_EQ(a.decimal_value("", 5), 10u);
}

TEST(LineAnswers, FileNamesTakeTheRestOfTheLineAndTheModuleBaseItsLastWord) {
    RecordingPolicy policy;
    LineAnswers a(policy);
    // The name is asked for first and the base address second. The last word, 8000, is split off
    // as the base and kept for the next hex_value call.
    a.set_line("CM C:\\ALG\\FLASH.S8P 8000", 2);
    EXPECT_EQ(a.choose_file(FileKind::algorithm, "", "", ""), "C:\\ALG\\FLASH.S8P");
    EXPECT_EQ(a.hex_value("Base Address?", 5), 0x8000u);
    // The split goes by the last word's digits, not by the file's extension: BEEF is valid
    // hexadecimal, so it is the base although the path has no extension.
    a.set_line("CM C:\\ALGS\\FLASH BEEF", 2);
    EXPECT_EQ(a.choose_file(FileKind::algorithm, "", "", ""), "C:\\ALGS\\FLASH");
    EXPECT_EQ(a.hex_value("Base Address?", 5), 0xBEEFu);
    // Without a base on the line the token after the command word is read: the path.
    a.set_line("CM my algorithms/flash.s8p", 2);
    EXPECT_EQ(a.choose_file(FileKind::algorithm, "", "", ""), "my algorithms/flash.s8p");
    EXPECT_THROW(a.hex_value("Base Address?", 5), ScriptFinished);
    // Blanks around an object file's name are removed, while the one inside it is kept.
    a.set_line("SS  my file.s19  ", 2);
    EXPECT_EQ(a.choose_file(FileKind::object, "", "", ""), "my file.s19");
    EXPECT_TRUE(a.yes_no("anything"));
}

// ---- S-record decoding and object chunks -----------------------------------------------------

std::string record(std::uint32_t address, std::size_t count, std::uint8_t first = 0, int type = 1) {
    // The data counts up from first and wraps after 0xFF, so a test can tell each byte's position
    // from its value.
    std::vector<std::uint8_t> data(count);
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(first + i);
    std::string r = upload_record(address, data);
    // upload_record picks the record type from the addresses, so only an S1 result is rebuilt
    // here. The count byte covers three address bytes, the data and the checksum: 8 data bytes
    // give 12, or 0C. The top address byte is 0 because an S1 address has 16 bits.
    if (type == 2 && r[1] == '1') {
        // The same bytes as an S2 record.
        std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(count + 4), 0, static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address)};
        b.insert(b.end(), data.begin(), data.end());
        unsigned sum = 0;
        r = "S2";
        for (auto x : b) {
            sum += x;
            r += text::hex(x, 2);
        }
        // The checksum is the complement of the low byte of the sum over count, address and data.
        // For 8 bytes from 0 at 0x4000 the sum is 0C + 40 + 1C = 68, which gives 97.
        r += text::hex((~sum) & 0xFF, 2);
    }
    return r;
}

// The expected chunks are compared after failed loads too, where the list has to be empty.
struct DecoderCase {
    const char* what;
    std::vector<std::string> lines;
    bool ok;
    std::vector<std::pair<std::uint32_t, std::size_t>> chunks;  // address, length
};

TEST(SrecordDecoder, ChunksFollowAddressesNotLines) {
    std::vector<std::string> seventeen;
    // Seventeen joined records hold 272 bytes, which come out as one chunk of 256 and one of 16.
    // The case that runs from 0x1FF0 across 0x2000 stays whole, so the split follows the chunk's
    // length and not the address boundary.
    for (unsigned i = 0; i < 17; ++i) seventeen.push_back(record(0x3000 + 16 * i, 16));
    std::string lower = record(0x1000, 4);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lowering also changed the leading S, which must be put back: a line that starts with a
    // small s is skipped, not decoded.
    lower[0] = 'S';
    std::string bad_checksum = record(0x1000, 4);
    // The last digit is replaced by one that surely differs, whatever the checksum happens to be.
    bad_checksum.back() = bad_checksum.back() == '0' ? '1' : '0';
    // Each failing case starts with a good record, so its empty list shows that a failure also
    // discards what was already decoded. A full 16-byte S1 record has 42 characters; cut to 24, it
    // holds fewer bytes than its count promises.
    const DecoderCase cases[] = {
        {"header and end records only", {"S00600004844521B", "S9030000FC"}, true, {}},
        {"no record at all", {"just text", ""}, true, {}},
        {"two records that continue", {record(0x1000, 16), record(0x1010, 16)}, true, {{0x1000, 32}}},
        {"seventeen records", seventeen, true, {{0x3000, 256}, {0x3100, 16}}},
        {"continued across a page", {record(0x1FF0, 16), record(0x2000, 4)}, true, {{0x1FF0, 20}}},
        {"a gap of one byte", {record(0x1FF0, 16), record(0x2001, 4)}, true, {{0x1FF0, 16}, {0x2001, 4}}},
        {"an S2 record", {record(0x4000, 8, 0, 2)}, true, {{0x4000, 8}}},
        {"lower-case digits", {lower}, true, {{0x1000, 4}}},
        {"a line beginning with a lower-case s is skipped", {"s1130000" + std::string(34, '0')}, true, {}},
        {"a wrong checksum", {record(0x1000, 4), bad_checksum}, false, {}},
        {"a count that is no number", {record(0x1000, 4), "S1G3100000"}, false, {}},
        {"a line that ends early", {record(0x1000, 4), record(0x1000, 16).substr(0, 24)}, false, {}},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        {
            // The inner block closes the stream, and so writes out its buffer, before the file is
            // loaded.
            std::ofstream out(dir.path() / "f.s19");
            for (const auto& l : c.lines) out << l << "\r\n";
        }
        ObjectImage image;
        EXPECT_EQ(image.load_srecord_file((dir.path() / "f.s19").string()), c.ok) << image.error();
        std::vector<std::pair<std::uint32_t, std::size_t>> got;
        for (const auto& ch : image.chunks()) got.emplace_back(ch.address, ch.data.size());
        EXPECT_EQ(got, c.chunks);
    }
}

TEST(SrecordDecoder, EscapeStopsTheLoadAndTheByteReaderEndsCleanly) {
    TempDir dir;
    {
        std::ofstream out(dir.path() / "f.s19");
        for (unsigned i = 0; i < 4; ++i) out << record(0x1000 + 16 * i, 16) << "\n";
    }
    Session s;
    // The key is waiting before the load begins. Only the first load gets the session state, and
    // with it a keyboard that can stop it.
    s.keys.press(27);
    ObjectImage image;
    EXPECT_FALSE(image.load_srecord_file((dir.path() / "f.s19").string(), &s.state));
    EXPECT_TRUE(image.chunks().empty());
    EXPECT_FALSE(image.load_srecord_file((dir.path() / "none.s19").string()));

    ASSERT_TRUE(image.load_srecord_file((dir.path() / "f.s19").string()));
    std::int64_t address = 0;
    std::uint8_t byte = 0;
    std::size_t n = 0;
    while (image.next_object_byte(address, byte)) {
        EXPECT_EQ(address, 0x1000 + static_cast<std::int64_t>(n));
        // Each of the four records starts its data at 0 again, so the bytes repeat every 16 while
        // the address runs on to 64 bytes in all.
        EXPECT_EQ(byte, n % 16);
        ++n;
    }
    EXPECT_EQ(n, 64u);
    // Reading past the end can be repeated: each call clears both outputs again. The address is a
    // signed 64-bit value, so -1 cannot be mistaken for a 32-bit address.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(image.next_object_byte(address, byte));
        EXPECT_EQ(address, -1);
        EXPECT_EQ(byte, 0);
    }
}

TEST(ObjectImage, ChunksKeepAddressOrderAndAMissingFileLeavesNothing) {
    // This reader ignores the path, succeeds each time and delivers chunks out of order with one
    // address twice. The failures below therefore come from the handling of the file name, not
    // from the reader.
    ObjectImage image([](std::string_view, std::vector<ObjectChunk>& chunks) {
        chunks.push_back({0x2000, {1, 2}});
        chunks.push_back({0x1000, {3}});
        chunks.push_back({0x2000, {4}});
        return true;
    });
    EXPECT_FALSE(image.load_object_chunks("/nonexistent/file.s19"));
    EXPECT_TRUE(image.chunks().empty());
    EXPECT_FALSE(image.load_object_chunks("/tmp/*.s19"));
    TempDir dir;
    std::ofstream(dir.path() / "x.s19") << "S9030000FC\n";
    ASSERT_TRUE(image.load_object_chunks((dir.path() / "x.s19").string()));
    std::vector<std::uint32_t> order;
    std::uint32_t address = 0;
    std::span<const std::uint8_t> data;
    image.rewind_object_chunks();
    while (image.next_object_chunk(address, data)) order.push_back(address);
    // The chunks are sorted by address, and equal addresses keep the order in which they were
    // read: {1, 2} stays ahead of {4}. Both count towards the total of four bytes.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x1000, 0x2000, 0x2000}));
    EXPECT_EQ(image.chunks()[1].data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(image.byte_total(), 4u);
}

// ---- upload records ------------------------------------------------------------------------

TEST(UploadRecords, TheTypeFollowsTheAddressesAndEveryRecordReadsBack) {
    // The address of the last byte decides the type. 16 bytes from 0xFFF0 end at 0xFFFF and still
    // fit S1; from 0xFFF8 they end at 0x10007 and need S2. Two bytes from 0xFFFFFF need S3, whose
    // count is 4 + 2 + 1 = 7.
    struct Case {
        std::uint32_t first;
        std::size_t count;
        const char* prefix;
    } cases[] = {
        {0x1000, 16, "S1131000"},     {0xFFF0, 16, "S113FFF0"},   {0xFFF8, 16, "S21400FFF8"},
        {0x123456, 1, "S205123456"}, {0xFFFFFF, 2, "S307"},      {0x01000000, 3, "S30801000000"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data(c.count, 0xA5);
        const std::string r = upload_record(c.first, data);
        EXPECT_EQ(r.substr(0, std::string_view(c.prefix).size()), c.prefix) << r;
        // The prefix covers only type, count and address, so reading the record back checks the
        // data as well.
        const SrecordLine back = read_srecord_line(r);
        ASSERT_EQ(back.kind, SrecordLine::Kind::data) << r;
        EXPECT_EQ(back.address, c.first);
        EXPECT_EQ(back.data, data);
    }
    EXPECT_EQ(upload_record(0x1000, {}), "");
}

// ---- serial numbers ------------------------------------------------------------------------

TEST(SerialNumbers, TheNumberAdvancesLikeAnOdometer) {
    // After the two-digit count and the eight-digit address, each position has three bytes:
    // lowest, current and highest value. In 303939 the current 9 is at its highest, so it returns
    // to 0 and carries to the left. AC with ranges A-B and A-C becomes BA. If the carry finds no
    // position to raise, the call returns false and the text stays as it was.
    struct Case {
        const char* file;
        bool advances;
        const char* next;
    } cases[] = {
        {"0400002000303039303039303939303939", true, "0400002000303039303139303039303039"},  // 0099 -> 0100
        // A position whose lowest and highest value are equal never changes; the carry passes it.
        {"0300002000303039585858303939", true, "0300002000303139585858303039"},
        {"0100002000303939", false, "0100002000303939"},
        {"0200002000414142414343", true, "0200002000414242414143"},
    };
    for (const Case& c : cases) {
        SerialNumberFile f;
        ASSERT_TRUE(f.parse(c.file)) << c.file;
        EXPECT_EQ(f.next_serial_number(), c.advances) << c.file;
        EXPECT_EQ(f.text(), c.next);
    }
}

TEST(SerialNumbers, DisplayAndFileHandling) {
    SerialNumberFile f;
    // The joined literals are the count, the address and five positions. In the display the
    // unprintable 1F becomes \x82 and each of the three ampersands is doubled.
    ASSERT_TRUE(f.parse("0500001234" "001F7F" "202626" "202626" "202641" "7E7E7E"));
    EXPECT_EQ(f.address(), 0x1234u);
    EXPECT_EQ(f.display_text(), "\x82&&&&&&~");
    // The count is hexadecimal: 14 means 20 positions, of which the display shows 16.
    ASSERT_TRUE(f.parse("1400001234" + std::string(20 * 6, '3')));
    EXPECT_EQ(f.display_text().size(), 16u);
    // Refused are a missing or short header, a count that is no number, a count larger than the
    // positions present and a bad digit in a position. The last failure also leaves nothing loaded
    // from the good text before.
    for (const char* bad : {"", "0", "0Z00001234", "0200001234303039", "01000012343030G9"}) EXPECT_FALSE(f.parse(bad)) << bad;
    EXPECT_FALSE(f.loaded());

    TempDir dir;
    const fs::path file = dir.path() / "BOARD.SER";
    ASSERT_TRUE(f.parse("0200002000303039303839"));
    ASSERT_TRUE(f.write(file.string()));
    SerialNumberFile back;
    ASSERT_TRUE(back.read(file.string()));
    EXPECT_EQ(back.text(), "0200002000303039303839");
    EXPECT_FALSE(fs::exists(dir.path() / "BOARD.SER.tmp"));
    EXPECT_FALSE(f.write((dir.path() / "no" / "such" / "folder.ser").string()));
}

// A production line's programmer killed while it wrote the next number leaves its temporary
// file, a whole copy of the serial file, beside it. The next number written removes that one,
// which no writer holds any more, and leaves a running writer's file and other names alone.
TEST(SerialNumbers, AWriteRemovesTheFileAKilledWriterLeft) {
    TempDir dir;
    const fs::path file = dir.path() / "line.ser";
    SerialNumberFile f;
    ASSERT_TRUE(f.parse("0200002000303039303839"));
    ASSERT_TRUE(f.write(file.string()));
    // Each file gets a complete serial text with an older number, and the temporary stream closes
    // it before the path is returned.
    auto put = [&](const char* name) {
        std::ofstream(dir.path() / name) << "0200002000303039303739";
        return dir.path() / name;
    };
    const fs::path killed = put(".line.ser.k1LLed.tmp");
    const fs::path running = put(".line.ser.RunN1n.tmp");
    // A flock lock belongs to the open file and not to the process, so holding it through this
    // descriptor conflicts with another open in the same process, just as it would with another
    // program's.
    const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as the writer that is still at work holds it
    // Each of these names misses one part of the pattern: the right serial file, the leading dot
    // or the .tmp ending.
    const fs::path others[] = {put(".other.ser.k1LLed.tmp"), put("line.ser.k1LLed.tmp"), put(".line.ser.k1LLed")};

    // The number advances in memory, from 08 to 09; the file on disk changes with the write that
    // follows.
    ASSERT_TRUE(f.next_serial_number());
    ASSERT_TRUE(f.write(file.string()));
    EXPECT_FALSE(fs::exists(killed));
    // The descriptor stays open until these checks are done, because closing it would release the
    // lock.
    EXPECT_TRUE(fs::exists(running));
    for (const fs::path& o : others) EXPECT_TRUE(fs::exists(o)) << o;
    ::close(held);
    SerialNumberFile back;
    ASSERT_TRUE(back.read(file.string()));
    EXPECT_EQ(back.text(), "0200002000303039303939");
}

// ---- CRCs and the busy indicator -------------------------------------------------------------

TEST(Crcs, ReferenceValues) {
    EXPECT_EQ(text_crc16(bytes_of("abc")), 0x1EE4);
    EXPECT_EQ(crc8(bytes_of("abc")), 0x5F);
    // F4 is the usual check value of the CRC-8 with polynomial 07 and start value 0.
    EXPECT_EQ(crc8(bytes_of("123456789")), 0xF4);
    EXPECT_EQ(crc8({}), 0x00);
}

TEST(Crcs, TheAlgorithmFileTrailer) {
    TempDir dir;
    // The lengths are given explicitly so that each case holds exactly the bytes meant. The stored
    // CRC has its low byte first: 1EE4 appears as E4 1E after the 1A mark.
    struct Case {
        const char* what;
        std::string bytes;
        bool readable, matches;
    } cases[] = {
        {"text, end mark, CRC low then high", std::string("abc\x1A\xE4\x1E", 6), true, true},
        {"bytes after the CRC are ignored", std::string("abc\x1A\xE4\x1Exyz", 9), true, true},
        {"a wrong CRC", std::string("abc\x1A\xE4\x1F", 6), true, false},
        {"no trailer at all", "abc", true, false},
        {"a trailer cut short", std::string("abc\x1A\xE4", 5), true, false},
    };
    for (const Case& c : cases) {
        // Opening the file again empties it, so the cases do not mix, and binary mode keeps the
        // control bytes as they are.
        std::ofstream(dir.path() / "a.s8p", std::ios::binary) << c.bytes;
        const TextFileCrc r = text_file_crc16((dir.path() / "a.s8p").string());
        EXPECT_EQ(r.readable, c.readable) << c.what;
        EXPECT_EQ(r.matches, c.matches) << c.what;
        // The CRC covers the text before the end mark, so it is the same in each case, even where
        // the trailer is wrong, cut short or absent.
        EXPECT_EQ(r.crc, 0x1EE4) << c.what;
    }
    EXPECT_FALSE(text_file_crc16((dir.path() / "none.s8p").string()).readable);
}

TEST(BusyIndicator, SpinsAtTheLineEndAndLeavesBlanks) {
    Session s;
    BusyIndicator b(s.state);
    s.state.write_status_text("Erasing.");
    b.stop();  // off: writes nothing
    EXPECT_EQ(s.status.lines().back(), "Erasing.");
    b.start();
    EXPECT_EQ(s.status.lines().back(), "Erasing. -");
    b.step();
    EXPECT_EQ(s.status.lines().back(), "Erasing. \\");
    // The first step went from the dash to the backslash; three more complete the circle of four
    // signs.
    b.step();
    b.step();
    b.step();
    EXPECT_EQ(s.status.lines().back(), "Erasing. -");
    b.stop();
    // Stopping overwrites the blank and the sign with two blanks; the line keeps its length
    // instead of being cut back.
    EXPECT_EQ(s.status.lines().back(), "Erasing.  ");
    EXPECT_FALSE(b.on());
}

} // namespace
} // namespace varnok::programmer
