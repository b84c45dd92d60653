/*
 * Feeds parameter texts to parse_strelka_parameters and compares the parsed command, files and
 * flags with a table, without starting a process or touching a file.
 */
#include "tools/strelka.h"

#include <gtest/gtest.h>

namespace varnok::tools {
namespace {

TEST(StrelkaParametersTest, Table) {
    struct Case {
        const char* what;
        std::string text;
        // Rows with false here must fail with an error text; their remaining fields are not
        // compared.
        bool ok;
        std::string command;
        // An empty optional means the line was NUL, so that stream gets no file.
        std::optional<std::string> out, err;
        bool overwrite, normal;
    } cases[] = {
        {"win98 chars, stderr appended", "m68k-elf-gcc\n-DBOARD$$EQ$$2 -c x.c\nNUL\nNUL\nerr.txt\nAPPEND\nWIN98CHAR\n",
         true, "m68k-elf-gcc -DBOARD=2 -c x.c", std::nullopt, "err.txt", false, false},
        {"normal chars keep the marker", "m68k-elf-gcc\n-DBOARD$$EQ$$2 -c x.c\nNUL\nNUL\nerr.txt\nAPPEND\nNORMALCHAR\n",
         true, "m68k-elf-gcc -DBOARD$$EQ$$2 -c x.c", std::nullopt, "err.txt", false, true},
        {"CRLF, both files, overwrite, case and blanks", "  gcc \r\n -v\r\n NUL \r\nout.txt\r\nerr.txt \r\n overwrite\r\n normalchar \r\n",
         true, "gcc   -v", "out.txt", "err.txt ", true, true},
        {"CR only", "tool\rNUL\ro.txt\rNUL\rOVERWRITE\rNORMALCHAR", true, "tool", "o.txt", std::nullopt, true, true},
        {"lower-case nul is a command word", "tool\nnul\nNUL\nNUL\nNUL\nAPPEND\nNORMALCHAR\n",
         true, "tool nul", std::nullopt, std::nullopt, false, true},
        {"other mode words append", "t\nNUL\no\ne\nREPLACE\nX\n", true, "t", "o", "e", false, false},
        {"mode lines missing", "t\nNUL\no\ne\n", true, "t", "o", "e", false, false},
        {"no NUL line", "gcc\n-c x.c\n", false, "", {}, {}, false, false},
        {"output lines missing", "gcc\nNUL\n", false, "", {}, {}, false, false},
        {"blank error file line", "gcc\nNUL\nout.txt\n   \nAPPEND\n", false, "", {}, {}, false, false},
        {"empty command", "NUL\nNUL\nNUL\nAPPEND\nNORMALCHAR\n", true, "", std::nullopt, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        std::string error;
        auto p = parse_strelka_parameters(c.text, &error);
        // This must be an assertion that stops the test, because p is dereferenced below.
        ASSERT_EQ(p.has_value(), c.ok) << c.what << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        // Lines are joined with one blank and keep their inner ones: "  gcc " and " -v" give "gcc
        // -v", one blank from each line plus the joining one.
        EXPECT_EQ(p->command, c.command) << c.what;
        EXPECT_EQ(p->stdout_file, c.out) << c.what;
        // The file name is compared exactly: "err.txt " in the CRLF row keeps its trailing blank.
        EXPECT_EQ(p->stderr_file, c.err) << c.what;
        // Letter case and outer blanks do not matter, so " overwrite" sets the flag, while REPLACE
        // or a missing line leaves it false.
        EXPECT_EQ(p->overwrite, c.overwrite) << c.what;
        EXPECT_EQ(p->normal_chars, c.normal) << c.what;
    }
}

} // namespace
} // namespace varnok::tools
