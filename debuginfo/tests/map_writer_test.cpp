/*
 * Takes the map writer from its factory call through add_file_name, write_entry or
 * write_older_symbol to finish or abandon, and checks the bytes that result. Most tests use the
 * in-memory writer, whose image bytes() returns; the disk writer appears where patching and
 * creation errors matter. The tests rely on one header layout: text in bytes 0 to 25, a mark at
 * 26, the entry count at 27 and 28 with the high byte first, the file count at 29, and file names
 * from 30 on.
 */
#include "debuginfo/map_writer.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace varnok::debuginfo {
namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(MapWriter, CurrentVariantLayoutByteForByte) {
    auto w = MapFileWriter::in_memory(MapVariant::current, "MAIN.ASM");
    EXPECT_EQ(w.add_file_name("INC.INC"), MapWriteError::none);
    EXPECT_EQ(w.write_entry(0x12345678, 2, 0x0102, "START"), MapWriteError::none);
    EXPECT_EQ(w.write_entry(0x8000, 0, 0, ""), MapWriteError::none);
    EXPECT_EQ(w.finish(), MapWriteError::none);
    std::string expect = "VNK Microcomputer Map File";
    expect += '\x1A';
    expect += std::string("\x00\x02\x02", 3);
    expect += std::string("MAIN.ASM\0INC.INC\0", 17);
    expect += std::string("\x78\x56\x34\x12\x02\x01\x02START\0", 13);
    expect += std::string("\x00\x80\x00\x00\x00\x00\x00\x00", 8);
    EXPECT_EQ(w.bytes(), expect);
    EXPECT_FALSE(w.is_open());
    EXPECT_EQ(w.write_entry(1, 1, 1, "X"), MapWriteError::closed);
}

TEST(MapWriter, NamesCutToTheLimitsBothReadersAccept) {
    auto w = MapFileWriter::in_memory(MapVariant::current, std::string(100, 'F'));
    w.write_entry(0, 0, 0, std::string(300, 'S'));
    w.write_entry(0, 0, 0, std::string("AB\0CD", 5));
    w.finish();
    const std::string& b = w.bytes();
    EXPECT_EQ(b.find('\0', kMapHeaderSize), kMapHeaderSize + kMapMaxFileName);
    // Steps over the file name's terminator and an entry's 7 fixed bytes (4 address, 1 file, 2
    // line). With the limits of 80 and 253, the symbol name starts at 30 + 80 + 1 + 7 = 118 and
    // its terminator is at 371.
    std::size_t name_start = kMapHeaderSize + kMapMaxFileName + 1 + 7;
    EXPECT_EQ(b.find('\0', name_start), name_start + kMapMaxSymbolName);
    std::size_t second = name_start + kMapMaxSymbolName + 1 + 7;
    EXPECT_EQ(b.substr(second), std::string("AB\0", 3));
}

TEST(MapWriter, FileTableLimitAndOrder) {
    auto w = MapFileWriter::in_memory(MapVariant::current, "A");
    for (int i = 2; i <= 255; ++i) ASSERT_EQ(w.add_file_name("F"), MapWriteError::none) << i;
    EXPECT_EQ(w.add_file_name("F"), MapWriteError::too_many_files);
    EXPECT_EQ(w.file_count(), 255u);
    w.write_entry(0, 1, 1, "");
    w.finish();
    EXPECT_EQ(static_cast<std::uint8_t>(w.bytes()[kMapFileCountOffset]), 255);
}

TEST(MapWriter, EntryCountSaturatesInsteadOfWrapping) {
    auto w = MapFileWriter::in_memory(MapVariant::current, "A");
    // 65537 would wrap to 1 in the 16-bit header field. The field must stop at 0xFFFF, while
    // entry_count() goes on counting in full.
    for (int i = 0; i < 65537; ++i) w.write_entry(static_cast<std::uint32_t>(i), 1, 1, "");
    w.finish();
    EXPECT_EQ(w.entry_count(), 65537u);
    EXPECT_EQ(static_cast<std::uint8_t>(w.bytes()[27]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(w.bytes()[28]), 0xFF);
}

TEST(MapWriter, CallsOfTheOtherVariantAreRefused) {
    auto cur = MapFileWriter::in_memory(MapVariant::current, "A");
    EXPECT_EQ(cur.write_older_symbol("X", 1), MapWriteError::wrong_variant);
    auto old = MapFileWriter::in_memory(MapVariant::older, "");
    EXPECT_EQ(old.add_file_name("X"), MapWriteError::wrong_variant);
    EXPECT_EQ(old.write_entry(0, 0, 0, "X"), MapWriteError::wrong_variant);
}

TEST(MapWriter, OlderVariantChainsEveryRecordByte) {
    auto w = MapFileWriter::in_memory(MapVariant::older, "ignored");
    w.write_older_symbol("LOOP", 0x12ABCD);
    w.write_older_symbol("A_VERY_LONG_LABEL_NAME", 0x0F);
    w.finish();
    const std::string& b = w.bytes();
    ASSERT_EQ(b.size(), 17u + 40u);
    EXPECT_EQ(b.substr(0, 16), "OSTR debug file ");
    EXPECT_EQ(b[16], '\x1A');
    std::string plain;
    std::uint8_t prev = kOlderMapSeed;
    for (std::size_t i = 17; i < b.size(); ++i) {
        // A stored byte is the plain byte XORed with the plain byte before it, so the decoded
        // value becomes the next key. The seed serves the first byte only; the chain runs on
        // across the 20-byte record boundary.
        prev = static_cast<std::uint8_t>(static_cast<std::uint8_t>(b[i]) ^ prev);
        plain.push_back(static_cast<char>(prev));
    }
    EXPECT_EQ(plain, "LOOP            ABCDA_VERY_LONG_LABE000F");
}

TEST(MapWriter, FileOnDiskPatchedAtFinishAndLeftZeroWhenAbandoned) {
    const test::TempDir dir;
    {
        auto w = MapFileWriter::create(dir / "ok.map", MapVariant::current, "OK.ASM");
        ASSERT_EQ(w.error(), MapWriteError::none);
        w.write_entry(0x100, 1, 3, "L");
        EXPECT_EQ(w.finish(), MapWriteError::none);
        EXPECT_EQ(read_all(dir / "ok.map"), w.bytes());
        EXPECT_EQ(w.bytes()[28], '\x01');
    }
    {
        auto w = MapFileWriter::create(dir / "bad.map", MapVariant::current, "BAD.ASM");
        w.write_entry(0x100, 1, 3, "L");
        w.abandon();
    }
    std::string bad = read_all(dir / "bad.map");
    ASSERT_GT(bad.size(), 30u);
    // A count of 0 in a file that does hold entries is what the map reader refuses, so an
    // abandoned map is recognised as incomplete.
    EXPECT_EQ(bad[27], 0);
    EXPECT_EQ(bad[28], 0);
    EXPECT_EQ(bad[29], 1);
    auto none = MapFileWriter::create(dir / "no_such_dir" / "x.map", MapVariant::current, "X");
    EXPECT_EQ(none.error(), MapWriteError::create_failed);
    EXPECT_EQ(none.write_entry(0, 0, 0, "X"), MapWriteError::create_failed);
    EXPECT_EQ(map_write_error_text(MapWriteError::create_failed), "Problem writing disk - check disk space.");
}

}  // namespace
}  // namespace varnok::debuginfo
