/*
 * Checks the route from project settings to a finished build script, one stage at a time.
 * produce_build_parameters turns GccToolchainSettings into a CompilerParamStorage or an error
 * text, and may create files and change the settings on the way; the m68k and powerpc text
 * functions then turn a storage into shell script text. The golden cases fill the storage by hand,
 * so a fault in one stage does not hide in the other. Further tests run quoted words through a
 * real /bin/sh and probe the command length limit at its exact edge.
 */
#include "editor/build_script.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>

#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// Without VARNOK_SOURCE_DIR the path is relative, so the tests must then be started from the
// source root.
fs::path golden_dir() {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "editor" / "tests" / "golden";
}

// Compare with the golden file; VARNOK_UPDATE_GOLDEN=1 writes it instead (review the diff).
void expect_golden(const std::string& name, const std::string& text) {
    const fs::path file = golden_dir() / name;
    // Just the first character counts: "1" rewrites the golden file, while "0" or an empty value
    // still compares. An update run asserts nothing about the text, so its pass says nothing about
    // the script being right.
    if (const char* update = std::getenv("VARNOK_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(file, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, test::read_file(file)) << "golden file " << file;
}

// A project folder with blanks, a quote and non-ASCII letters in its name.
const std::string kDir = "/work/it's my Gr\xC3\xBC\xC3\x9F" "e";

// The three lists run in parallel: entry i of compile_flags and link_flags belongs to
// build_files[i]. Here start.o is linked but not compiled. Several golden cases start from this
// storage and change it, so an edit here can alter more than one golden file.
CompilerParamStorage m68k_link() {
    CompilerParamStorage p;
    p.build_files = {kDir + "/main.c", kDir + "/util.c", kDir + "/start.o"};
    p.compile_flags = {true, true, false};
    p.link_flags = {true, true, true};
    p.output_elf_file = kDir + "/out/app.elf";
    p.linker_script_file = kDir + "/link.ld";
    p.s19_file = kDir + "/out/app.s19";
    p.error_log_file = kDir + "/build errors.txt";
    p.readelf_input_file = kDir + "/out/app.elf";
    p.readelf_output_file = kDir + "/out/dump.txt";
    p.run_readelf = true;
    p.tool_search_path = {"/opt/gnu tools/bin", "/opt/x"};
    p.include_options = {"-I" + kDir + "/inc", "-I/usr/local/include"};
    p.library_options = {"-Xlinker", "-L", "-Xlinker", kDir + "/lib"};
    p.general_flags = {"-mcpu=51qe", "-DNAME=a b", "-DQ=\"$HOME\"", "-gdwarf-2", "-O03"};
    p.stack_address = "0x20004000";
    p.move_data = true;
    p.listing_file = "";
    return p;
}

TEST(BuildScript, GoldenScripts) {
    ScriptWriterOptions m68k{"m68k-linux-gnu-", "/opt/varnok/bin"};
    ScriptWriterOptions ppc{"powerpc-linux-gnu-", "/opt/varnok/bin"};
    ScriptWriterOptions spe{"powerpc-linux-gnuspe-", ""};
    const fs::path script = kDir + "/build.sh";

    struct Case {
        const char* golden;
        Toolchain toolchain;
        CompilerParamStorage p;
        ScriptWriterOptions options;
    };
    std::vector<Case> cases;
    cases.push_back({"m68k_link.sh", Toolchain::m68k_elf, m68k_link(), m68k});
    {
        // link_flags keeps its true entries from m68k_link, so this case relies on link = false
        // alone to turn linking off.
        CompilerParamStorage p = m68k_link();
        p.link = false;
        p.output_elf_file.clear();
        p.linker_script_file.clear();
        p.s19_file.clear();
        p.error_log_file.clear();
        p.run_readelf = false;
        p.readelf_input_file.clear();
        p.readelf_output_file.clear();
        // "-c" and the listing flag are written out because the storage holds finished flags;
        // produce_build_parameters is what normally adds them, as NamesAndFlags shows.
        p.general_flags = {"-c", "-w", "-Wa,-a=" + kDir + "/main.lst"};
        p.listing_file = kDir + "/main.lst";
        p.stack_address.clear();
        p.move_data = false;
        cases.push_back({"m68k_compile.sh", Toolchain::m68k_elf, p, m68k});
    }
    {
        CompilerParamStorage p;
        p.readelf_only = true;
        p.run_readelf = true;
        p.readelf_input_file = kDir + "/app.elf";
        p.readelf_output_file = kDir + "/dump.txt";
        p.error_log_file = kDir + "/err.txt";
        p.general_flags = {"-O0"};
        cases.push_back({"m68k_readelf_only.sh", Toolchain::m68k_elf, p, m68k});
    }
    {
        CompilerParamStorage p = m68k_link();
        p.crt_folder = "/usr/lib/gcc-cross/powerpc-linux-gnu/12";
        p.general_flags = {"-mcpu=e500mc", "-O2", "-B/usr/lib/gcc-cross/powerpc-linux-gnu/12/"};
        p.run_readelf = false;
        cases.push_back({"ppc_link.sh", Toolchain::powerpc_eabi, p, ppc});
        // The link case already holds its own copy of p, so these changes reach the compile case
        // only. The ELF and linker script names stay set here, unlike in the m68k compile case.
        p.link = false;
        p.s19_file.clear();
        cases.push_back({"ppc_compile.sh", Toolchain::powerpc_eabi, p, ppc});
    }
    {
        CompilerParamStorage p = m68k_link();
        p.use_spe = true;
        p.error_log_file.clear();
        p.stack_address.clear();
        p.move_data = false;
        p.heap_start = "0x1000";
        p.text_start_run = "0x0";
        p.move_text = true;
        cases.push_back({"ppc_spe_link.sh", Toolchain::powerpc_eabi, p, spe});
    }
    for (const auto& c : cases) {
        std::string error;
        const auto text = c.toolchain == Toolchain::m68k_elf ? m68kelf_build_script_text(script, c.p, c.options, &error)
                                                             : ppceabi_build_script_text(script, c.p, c.options, &error);
        // Must be an ASSERT, since the next line dereferences text. A script that cannot be
        // produced therefore ends the test, while a golden mismatch lets the remaining cases run.
        ASSERT_TRUE(text) << c.golden << ": " << error;
        expect_golden(c.golden, *text);
    }
}

// The shell reads every name back exactly as it was written into the script.
TEST(BuildScript, ShellQuoting) {
    test::TempDir dir;
    // The literal with non-ASCII letters is split before "e" because a hex escape takes in every
    // hex digit that follows, and "e" is one. The list includes an empty word and a word with a
    // line break, two cases that careless quoting would lose or split.
    const std::vector<std::string> words = {"plain-1.0/x_y@z+w=v:u,t%s", "a b", "it's", "\"q\"", "$HOME", "`id`",
                                            "back\\slash", "Gr\xC3\xBC\xC3\x9F" "e", "*", "", "new\nline"};
    // Each word is printed with a NUL after it. A line break could not serve as the mark, since
    // one of the words contains one, whereas a shell word cannot contain NUL.
    std::string script = "for w in";
    for (const auto& w : words) script += " " + shell_quote(w);
    script += "; do printf '%s\\0' \"$w\"; done\n";
    const fs::path file = dir.write("q.sh", script);
    const std::string out_file = (dir / "out").string();
    // These paths get plain single quotes instead of shell_quote, so that the function under test
    // does not also build its own test command. The temporary folder's path must hold no
    // apostrophe.
    ASSERT_EQ(std::system(("/bin/sh '" + file.string() + "' > '" + out_file + "'").c_str()), 0);
    const std::string out = test::read_file(out_file);
    std::vector<std::string> back;
    // NUL ends a word rather than separating two. For "a b\0it's\0" the first end is 3, giving "a
    // b", and the next start is 4. An empty word gives end == start and is still pushed, which
    // keeps the two lists aligned.
    for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
        back.push_back(out.substr(start, end - start));
    EXPECT_EQ(back, words);
    EXPECT_EQ(shell_quote("plain"), "plain");
    // An apostrophe cannot be escaped inside single quotes, so the quote is closed, \' is added
    // and the quote is opened again: 'it'\''s'.
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

TEST(BuildScript, CommandLengthLimit) {
    CompilerParamStorage p;
    p.output_elf_file = "/a.elf";
    p.linker_script_file = "/l.ld";
    p.build_files = {"/m.c"};
    p.compile_flags = {true};
    p.link_flags = {true};
    // 42 + ELF 6 + LS 5 + FILES 5 = 58; a flag word fills the rest.
    const std::size_t fixed = estimated_command_length(Toolchain::m68k_elf, p);
    EXPECT_EQ(fixed, 58u);
    // With the limit of 8000 named in the error text, this flag is 8000 - 58 = 7942 characters
    // long and the estimate lands on the limit exactly. That length must pass, and one more
    // character must fail.
    p.general_flags = {std::string(kCommandLineLimit - fixed, 'x')};
    std::string error;
    EXPECT_TRUE(m68kelf_build_script_text("/b.sh", p, {}, &error));
    p.general_flags[0].push_back('x');
    EXPECT_FALSE(m68kelf_build_script_text("/b.sh", p, {}, &error));
    EXPECT_EQ(error, "Full command line exceeds 8000 characters");

    // The fixed part of the estimate for each toolchain and mode, measured with no names or flags
    // set. The m68k link value, 42, is missing from the table because the sum above already covers
    // it.
    struct Case {
        Toolchain toolchain;
        bool spe, link;
        std::size_t base;
    } cases[] = {
        {Toolchain::m68k_elf, false, false, 19}, {Toolchain::powerpc_eabi, true, true, 68},
        {Toolchain::powerpc_eabi, true, false, 45}, {Toolchain::powerpc_eabi, false, true, 78},
        {Toolchain::powerpc_eabi, false, false, 47},
    };
    for (const auto& c : cases) {
        CompilerParamStorage q;
        q.use_spe = c.spe;
        q.link = c.link;
        EXPECT_EQ(estimated_command_length(c.toolchain, q), c.base);
    }
    // The base of 78 is the table's powerpc row with linking and without SPE, which are thus the
    // defaults of a new storage. The added slash makes the folder 5 characters, so two uses cost
    // 10.
    CompilerParamStorage crt;
    crt.crt_folder = "/crt";  // "/crt/", counted twice when linking
    EXPECT_EQ(estimated_command_length(Toolchain::powerpc_eabi, crt), 78u + 10u);
    // READELF only writes no gcc line: no limit.
    p.readelf_only = true;
    // p still carries the 7943-character flag that was refused above, so readelf_only alone makes
    // the difference.
    EXPECT_TRUE(m68kelf_build_script_text("/b.sh", p, {}, &error));
}

// A baseline that is accepted as it stands for m68k, so a test can spoil one setting and know
// which one caused the error. Relative names are resolved against the project folder given to
// produce_build_parameters.
GccToolchainSettings complete_toolchain() {
    GccToolchainSettings t;
    t.out_file = "out/app.elf";
    t.linker = "link.ld";
    t.gen_s19 = true;
    t.gen_s19_name = "out/app.s19";
    t.error_file_name = "%FILE.ERR%";
    t.get_error = false;
    t.open_error = false;
    t.build_files = {{"main.c", true, true}, {"src/util.c", true, true}};
    return t;
}

TEST(ProduceParameters, RequiredNames) {
    test::TempDir dir;
    // An empty error means the changed settings must still be accepted.
    struct Case {
        void (*change)(GccToolchainSettings&);
        const char* error;
    } cases[] = {
        {[](GccToolchainSettings& t) { t.out_file = "  "; }, "Error: Specify Output ELF/DWARF File in Compiler Options (Paths)"},
        {[](GccToolchainSettings& t) { t.linker.clear(); }, "Error: Specify Linker Script in Compiler Options (Paths)"},
        {[](GccToolchainSettings& t) { t.gen_s19_name.clear(); }, "Error: Specify Output S19 File in Compiler Options (Paths)"},
        {[](GccToolchainSettings& t) { t.gen_list = true; }, "Error: Specify GNU Assembler Listing File in Compiler Options (Paths)"},
        {[](GccToolchainSettings& t) { t.readelf = true; t.readelf_out_name = "d.txt"; },
         "Error: Specify READELF Input File in Compiler Options (Paths)"},
        {[](GccToolchainSettings& t) { t.readelf = true; t.readelf_in_name = "a.elf"; },
         "Error: Specify READELF Output File in Compiler Options (Paths)"},
        // Compiling only needs no output, linker script or S19 name.
        {[](GccToolchainSettings& t) { t.gen_obj = true; t.out_file.clear(); t.linker.clear(); t.gen_s19_name.clear(); }, ""},
        // READELF only needs no build names, and the listing is greyed out.
        {[](GccToolchainSettings& t) {
             t.readelf_only = t.readelf = t.gen_list = true;
             t.out_file.clear();
             t.readelf_in_name = "a.elf";
             t.readelf_out_name = "d.txt";
         }, ""},
        {[](GccToolchainSettings& t) { t.compiler_options = "-DX=\"open"; },
         "Error: Additional Options Passed to GCC: unbalanced \" in the command: -DX=\"open"},
        {[](GccToolchainSettings& t) { t.get_error = true; t.error_file_name = "  "; },
         "Error: Specify Error File Name in Scrivel Error Options (Paths)"},
        {[](GccToolchainSettings& t) { t.get_error = true; t.error_file_name = "%FILE.ERR"; },
         "%FILE% option in error filename specified illegally."},
        {[](GccToolchainSettings& t) { t.build_files[0].file = "bad\nname.c"; },
         "Error: a file or folder name holds a line break: "},
    };
    // Output files are created by the call but a missing folder is not, as
    // OutputThatCannotBeCreated shows. Without this folder a row could stop at a creation error
    // instead of the expected one.
    fs::create_directories(dir / "out");
    for (const auto& c : cases) {
        // Built anew for each row because both the change and the call itself can modify the
        // settings.
        GccToolchainSettings t = complete_toolchain();
        c.change(t);
        const ProduceResult r = produce_build_parameters(t, {Toolchain::m68k_elf, dir.path(), "main.c"});
        // Only the start of the message is compared, which lets the line break row leave out the
        // name that follows. An empty expectation matches any message, so for the accepted rows
        // the storage check below is the one that decides.
        EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error);
        EXPECT_EQ(r.storage.has_value(), std::string(c.error).empty()) << c.error;
    }
}

TEST(ProduceParameters, NamesAndFlags) {
    test::TempDir dir;
    // The folder is created as "Src" while the settings say "src/util.c"; the path expected below
    // carries the spelling found on disk.
    dir.write("Src/util.c", "");
    dir.write("main.c", "");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "lib");
    GccToolchainSettings t = complete_toolchain();
    t.compiler_options = "  -mcpu=51qe '-DNAME=a b' ";
    t.verbose = t.warn_all = t.debug = true;
    // optimize is an index, not the level itself: 4 comes out as "-O03", and the untouched setting
    // in the second half of this test as "-O0".
    t.optimize = 4;
    t.get_error = true;
    t.error_file_name = "%FILE.ERR%";
    t.gen_list = true;
    t.gen_list_name = "out/app.lst";
    // Splitting at the semicolons gives an empty entry, the folder, a blank and another empty
    // entry. Just the folder may survive.
    t.path = ";/opt/gnu/bin; ;";
    t.include = "inc;" + (dir / "lib").string();
    t.lib = "lib";
    const ProduceResult r = produce_build_parameters(t, {Toolchain::m68k_elf, dir.path(), (dir / "main.c").string()});
    ASSERT_TRUE(r.storage) << r.error;
    const CompilerParamStorage& p = *r.storage;
    // Relative names under the project folder, found in any letter case.
    EXPECT_EQ(p.build_files, (std::vector<std::string>{(dir / "main.c").string(), (dir / "Src/util.c").string()}));
    EXPECT_EQ(p.compile_flags, (std::vector<bool>{true, true}));
    EXPECT_EQ(p.output_elf_file, (dir / "out/app.elf").string());
    EXPECT_EQ(p.linker_script_file, (dir / "link.ld").string());
    // %FILE.ERR% takes the current file's name and swaps the extension, so main.c gives main.ERR.
    EXPECT_EQ(p.error_log_file, (dir / "main.ERR").string());
    // Output files are there before the build.
    for (const char* f : {"out/app.elf", "out/app.s19", "main.ERR", "out/app.lst"}) EXPECT_TRUE(fs::exists(dir / f)) << f;
    // The linker script is an input, so it must not be created as an empty file like the outputs.
    EXPECT_FALSE(fs::exists(dir / "link.ld"));
    EXPECT_EQ(p.tool_search_path, (std::vector<std::string>{"/opt/gnu/bin"}));
    // A folder that does not exist (yet) is still placed under the project folder.
    EXPECT_EQ(p.include_options, (std::vector<std::string>{"-I" + (dir / "inc").string(), "-I" + (dir / "lib").string()}));
    // -Xlinker hands exactly one following word to the linker, so "-L" and its folder each need
    // their own.
    EXPECT_EQ(p.library_options, (std::vector<std::string>{"-Xlinker", "-L", "-Xlinker", (dir / "lib").string()}));
    EXPECT_EQ(p.general_flags, (std::vector<std::string>{"-mcpu=51qe", "-DNAME=a b", "-v", "-Wall", "-gdwarf-2", "-O03",
                                                         "-Wa,-a=" + (dir / "out/app.lst").string()}));
    EXPECT_TRUE(p.link);
    // The error options are on from now on.
    EXPECT_TRUE(t.get_error);
    // complete_toolchain set this to false, so the call wrote it back into the caller's settings.
    EXPECT_TRUE(t.open_error);

    // Compile only: "-c", no S19; powerpc-eabi adds its listing form and the crt folder.
    GccToolchainSettings q = complete_toolchain();
    q.gen_obj = true;
    q.gen_list = true;
    // The comma matters: gcc splits the text after -Wa at commas, whereas -Xassembler passes the
    // next word on whole.
    q.gen_list_name = "a,b.lst";
    q.ecrt = "lib";
    const ProduceResult pr = produce_build_parameters(q, {Toolchain::powerpc_eabi, dir.path(), "main.c"});
    ASSERT_TRUE(pr.storage) << pr.error;
    EXPECT_FALSE(pr.storage->link);
    // gen_s19 and its name are still set in q, so it is gen_obj that empties this field.
    EXPECT_TRUE(pr.storage->s19_file.empty());
    EXPECT_EQ(pr.storage->general_flags,
              (std::vector<std::string>{"-O0", "-c", "-Xassembler", "-ahls=" + (dir / "a,b.lst").string(),
                                        "-B" + (dir / "lib").string() + "/"}));
    // Without a crt folder there is no "-B" to swallow the next word.
    q.ecrt.clear();
    const ProduceResult no_crt = produce_build_parameters(q, {Toolchain::powerpc_eabi, dir.path(), "main.c"});
    ASSERT_TRUE(no_crt.storage) << no_crt.error;
    EXPECT_EQ(no_crt.storage->general_flags.back(), "-ahls=" + (dir / "a,b.lst").string());
}

TEST(ProduceParameters, OutputThatCannotBeCreated) {
    test::TempDir dir;
    GccToolchainSettings t = complete_toolchain();
    t.out_file = (dir / "no such folder/app.elf").string();
    // The "out" folder for the S19 file is missing as well, so the message below also fixes the
    // order: the ELF file is tried first.
    const ProduceResult r = produce_build_parameters(t, {Toolchain::m68k_elf, dir.path(), ""});
    EXPECT_FALSE(r.storage);
    EXPECT_EQ(r.error, "Error creating output ELF/DWARF file: " + (dir / "no such folder/app.elf").string());
}

}  // namespace
}  // namespace varnok::editor
