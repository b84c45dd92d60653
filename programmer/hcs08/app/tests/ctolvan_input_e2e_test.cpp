// CTolvanHCS08 given its command file the ways a production line gives it (a pipe, a named
// pipe, lines with comments after the command), and its serial numbers and uploads when a run
// fails half way or the files are links, pipes or full: nothing reported as done that was
// not, no number handed out twice, no shared file replaced by a local copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <regex>
#include <thread>

#ifndef BREVIK_PROGRAM
#define BREVIK_PROGRAM ""  // these tests name their program
#endif
#include "program_support.h"
#include "programmer/common/testing/e2e_files.h"

namespace varnok::e2e {
namespace {

const std::string kProgram = CTOLVAN_PROGRAM;

fs::path fixtures() { return programmer_fixtures("hcs08"); }

// {data}, {fixtures} and {dir} in a text become those folders.
std::string expand(std::string text, const fs::path& dir) { return expand_folders(std::move(text), fixtures(), dir); }

const std::string kProgramAndVerify =
    "CM {data}/FLAT60K.S8P 1080\nEM\nSS {fixtures}/flash_demo.s19\nPM\nVM\n";

struct Board {
    ProgramFolder dir;
    std::vector<std::string> env(std::vector<std::string> extra = {}) const {
        std::vector<std::string> e = environment(dir, source_data());
        e.push_back("QT_QPA_PLATFORM=");
        e.push_back("VARNOK_SIM_MEMORY=" + memory().string());
        for (auto& x : extra) e.push_back(std::move(x));
        return e;
    }
    fs::path memory() const { return dir.path() / "memory.bin"; }
    std::string image() const { return memory_image(memory()); }
};

void expect_demo_programmed(const std::string& image) {
    const auto bytes = s19_bytes(fixtures() / "flash_demo.s19");
    ASSERT_GT(bytes.size(), 1000u);
    for (const auto& [address, value] : bytes)
        ASSERT_EQ(static_cast<std::uint8_t>(image[address]), value) << std::hex << address;
}

// The command file is read once, whatever it is: a pipe gives its lines only once, and a
// named pipe opened a second time would wait for a writer for ever.
TEST(CTolvanHCS08Input, ACommandFileFromAPipeOrANamedPipeRunsEveryCommand) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a named pipe" : "standard input");
        Board r;
        const std::string script = expand(kProgramAndVerify, r.dir.path());
        const fs::path fifo = r.dir.path() / "commands.fifo";
        if (named) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Program p({"HIDEAPP", named ? fifo.string() : "/dev/stdin"}, r.env(), kProgram);
        if (named) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
            ::close(fd);
        } else {
            p.type(script);
            p.close_stdin();
        }
        ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
        EXPECT_EQ(first_missing(p.out, {"CMD>PM", "Programmed.", "CMD>VM", "Verified.",
                                        "All programming steps completed."}),
                  "")
            << p.out;
        expect_demo_programmed(r.image());
    }
}

// Esc through a pipe stops a running command as Esc typed at a terminal does: the key is read
// from standard input whatever it is. Esc goes again until the command has taken one (a key
// that comes before the command starts is passed over with the typed-ahead keys).
TEST(CTolvanHCS08Input, EscapeThroughAPipeStopsARunningCommand) {
    Board r;
    write(r.dir.path() / "script.txt", "DE 30000\n");
    Program p({"HIDEAPP", (r.dir.path() / "script.txt").string()}, r.env(), kProgram);
    ::signal(SIGPIPE, SIG_IGN);  // the program may end between two keys
    ASSERT_TRUE(p.wait_for("CMD>DE 30000")) << p.out << p.err;
    EXPECT_TRUE(p.wait_until([&] {
        if (p.out.find("Canceled by user.") != std::string::npos) return true;
        p.type("\x1b");
        return false;
    })) << p.out;
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {"CMD>DE 30000", "Delaying.", "Canceled by user.", "ERROR 1 during script!"}), "")
        << p.out;
}

// ";" starts a comment anywhere on a line, right after the command too: the command runs.
TEST(CTolvanHCS08Input, ACommandFollowedByACommentIsThatCommand) {
    Board r;
    write(r.dir.path() / "script.txt",
          expand("CM {data}/FLAT60K.S8P 1080;the part\nEM; erase\nSS {fixtures}/flash_demo.s19\n"
                 "PM;program it\nVM;check\n;PM only a remark\n",
                 r.dir.path()));
    Program p({(r.dir.path() / "script.txt").string()}, r.env(), kProgram);
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {"CMD>PM;program it", "Programmed.", "CMD>VM;check", "Verified.",
                                    "REM>;PM only a remark", "All programming steps completed."}),
              "")
        << p.out;
    expect_demo_programmed(r.image());
}

// A serial file of `count` positions at `address`, each "0" to "9", the number 0...01.
std::string serial_file(std::uint32_t address, std::size_t count) {
    char head[16];
    std::snprintf(head, sizeof head, "%02zX%08X", count, address);
    std::string text = head;
    for (std::size_t i = 0; i + 1 < count; ++i) text += "303039";
    return text + "303139";
}

// S1 records of `size` bytes 0x5A from `address`.
std::string s19_block(std::uint16_t address, std::size_t size) {
    std::string out;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min<std::size_t>(16, size - done);
        const auto a = static_cast<std::uint16_t>(address + done);
        unsigned sum = static_cast<unsigned>(n + 3) + (a >> 8) + (a & 0xFF);
        char buf[64];
        std::snprintf(buf, sizeof buf, "S1%02X%04X", static_cast<unsigned>(n + 3), a);
        out += buf;
        for (std::size_t i = 0; i < n; ++i) {
            out += "5A";
            sum += 0x5A;
        }
        std::snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
        out += buf;
        done += n;
    }
    return out;
}

TEST(CTolvanHCS08Serial, TheNumberIsTakenBeforeItReachesThePart) {
    // The link drops once 2 KB of flash are programmed: in the middle of the serial number.
    Board r;
    write(r.dir.path() / "block.s19", s19_block(0x2000, 2040));
    write(r.dir.path() / "part.ser", serial_file(0x3000, 16));
    write(r.dir.path() / "script.txt",
          expand("CM {data}/FLAT60K.S8P 1080\nEM\nSS {dir}/block.s19\nPM\nCS {dir}/part.ser\nPS\n", r.dir.path()));
    Program p({(r.dir.path() / "script.txt").string()}, r.env({"VARNOK_SIM_FAULT=link_lost_while_programming"}),
              kProgram);
    ASSERT_EQ(p.wait_exit(), 45) << p.out << p.err;
    // The number used is named, and the file holds the next one: no second part gets it.
    EXPECT_EQ(first_missing(p.out, {"Serial number $30303030303030303030303030303031 is taken; the file holds "
                                    "$30303030303030303030303030303032 next.",
                                    "Lost contact with the target.", "ERROR 45 during script!"}),
              "")
        << p.out;
    std::string next = serial_file(0x3000, 16);
    next.replace(next.size() - 4, 2, "32");
    EXPECT_EQ(read_file(r.dir.path() / "part.ser"), next);
}

TEST(CTolvanHCS08Serial, ANumberIsNeverProgrammedOverData) {
    Board r;
    // $2000 holds the program's $1C.
    write(r.dir.path() / "part.ser", serial_file(0x2000, 2));
    write(r.dir.path() / "script.txt",
          expand("CM {data}/FLAT60K.S8P 1080\nEM\nSS {fixtures}/flash_demo.s19\nPM\nCS {dir}/part.ser\nPS\n",
                 r.dir.path()));
    Program p({(r.dir.path() / "script.txt").string()}, r.env(), kProgram);
    ASSERT_EQ(p.wait_exit(), 56) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {"Programmed.",
                                    "Serial number $3031 not programmed: the byte at address $00002000 is $1C, "
                                    "not erased.",
                                    "ERROR 56 during script!"}),
              "")
        << p.out;
    // The program is as it was, and the number was not used.
    expect_demo_programmed(r.image());
    EXPECT_EQ(read_file(r.dir.path() / "part.ser"), serial_file(0x2000, 2));
}

// A serial file that is a link to a shared counter advances the counter, the link stays; an
// upload to a link lands in its target, one to a named pipe goes into the pipe.
TEST(CTolvanHCS08Serial, LinksAndPipesAreWrittenThrough) {
    Board r;
    write(r.dir.path() / "shared" / "counter.ser", serial_file(0x3000, 2));
    fs::create_symlink(r.dir.path() / "shared" / "counter.ser", r.dir.path() / "part.ser");
    write(r.dir.path() / "shared" / "old.s19", "old");
    fs::create_symlink(r.dir.path() / "shared" / "old.s19", r.dir.path() / "upload.s19");
    const fs::path fifo = r.dir.path() / "upload.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        piped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    write(r.dir.path() / "script.txt",
          expand("CM {data}/FLAT60K.S8P 1080\nEM\nCS {dir}/part.ser\nPS\n"
                 "UR 3000 3001 {dir}/upload.s19\nUR 3000 3001 {dir}/upload.fifo\n",
                 r.dir.path()));
    Program p({(r.dir.path() / "script.txt").string()}, r.env(), kProgram);
    const int code = p.wait_exit();
    reader.join();
    ASSERT_EQ(code, 0) << p.out << p.err;
    EXPECT_TRUE(fs::is_symlink(r.dir.path() / "part.ser"));
    std::string next = serial_file(0x3000, 2);
    next.replace(next.size() - 4, 2, "32");
    EXPECT_EQ(read_file(r.dir.path() / "shared" / "counter.ser"), next);
    EXPECT_TRUE(fs::is_symlink(r.dir.path() / "upload.s19"));
    EXPECT_NE(read_file(r.dir.path() / "shared" / "old.s19").find("S1053000303169"), std::string::npos)
        << read_file(r.dir.path() / "shared" / "old.s19");
    EXPECT_NE(piped.find("S1053000303169"), std::string::npos) << piped;
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A device is written in place, under its own name: an upload to a full disk fails with its
// code and leaves no file beside the device.
TEST(CTolvanHCS08Serial, AnUploadToAFullDeviceFailsAndCreatesNoFile) {
    Board r;
    std::error_code ec;
    const bool had = fs::exists("/dev/full.S19", ec);
    write(r.dir.path() / "script.txt", expand("CM {data}/FLAT60K.S8P 1080\nUR 2000 200F /dev/full\n", r.dir.path()));
    Program p({(r.dir.path() / "script.txt").string()}, r.env(), kProgram);
    EXPECT_EQ(p.wait_exit(), 9) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {"Uploading to /dev/full ", "File write error during upload."}), "") << p.out;
    if (!had) EXPECT_FALSE(fs::exists("/dev/full.S19", ec));
}

} // namespace
} // namespace varnok::e2e
