// Compiler output loaded by the real program against the simulated target: an sdcc ELF, a
// gcc ELF, an IEEE-695 and an ImageCraft file each load, and a C function is named in a
// breakpoint; the CPU state line names the address a branch goes to by its label. The two
// ELF programs are linked into flash, which the blank simulated part does not program from
// plain writes: their download says so (and the run ends with the error code), while their
// debug information is loaded all the same.
#include <gtest/gtest.h>

#include "ieee695_writer.h"
#include "program_support.h"

namespace varnok::e2e {
namespace {

fs::path readers_fixture(const std::string& name) {
    return source_dir() / "debuginfo" / "readers" / "tests" / "fixtures" / name;
}

fs::path own_fixture(const std::string& name) {
    return source_dir() / "debugger" / "hcs08" / "app" / "tests" / "fixtures" / name;
}

// main at $0100: three NOPs and a branch back to main.
std::vector<std::uint8_t> ieee695_program() {
    debuginfo::testing::Ieee695Parts p;
    p.data.asp(0x0100).ld({{0x9D, 0x9D, 0x9D, 0x20, 0xFB}});
    p.debug.bb(3, 0, "prog.c").bb(4, 0, "main", {0, 88, 0x0100}).be(0x0104).be();
    p.external.ni(1, "counter").ati(1, 5, 8).asi(1, 0x0090);
    return debuginfo::testing::assemble_ieee695(p);
}

struct Case {
    const char* what;
    fs::path file;
    std::vector<std::string> commands;  // after the HLOAD
    std::vector<std::string> expected;  // in the log, in this order, after the HLOAD line
    bool code_in_flash = false;
};

TEST(BrevikDebugFiles, CompilerOutputLoadsAndItsFunctionsTakeBreakpoints) {
    ProgramFolder dir;
    const fs::path ieee = dir.path() / "prog.695";
    {
        const auto bytes = ieee695_program();
        std::ofstream(ieee, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    const Case cases[] = {
        {"sdcc ELF", readers_fixture("s08_static.elf"), {"PC main", "BR fill", "REG"},
         {"detected as file type 'ELF/DWARF'.", "File loaded properly.", "Downloading object data ...", "Failed.",
          "Load failed - the data written at $8000-", ">BR fill", "fill : 0001", ">REG", "PC:80A7 "},
         true},
        {"gcc ELF", own_fixture("gcc_hcs08_space.elf"), {"PC main", "BR fill", "BR sum_pairs"},
         {"detected as file type 'ELF/DWARF'.", "File loaded properly.", "Downloading object data ...", "Failed.",
          "Load failed - the data written at $8000-", ">BR fill", "fill : 0001", ">BR sum_pairs", "sum_pairs : 0001"},
         true},
        {"IEEE-695", ieee, {"BR main", "PC 103", "REG"},
         {"detected as file type 'IEEE695'.", "File loaded properly.", ">BR main", "main : 0001", ">REG",
          "PC:0103 ", "[BRA main]"}},
        {"ImageCraft", readers_fixture("blink.dbg"), {"PC 8010", "BR add"},
         {"detected as file type 'ImageCraft(v1.1)'.", "File loaded properly.", ">BR add", "add : 0001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A command line holds 80 characters: the file goes where its name is short.
        const fs::path file = dir.path() / c.file.filename();
        if (file != c.file) fs::copy_file(c.file, file, fs::copy_options::overwrite_existing);
        const fs::path log = dir.path() / "session.log";
        const fs::path mac = dir.path() / "session.mac";
        {
            std::ofstream m(mac);
            m << "logfile " << log.string() << " R\n" << "HLOAD " << file.string() << "\n";
            for (const auto& line : c.commands) m << line << "\n";
            m << "logfile\nQUIT\n";
        }
        Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
        ASSERT_EQ(p.wait_exit(), c.code_in_flash ? 2 : 0) << p.out << p.err;
        const std::string text = read_file(log);
        std::vector<std::string> expected = {">HLOAD "};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        const std::string missing = first_missing(text, expected);
        EXPECT_TRUE(missing.empty()) << "missing in log: " << missing << "\n" << text;
        EXPECT_EQ(text.find("Unknown file type"), std::string::npos) << text;
        EXPECT_EQ(text.find("Error in symbol"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace varnok::e2e
