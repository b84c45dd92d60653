/*
 * Checks that the editor's settings survive being written to and read from an INI file: key order,
 * round trips, partial, odd and damaged input, and the first copy made from a template.
 * save_settings updates the sections of a file from an EditorSettings and SaveOptions;
 * load_settings fills an EditorSettings from it, with LoadOptions supplying a folder, the screen
 * and a fallback font. What a missing key means depends on the section: compiler values stay as
 * the caller had them, while the build lists, the editor options and the font do not.
 * filled_settings and save_options supply shared input.
 */
#include "editor/settings.h"

#include <gtest/gtest.h>
#include <sstream>

#include "platform/ini_file.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// Splits at runs of whitespace, so double blanks in a list add no empty entries. An expected name
// that itself contains a blank cannot be written this way.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Every field set away from its default, so that a lost or crossed key shows.
EditorSettings filled_settings() {
    EditorSettings s;
    for (std::size_t i = 0; i < 4; ++i) {
        auto& e = s.executables[i];
        e.type = "Type " + std::to_string(i);
        e.name = "/opt/tools/prog" + std::to_string(i);
        e.options = "%FILE% -n" + std::to_string(i);
        // wait is left at its default here: its stored key is not read back, so setting it would
        // break the comparison in EveryValueRoundTrips.
        e.confirm = i % 2 == 0;
        e.save_files = i == 1;  // EXECUTABLE2 only
        e.add_quotes = false;
    }
    auto& c = s.compiler;
    c.type = "VNK Quorvelxx_Pro Assembler";
    c.name = "/usr/bin/Quorvelw";
    c.options = "%FILE% S";
    c.output_s19 = false;
    c.output_dwarf = true;
    c.output_695 = true;
    c.output_debug = false;
    c.output_listing = false;
    c.show_assembler = false;
    c.wait_for = true;
    c.sound_bell = true;
    c.save_files_before = true;
    c.show_cycles = false;
    c.expand_includes = true;
    c.expand_macros = true;
    c.other_get_error = false;
    c.other_confirm = false;
    c.other_wait = false;
    c.other_save_files = false;
    c.other_error_format = "GCC Compatible";
    c.other_error_filename = "%FILE.log%";
    c.other_add_quotes = true;
    c.quorvelz_additional_options = "X";
    c.quorvelpro_additional_options = "A B";
    auto& p = c.pro;
    p.no_screen_writes = p.exit_immediately = p.ignore_errors = p.s19 = p.map = p.trunc_map_labels = true;
    p.trunc_map_labels_num = "32";
    p.listing = p.show_cycles = p.expand_includes = p.expand_macros = p.cross_reference = p.case_sensitive = true;
    p.detab = true;
    p.detab_num = "8";
    p.radix = true;
    p.radix_num = "10";
    p.trunc_labels = true;
    p.trunc_labels_num = "16";
    for (GccToolchainSettings* t : {&s.m68k, &s.ppc}) {
        // The tag goes into the file names below, so a name read through the other toolchain's key
        // prefix differs and fails the comparison.
        const std::string tag = t == &s.ppc ? "ppc" : "m68k";
        t->batch_option = kBatchLaunchOnly;
        // The value contains equals signs, a blank and quotes, so splitting the line at the wrong
        // = or stripping quotes would show as a difference.
        t->compiler_options = "-mcpu=5208 -DNAME=\"a b\"";
        t->save_files = true;
        // Only the PPCEABI prefix has a USESPE key, so a true for m68k would have no key to come
        // back from. The same holds for ecrt below.
        t->use_spe = t == &s.ppc;
        t->get_error = false;
        t->error_file_name = tag + ".err";
        t->open_error = false;
        t->verbose = t->no_warn = t->warn_all = t->debug = true;
        t->optimize = 4;
        t->gen_list = true;
        t->gen_s19 = false;
        t->gen_obj = t->readelf = t->readelf_only = true;
        t->gen_list_name = tag + ".lst";
        t->gen_s19_name = tag + ".s19";
        t->out_file = tag + ".elf";
        t->linker = tag + ".ld";
        // Semicolons separate the folders. Many INI dialects start a comment at one, so this also
        // checks that the value is read to its end.
        t->path = "/opt/gnu/bin;/opt/x";
        t->include = "inc;/usr/inc";
        t->lib = "lib";
        t->ecrt = t == &s.ppc ? "/crt" : "";
        t->readelf_in_name = tag + ".in";
        t->readelf_out_name = tag + ".out";
        t->stack = "0x1000";
        t->heap = "0x2000";
        t->origin = "0x0";
        t->data_ram = "0x20000000";
        t->data_flash = "0x8000";
        t->text_ram = "0x20001000";
        t->text_flash = "0x400";
        t->move_text = t->move_data = true;
        // The two flags are opposite in the two entries, so exchanging COMP and LINK, or the
        // entries themselves, shows. The second path also contains a blank.
        t->build_files = {{"/w/" + tag + "/main.c", true, false}, {"/w/" + tag + "/util c.c", false, true}};
    }
    s.ppc_add_quotes = true;
    auto& g = s.general;
    g.file_choice = FileChoice::main_file;
    g.exit_auto_save_project = g.exit_auto_save_all_files = g.save_project_saves_files = true;
    g.modified_file_ask = g.ask_exit_application = false;
    g.main_file_edit_name = "src/main.asm";
    // Positional, in the order LEFT, TOP, WIDTH, HEIGHT, TREEWIDTH, STATE; the sizes and positions
    // all differ so that a swap shows.
    s.main_window = {10, 20, 800, 600, 200, kWindowMaximized};
    s.editor = {false, false, false, 3, {"Assembly files (*.asm)|*.asm", "C files (*.c)|*.c"}, 1};
    s.font = {12, 0x123456, "DejaVu Sans Mono", true, true, true, true};
    s.host = {"m68k-elf-", "ppc-", "spe-", 42};
    return s;
}

SaveOptions save_options() {
    SaveOptions o;
    // These become NAME, OPEN, SOURCEPATH and PROJECTPATH of the PROJECT section; load_settings
    // hands the third back as source_path.
    o.project = {"demo.ypf", true, "/w/src", "/w"};
    // The EDITORFONT section is written only with this flag set, so tests that expect the section
    // or its values depend on it.
    o.editor_window_open = true;
    return o;
}

// A new file holds the sections and keys in exactly the stored order.
TEST(Settings, KeyOrderOfANewFile) {
    test::TempDir dir;
    const fs::path file = dir / "Scrivel.ini";
    EditorSettings s;
    // One build file gives the count plus three keys for entry 0. The PowerPC list stays empty and
    // so writes its count alone.
    s.m68k.build_files = {{"a.c", true, true}};
    ASSERT_TRUE(save_settings(file, s, save_options()));
    const IniFile ini = IniFile::load(file);
    EXPECT_EQ(ini.sections(), words("PROJECT IDEINFO EXECUTABLE1 EXECUTABLE2 EXECUTABLE3 EXECUTABLE4 COMPILER "
                                    "M68KELFBUILDFILES PPCEABIBUILDFILES GENERALEXECUTABLE MAINWIN EDITOROPTIONS "
                                    "EDITORFONT LINUXTOOLS"));
    EXPECT_EQ(ini.keys("PROJECT"), words("NAME OPEN SOURCEPATH PROJECTPATH"));
    EXPECT_EQ(ini.keys("IDEINFO"), words("NAME VERSION"));
    EXPECT_EQ(ini.keys("EXECUTABLE3"), words("TYPE NAME OPTIONS CONFIRM WAIT SAVEFILES ADDQUOTES"));
    // Both toolchains share this section and are told apart by prefix; USESPE, ECRT and ADDQUOTES
    // have no M68KELF counterpart. The spelling of each key is part of the file format, since a
    // renamed key would no longer find the values in files already saved.
    EXPECT_EQ(ini.keys("COMPILER"),
              words("TYPE NAME OPTIONS GETERROR OUTPUTS19 OUTPUTDWARF OUTPUT695 OUTPUTDEBUG OUTPUTLISTING "
                    "SHOWASSEMBLER WAITFOR SOUNDBELL SAVEFILESBEFORE SHOWCYCLES EXPANDINCLUDES EXPANDMACROS "
                    "OTHERGETERROR OTHERCONFIRM OTHERWAIT OTHERSAVEFILES OTHERERRORFORMAT OTHERERRORFILENAME "
                    "OTHERADDQUOTES QUORVELZADDITIONALOPTIONS QUORVELXXPROADDITIONALOPTIONS "
                    "QUORVELXXPRONOSCREENWRITES QUORVELXXPROEXITIMMEDIATELY QUORVELXXPROIGNOREERRORS "
                    "QUORVELXXPROS19 QUORVELXXPROMAP QUORVELXXPROTRUNCMAPLABELS QUORVELXXPROTRUNCMAPLABELSNUM "
                    "QUORVELXXPROLISTING QUORVELXXPROSHOWCYCLES QUORVELXXPROEXPANDINCLUDES "
                    "QUORVELXXPROEXPANDMACROS QUORVELXXPROCROSSREFERENCE QUORVELXXPROCASESENSITIVE "
                    "QUORVELXXPRODETAB QUORVELXXPRODETABNUM QUORVELXXPRORADIX QUORVELXXPRORADIXNUM "
                    "QUORVELXXPROTRUNCLABELS QUORVELXXPROTRUNCLABLESNUM "
                    "M68KELFBATCHOPT M68KELFCOMPILEROPTIONS M68KELFSAVEFILES M68KELFGETERROR "
                    "M68KELFERRORFILENAME M68KELFOPENERR M68KELFVERBOSE M68KELFNOWARN M68KELFWARNALL "
                    "M68KELFDEBUG M68KELFOPTIMIZE M68KELFGENLIST M68KELFGENS19 M68KELFGENOBJ M68KELFREADELF "
                    "M68KELFREADELFONLY M68KELFGENLISTNAME M68KELFGENS19NAME M68KELFOUTFILE M68KELFLINKER "
                    "M68KELFPATH M68KELFINCLUDE M68KELFLIB M68KELFREADELFINNAME M68KELFREADELFOUTNAME "
                    "M68KELFSTACK M68KELFHEAP M68KELFORIGIN M68KELFDATARAM M68KELFDATAFLASH M68KELFTEXTRAM "
                    "M68KELFTEXTFLASH M68KELFMOVETEXT M68KELFMOVEDATA "
                    "PPCEABIBATCHOPT PPCEABICOMPILEROPTIONS PPCEABISAVEFILES PPCEABIUSESPE PPCEABIGETERROR "
                    "PPCEABIERRORFILENAME PPCEABIOPENERR PPCEABIVERBOSE PPCEABINOWARN PPCEABIWARNALL "
                    "PPCEABIDEBUG PPCEABIOPTIMIZE PPCEABIGENLIST PPCEABIGENS19 PPCEABIGENOBJ PPCEABIREADELF "
                    "PPCEABIREADELFONLY PPCEABIGENLISTNAME PPCEABIGENS19NAME PPCEABIOUTFILE PPCEABILINKER "
                    "PPCEABIPATH PPCEABIINCLUDE PPCEABILIB PPCEABIECRT PPCEABIREADELFINNAME "
                    "PPCEABIREADELFOUTNAME PPCEABISTACK PPCEABIHEAP PPCEABIORIGIN PPCEABIDATARAM "
                    "PPCEABIDATAFLASH PPCEABITEXTRAM PPCEABITEXTFLASH PPCEABIMOVETEXT PPCEABIMOVEDATA "
                    "PPCEABIADDQUOTES"));
    EXPECT_EQ(ini.keys("M68KELFBUILDFILES"),
              words("M68KELFNUMBUILDFILES M68KELFBUILDFILE0 M68KELFBUILDFILE0COMP M68KELFBUILDFILE0LINK"));
    EXPECT_EQ(ini.keys("PPCEABIBUILDFILES"), words("PPCEABINUMBUILDFILES"));
    EXPECT_EQ(ini.keys("GENERALEXECUTABLE"),
              words("USEEDITFILE USEMAINFILE EXITAUTOSAVEPROJECT EXITAUTOSAVEALLFILES MODIFIEDFILEASK "
                    "SAVEPROJECTSAVESFILES ASKEXITAPPLICATION MAINFILEEDITNAME"));
    // The screen size is stored beside the window so that a later load can tell whether the saved
    // position belongs to a screen of the same size.
    EXPECT_EQ(ini.keys("MAINWIN"), words("LEFT TOP WIDTH HEIGHT TREEWIDTH STATE SCREENWIDTH SCREENHEIGHT"));
    // No FILEFILTER keys appear because the default settings hold no filters.
    EXPECT_EQ(ini.keys("EDITOROPTIONS"), words("CREATEBACKUPFILE GROUPEDUNDO UNDOAFTERSAVE DEFAULTSYNTAX FILEFILTERINDEX"));
    EXPECT_EQ(ini.keys("EDITORFONT"), words("SIZE COLOR NAME BOLD ITALIC UNDERLINE STRIKEOUT"));
    // Initial values as stored.
    EXPECT_EQ(ini.get("IDEINFO", "VERSION"), "Version 2.29");
    EXPECT_EQ(ini.get("EXECUTABLE1", "OPTIONS"), "%FILE.S19%");
    EXPECT_EQ(ini.get("EXECUTABLE4", "OPTIONS"), "%PRJFILE.S19%");
    EXPECT_EQ(ini.get("EXECUTABLE2", "TYPE"), "Flash Programmer");
    EXPECT_EQ(ini.get("COMPILER", "OPTIONS"), "%FILE%  S  L  D");
    // By the crossed-key rule checked in StoredEdgeCases, this 0 and 1 read back as
    // FileChoice::edited_file.
    EXPECT_EQ(ini.get("GENERALEXECUTABLE", "USEEDITFILE"), "0");
    EXPECT_EQ(ini.get("GENERALEXECUTABLE", "USEMAINFILE"), "1");
}

TEST(Settings, EveryValueRoundTrips) {
    test::TempDir dir;
    const fs::path file = dir / "p.ypf";
    const EditorSettings s = filled_settings();
    ScreenInfo screen;
    SaveOptions so = save_options();
    // Saving and loading must use the same screen size; a stored size that differs from the
    // loading screen discards the window values, and the comparison would fail.
    so.screen = screen;
    ASSERT_TRUE(save_settings(file, s, so));
    const std::string first = test::read_file(file);

    // Loading starts from the defaults, so a value that differs from them can only have come out
    // of the file.
    EditorSettings back;
    // The empty third member is the fallback font. It has no effect here because the file holds
    // every EDITORFONT key.
    LoadOptions lo{dir.path(), screen, {}};
    const LoadResult r = load_settings(file, back, lo);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.source_path, "/w/src");
    EXPECT_EQ(back, s);
    // Saving into the file again rewrites the two build lists and the editor options as
    // fresh sections behind the others; from then on a save changes nothing.
    ASSERT_TRUE(save_settings(file, back, so));
    const std::string second = test::read_file(file);
    // In the new file the build lists stood eighth and ninth and EDITOROPTIONS twelfth; now they
    // are the last three. Writing them afresh also gets rid of numbered keys that the current
    // lists no longer fill.
    EXPECT_EQ(IniFile::load(file).sections(),
              words("PROJECT IDEINFO EXECUTABLE1 EXECUTABLE2 EXECUTABLE3 EXECUTABLE4 COMPILER GENERALEXECUTABLE "
                    "MAINWIN EDITORFONT LINUXTOOLS M68KELFBUILDFILES PPCEABIBUILDFILES EDITOROPTIONS"));
    EditorSettings again;
    ASSERT_TRUE(load_settings(file, again, lo).ok);
    EXPECT_EQ(again, s);
    ASSERT_TRUE(save_settings(file, again, so));
    // Comparing the bytes also catches a change of order or spacing, which a comparison of loaded
    // settings would miss.
    EXPECT_EQ(test::read_file(file), second);
    EXPECT_NE(first, second);
}

TEST(Settings, AbsentKeysKeepCurrentValues) {
    test::TempDir dir;
    const fs::path file = dir.write("sparse.ini", "[COMPILER]\nTYPE=GNU m68k-elf\nM68KELFOPTIMIZE=junk\n[EXECUTABLE2]\nSAVEFILES=1\n");
    // Starting from the filled settings lets a value that was kept be told from a default that was
    // put in.
    EditorSettings s = filled_settings();
    const EditorSettings before = s;
    ASSERT_TRUE(load_settings(file, s, {dir.path(), {}, {}}).ok);
    EXPECT_EQ(s.compiler.type, "GNU m68k-elf");
    EXPECT_EQ(s.compiler.name, before.compiler.name);
    EXPECT_EQ(s.compiler.pro, before.compiler.pro);
    EXPECT_EQ(s.m68k.optimize, 0);  // not a number: the default, not the current index
    EXPECT_EQ(s.m68k.compiler_options, before.m68k.compiler_options);
    // Each program's option comes from its own section.
    EXPECT_TRUE(s.executables[1].save_files);
    EXPECT_FALSE(s.executables[2].save_files);
    // The lists and the editor options are rebuilt from the file.
    EXPECT_TRUE(s.m68k.build_files.empty());
    EXPECT_TRUE(s.editor.file_filters.empty());
    // The filled settings had 3 here, so the 6 shows the default taking over although the file has
    // no EDITOROPTIONS section.
    EXPECT_EQ(s.editor.default_syntax, 6);
}

TEST(Settings, StoredEdgeCases) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        void (*check)(const EditorSettings&);
    } cases[] = {
        {"wait keys are never read",
         "[EXECUTABLE1]\nWAIT=1\n[EXECUTABLE4]\nWAIT=1\n",
         [](const EditorSettings& s) {
             // Fresh settings hold false, so a WAIT=1 taken from the file would show.
             for (const auto& e : s.executables) EXPECT_FALSE(e.wait);
         }},
        {"a blank build entry empties the list",
         "[M68KELFBUILDFILES]\nM68KELFNUMBUILDFILES=5\nM68KELFBUILDFILE0=a.c\nM68KELFBUILDFILE1=b.c\n"
         "M68KELFBUILDFILE2=  \nM68KELFBUILDFILE3=d.c\nM68KELFBUILDFILE4=e.c\n",
         [](const EditorSettings& s) { EXPECT_TRUE(s.m68k.build_files.empty()); }},
        {"build entries with their flags",
         "[PPCEABIBUILDFILES]\nPPCEABINUMBUILDFILES=2\nPPCEABIBUILDFILE0= a.c \nPPCEABIBUILDFILE0COMP=1\n"
         "PPCEABIBUILDFILE1=b.o\nPPCEABIBUILDFILE1LINK=1\n",
         [](const EditorSettings& s) {
             // The blanks around " a.c " are trimmed, and an absent COMP or LINK key reads as
             // false.
             EXPECT_EQ(s.ppc.build_files, (std::vector<BuildFile>{{"a.c", true, false}, {"b.o", false, true}}));
         }},
        {"crossed radio keys: USEEDITFILE carries the main-file choice",
         "[GENERALEXECUTABLE]\nUSEEDITFILE=1\nUSEMAINFILE=0\n",
         [](const EditorSettings& s) { EXPECT_EQ(s.general.file_choice, FileChoice::main_file); }},
        {"crossed radio keys: USEMAINFILE carries the edited-file choice",
         "[GENERALEXECUTABLE]\nUSEEDITFILE=0\nUSEMAINFILE=1\n",
         [](const EditorSettings& s) { EXPECT_EQ(s.general.file_choice, FileChoice::edited_file); }},
        {"eleven filters: blank ones skipped, the eleventh never read",
         "[EDITOROPTIONS]\nFILEFILTER0=A|*.a\nFILEFILTER1=  \nFILEFILTER2=C|*.c\nFILEFILTER3=D\nFILEFILTER4=E\n"
         "FILEFILTER5=F\nFILEFILTER6=G\nFILEFILTER7=H\nFILEFILTER8=I\nFILEFILTER9=J\nFILEFILTER10=K\n",
         [](const EditorSettings& s) {
             // Slots 0 to 9 are read. The blank in slot 1 takes up no place in the list, so nine
             // filters remain, and K in slot 10 is left out.
             EXPECT_EQ(s.editor.file_filters, words("A|*.a C|*.c D E F G H I J"));
         }},
        {"bold and italic",
         "[EDITORFONT]\nBOLD=1\nITALIC=1\nNAME=Courier\n",
         [](const EditorSettings& s) {
             // Keys that are present replace single parts of the fallback font: the name and the
             // bold flag come from the file, while the missing SIZE leaves the fallback's 9.
             EXPECT_TRUE(s.font.bold);
             EXPECT_TRUE(s.font.italic);
             EXPECT_FALSE(s.font.underline);
             EXPECT_EQ(s.font.name, "Courier");
             EXPECT_EQ(s.font.size, 9);  // the dialog's font
         }},
        {"no font section: the dialog's font",
         "[PROJECT]\nNAME=x\n",
         [](const EditorSettings& s) { EXPECT_EQ(s.font, (EditorFont{9, 5, "Dialog", false, true, false, false})); }},
        {"window written on a screen of another size",
         "[MAINWIN]\nLEFT=100\nTOP=100\nWIDTH=500\nHEIGHT=400\nTREEWIDTH=300\nSTATE=2\nSCREENWIDTH=1024\nSCREENHEIGHT=768\n",
         [](const EditorSettings& s) { EXPECT_EQ(s.main_window, (MainWindowSettings{0, 0, 1920, 1080, 150, 0})); }},
        {"window written on this screen",
         "[MAINWIN]\nLEFT=100\nTOP=90\nWIDTH=500\nHEIGHT=400\nTREEWIDTH=300\nSTATE=2\nSCREENWIDTH=1920\nSCREENHEIGHT=1080\n",
         [](const EditorSettings& s) { EXPECT_EQ(s.main_window, (MainWindowSettings{100, 90, 500, 400, 300, 2})); }},
        {"fresh placement asked for",
         "[MAINWIN]\nLEFT=100\nSCREENWIDTH=1920\nSCREENHEIGHT=1080\nPROPKGWINDOWOVERRIDE=1\n",
         [](const EditorSettings& s) { EXPECT_EQ(s.main_window, (MainWindowSettings{60, 70, 1200, 750, 150, 0})); }},
    };
    // The screen size stays at its default, which the window cases show to be 1920 by 1080. A
    // stored 1024 by 768 differs from it, so the window takes the whole screen and the tree width
    // and state are replaced too; with equal sizes the stored values are kept.
    ScreenInfo screen;
    // Used by the fresh placement case: 10 + 50 = 60 and 20 + 50 = 70 give the corner, and three
    // quarters of 1600 by 1000 give 1200 by 750. The stored LEFT=100 is dropped there although the
    // screen size matches.
    screen.monitor_left = 10;
    screen.monitor_top = 20;
    screen.monitor_width = 1600;
    screen.monitor_height = 1000;
    for (const auto& c : cases) {
        const fs::path file = dir.write("edge.ini", c.text);
        EditorSettings s;
        // The leftover entry lets the blank-entry case prove that the list is emptied. Its file
        // announces five entries, and the blank at index 2 discards a.c and b.c as well, not just
        // what follows.
        s.m68k.build_files = {{"old.c", true, true}};
        const LoadResult r = load_settings(file, s, {dir.path(), screen, {9, 5, "Dialog", false, true, false, false}});
        ASSERT_TRUE(r.ok) << c.what;
        // The check functions do not know which case they serve, so this trace is what ties their
        // failures to a case.
        SCOPED_TRACE(c.what);
        c.check(s);
        // Saved again, the file holds what was read (count 0 for an emptied list, 0 for WAIT).
        ASSERT_TRUE(save_settings(file, s, save_options()));
        const IniFile ini = IniFile::load(file);
        // The fallback of -1 tells a missing count apart from a stored 0.
        EXPECT_EQ(ini.read_int("M68KELFBUILDFILES", "M68KELFNUMBUILDFILES", -1),
                  static_cast<int>(s.m68k.build_files.size()));
        // The first case had 1 in the file, so the save has to overwrite the key and not merely
        // leave it alone.
        EXPECT_EQ(ini.get("EXECUTABLE1", "WAIT"), "0");
        EXPECT_FALSE(ini.has_key("EDITOROPTIONS", "FILEFILTER10"));
        // The placement request is answered once: the file holds 0 afterwards.
        EXPECT_FALSE(ini.read_bool("MAINWIN", "PROPKGWINDOWOVERRIDE", false));
    }
}

TEST(Settings, EditorFontOnlyWhileAWindowIsOpen) {
    test::TempDir dir;
    const fs::path file = dir / "f.ini";
    EditorSettings s;
    s.font.size = 14;
    SaveOptions o = save_options();
    o.editor_window_open = true;
    ASSERT_TRUE(save_settings(file, s, o));
    // The second save differs from the first only in this size and the window flag, so a 20 in the
    // file would mean that a save without an open window still touched the section.
    s.font.size = 20;
    o.editor_window_open = false;
    ASSERT_TRUE(save_settings(file, s, o));
    // The section stays as the earlier save left it.
    EXPECT_EQ(IniFile::load(file).get("EDITORFONT", "SIZE"), "14");
}

// A damaged file gives the defaults and a message; it is kept aside, never overwritten in
// place, and a save that cannot be done leaves the old file as it was.
TEST(Settings, DamagedAndUnwritableFiles) {
    test::TempDir dir;
    // The explicit length of 22 (17 characters of text and 5 bytes) keeps the final zero byte, at
    // which a plain conversion from the literal would stop.
    const std::string garbage = std::string("[PROJECT]\nNAME=x\n\x01\x02\x03\xff\x00", 22);
    const fs::path file = dir.write("Scrivel.ini", garbage);
    EditorSettings s;
    const LoadResult r = load_settings(file, s, {dir.path(), {}, {}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Error reading from IDE initialization file.");
    EXPECT_EQ(s, EditorSettings{});
    EXPECT_EQ(test::read_file(file), garbage);

    // It is the save, not the load, that puts the damaged bytes aside under the added ending and
    // writes a readable file under the old name.
    ASSERT_TRUE(save_settings(file, s, save_options()));
    EXPECT_EQ(test::read_file(dir / "Scrivel.ini.damaged"), garbage);
    EXPECT_TRUE(IniFile::load(file).load_status() == IniFile::LoadStatus::loaded);

    // A folder standing where the file should be cannot be replaced, whatever the rights.
    fs::create_directory(dir / "taken.ini");
    // The last argument of save_settings is optional and receives the message; the other saves
    // leave it out and look only at the result.
    std::string taken_error;
    EXPECT_FALSE(save_settings(dir / "taken.ini", s, save_options(), &taken_error));
    EXPECT_EQ(taken_error, "Error writing to IDE initialization file.");
    EXPECT_TRUE(fs::is_directory(dir / "taken.ini"));

    // A folder that cannot be written: the message, and the file as it was.
    const fs::path locked_dir = dir / "locked";
    fs::create_directory(locked_dir);
    const fs::path locked = locked_dir / "Scrivel.ini";
    ASSERT_TRUE(save_settings(locked, s, save_options()));
    const std::string before = test::read_file(locked);
    // The folder can still be entered and read, so the file can be compared at the end. The file's
    // own rights do not change: the save is expected to fail because it needs to make or replace
    // an entry in the folder, not just write to an existing file.
    fs::permissions(locked_dir, fs::perms::owner_read | fs::perms::owner_exec);
    // A superuser can write regardless of these bits, which would make the expectations below
    // fail, so the test ends here for one.
    if (::access(locked_dir.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore permissions";
    std::string error;
    // With a changed value, a write that went through after all would alter the bytes compared
    // below.
    s.compiler.name = "changed";
    EXPECT_FALSE(save_settings(locked, s, save_options(), &error));
    EXPECT_EQ(error, "Error writing to IDE initialization file.");
    EXPECT_EQ(test::read_file(locked), before);
}

TEST(Settings, RestoreDefaultsFromTheTemplate) {
    test::TempDir dir;
    const fs::path file = dir / "config/Scrivel.ini";
    // Without a template there is nothing to restore from: the result is a halt, and no file may
    // be left behind, not even an empty one.
    RestoreResult r = restore_default_settings(file, std::nullopt, dir / "bin");
    EXPECT_EQ(r.kind, RestoreResult::Kind::halt);
    EXPECT_EQ(r.message, "Can't find default desktop files. Halting.");
    EXPECT_FALSE(fs::exists(file));

    // DEFAULTD is the placeholder for the program folder. It stands twice on the X line to show
    // that repeats are replaced too, and the CRLF line ends come out as plain newlines.
    const fs::path templ = dir.write("share/SCRIVEL.DEF", "[COMPILER]\r\nNAME=DEFAULTD/Quorvelw\r\nX=DEFAULTD DEFAULTD\r\n");
    // The slash at the end of bin/ must be dropped, or NAME would come out as bin//Quorvelw. The
    // test does not create the config folder itself, so the restore has to.
    r = restore_default_settings(file, templ, dir / "bin/");
    EXPECT_EQ(r.kind, RestoreResult::Kind::restored);
    EXPECT_EQ(r.message, "Can't find Editor INI file. Restoring default settings.");
    const std::string bin = (dir / "bin").string();
    EXPECT_EQ(test::read_file(file), "[COMPILER]\nNAME=" + bin + "/Quorvelw\nX=" + bin + " " + bin + "\n");

    // An existing file is left alone.
    r = restore_default_settings(file, templ, "/elsewhere");
    EXPECT_EQ(r.kind, RestoreResult::Kind::existed);
    EXPECT_NE(test::read_file(file).find(bin), std::string::npos);
    // A relative name is placed in the given folder, while an absolute path is used as it is.
    EXPECT_EQ(settings_file_path("Scrivel.ini", dir.path()), dir / "Scrivel.ini");
    EXPECT_EQ(settings_file_path("/x/p.ypf", dir.path()), fs::path("/x/p.ypf"));
}

// The shipped template is a complete key set that loads into the editor's defaults.
TEST(Settings, ShippedTemplateLoads) {
    const char* data = std::getenv("VARNOK_DATA_DIR");
    // The variable has to be set by whoever runs the test. The assertion stops before a path is
    // built from a null pointer, which would be undefined behaviour.
    ASSERT_NE(data, nullptr);
    test::TempDir dir;
    const fs::path file = dir / "Scrivel.ini";
    ASSERT_EQ(restore_default_settings(file, fs::path(data) / "SCRIVEL.DEF", "/opt/varnok/bin").kind,
              RestoreResult::Kind::restored);
    EditorSettings s;
    ASSERT_TRUE(load_settings(file, s, {dir.path(), {}, {}}).ok);
    EXPECT_EQ(s.compiler.name, "/opt/varnok/bin/Quorvelw");
    EXPECT_EQ(s.compiler.type, "VNK Quorvelxx_Pro Assembler");
    EXPECT_EQ(s.host.m68k_prefix, "m68k-linux-gnu-");
    // Default settings hold no filters, so a filled list can only come from the template.
    EXPECT_FALSE(s.editor.file_filters.empty());
    const IniFile ini = IniFile::load(file);
    // This looks at section names alone, not at their keys; EXECUTABLE2, EXECUTABLE3, EDITORFONT
    // and LINUXTOOLS are not asked for.
    for (const char* section : {"PROJECT", "IDEINFO", "EXECUTABLE1", "EXECUTABLE4", "COMPILER", "M68KELFBUILDFILES",
                                "PPCEABIBUILDFILES", "GENERALEXECUTABLE", "MAINWIN", "EDITOROPTIONS"})
        EXPECT_TRUE(ini.has_section(section)) << section;
}

}  // namespace
}  // namespace varnok::editor
