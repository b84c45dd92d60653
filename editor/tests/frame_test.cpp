// The main window's state without windows, and the rules of the settings dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/frame.h"
#include "editor/settings_dialogs.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// Message and mark have different lifetimes. A key in either window ends the message, while the
// mark goes with a key or an editing command in the error file's own window. key_pressed and
// apply_mark_rule return whether the mark was removed, not the message.
TEST(ErrorMarks, MessageGoesWithTheFirstKeyAndTheMarkInItsOwnWindow) {
    ErrorMarks m;
    // Names the window that owns the mark. It stays in force for the later messages, which do not
    // set it again.
    m.set_error_file("/w/main.asm");
    EXPECT_FALSE(m.show_message("   ", StatusColour::maroon));
    EXPECT_FALSE(m.message_shown());
    ASSERT_TRUE(m.show_message("error 12 - Undefined label", StatusColour::maroon));
    EXPECT_TRUE(m.message_shown());
    EXPECT_EQ(m.colour(), StatusColour::maroon);

    // A key in another window: the message goes, the mark stays until a key in its window.
    EXPECT_FALSE(m.key_pressed("/w/other.asm"));
    EXPECT_FALSE(m.message_shown());
    EXPECT_TRUE(m.normal_colour_restored());
    EXPECT_TRUE(m.mark_clear());
    EXPECT_FALSE(m.apply_mark_rule("/w/other.asm"));
    EXPECT_TRUE(m.key_pressed("/w/main.asm"));
    EXPECT_FALSE(m.mark_clear());
    // Nothing left to clear.
    EXPECT_FALSE(m.key_pressed("/w/main.asm"));

    // An editing command on the marked window removes message and mark together; on another
    // window it keeps both.
    m.show_message("error 5", StatusColour::maroon);
    EXPECT_FALSE(m.apply_mark_rule("/w/other.asm"));
    EXPECT_TRUE(m.message_shown());
    EXPECT_TRUE(m.apply_mark_rule("/w/main.asm"));
    EXPECT_FALSE(m.message_shown());

    m.show_message("error 6", StatusColour::maroon);
    m.clear_all();
    EXPECT_FALSE(m.message_shown());
    EXPECT_FALSE(m.mark_clear());
}

// Six texts come back in a fixed order, and a panel with nothing to say is empty instead of left
// out, so a caller can rely on the positions.
TEST(StatusBar, Panels) {
    EXPECT_EQ(status_panels(std::nullopt), (std::array<std::string, 6>{}));
    DocumentStatus s{12, 3, true, 100, 5, 3, true};
    EXPECT_EQ(status_panels(s), (std::array<std::string, 6>{"12:3", "Modified", "Total: 100", "Top: 5", "C/C++", "Overwrite"}));
    s.modified = false;
    s.overwrite = false;
    for (int parser : {0, 7}) {
        s.parser = parser;
        const auto p = status_panels(s);
        EXPECT_EQ(p[4], "") << parser;
        EXPECT_EQ(p[1], "");
        EXPECT_EQ(p[5], "Insert");
    }
}

TEST(WindowMenu, NineItemsSortedAndMore) {
    std::vector<std::string> names;
    // Ten names from j down to a: one more than the nine menu items, and in reverse so that the
    // sorting shows.
    for (char c = 'j'; c >= 'a'; --c) names.push_back(std::string("/w/") + c + ".asm");
    // The active name is trimmed and compared without regard to letter case, so it ticks /w/c.asm,
    // the third item.
    const WindowMenu m = window_menu(names, " /W/C.ASM ");
    EXPECT_EQ(m.items[0].caption, "&1 /w/a.asm");
    EXPECT_EQ(m.items[8].caption, "&9 /w/i.asm");
    EXPECT_TRUE(m.items[8].visible);
    EXPECT_TRUE(m.items[2].checked);
    EXPECT_FALSE(m.items[1].checked);
    // The tenth name, /w/j.asm, has no item of its own; it sets this flag and is still held in
    // names.
    EXPECT_TRUE(m.more_windows);
    EXPECT_EQ(m.names.size(), 10u);
    const WindowMenu none = window_menu({}, "");
    for (const auto& item : none.items) EXPECT_FALSE(item.visible);
    EXPECT_FALSE(none.more_windows);
    const WindowMenu three = window_menu({"b", "a", "c"}, "");
    EXPECT_TRUE(three.items[2].visible);
    EXPECT_FALSE(three.items[3].visible);
}

TEST(ToolButtons, AssembleEnabled) {
    const struct {
        bool window, edit_file;
        const char* options;
        bool classic, enabled;
    } cases[] = {
        {true, true, "%FILE%", true, true},      {false, true, "%FILE%", false, false},
        {false, true, "%file% S", false, false}, {false, true, "main.asm S", false, true},
        {false, true, "main.asm S", true, false}, {false, false, "%FILE%", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assemble_enabled(c.window, c.edit_file, c.options, c.classic), c.enabled)
            << c.window << c.edit_file << c.options << c.classic;
}

// A type that is not matched exactly falls back to the classic panel and is itself replaced: "gnu
// m68k-elf" comes back as "VNK QuorvelxxZ Assembler".
TEST(EnvironmentDialog, PanelsByType) {
    const struct {
        const char* type;
        CompilerPanel panel;
        const char* shown;
        const char* label;
    } cases[] = {
        {"VNK QuorvelxxZ Assembler", CompilerPanel::classic, "VNK QuorvelxxZ Assembler", "EXE Path"},
        {"VNK QuorvelWxx Assembler", CompilerPanel::classic, "VNK QuorvelxxZ Assembler", "EXE Path"},
        {"Assembler Type", CompilerPanel::classic, "VNK QuorvelxxZ Assembler", "EXE Path"},
        {"VNK Quorvelxx_Pro Assembler", CompilerPanel::pro, "VNK Quorvelxx_Pro Assembler", "EXE Path"},
        {"Other Assembler/Compiler...", CompilerPanel::other, "Other Assembler/Compiler...", "EXE Path"},
        {"GNU m68k-elf", CompilerPanel::m68k_elf, "GNU m68k-elf", "Batch File Build Script"},
        {"GNU powerpc-eabi", CompilerPanel::powerpc_eabi, "GNU powerpc-eabi", "Batch File Build Script"},
        {"gnu m68k-elf", CompilerPanel::classic, "VNK QuorvelxxZ Assembler", "EXE Path"},
    };
    for (const auto& c : cases) {
        const PanelChoice p = panel_for_type(c.type);
        EXPECT_EQ(p.panel, c.panel) << c.type;
        EXPECT_EQ(p.type, c.shown) << c.type;
        EXPECT_EQ(p.path_label, c.label) << c.type;
        EXPECT_EQ(p.classic_flag, c.panel == CompilerPanel::classic) << c.type;
    }
}

TEST(EnvironmentDialog, ProgramPagesAndHints) {
    test::TempDir dir;
    const fs::path tool = dir.write("tools/brevik", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    ExecutableSettings e;
    e.type = " Debugger ";
    EXPECT_EQ(executable_page_caption(0, e), "EXE1 (Debugger)");
    e.type = "Simulator";
    // No name is set yet, so the general text appears. The hotkey follows from the zero-based
    // index: 0 is F6, 2 is F8.
    EXPECT_EQ(executable_hint(2, e),
              (std::pair<std::string, std::string>{"External Program 3",
                                                   "This button runs an external program. The executable name is either "
                                                   "invalid or undefined. Hotkey F8."}));
    EXPECT_EQ(executable_hint(0, e).second,
              "This button runs an external program. The executable name is either invalid or undefined. Hotkey F6");
    e.type = "Debugger";
    e.name = tool.string();
    EXPECT_EQ(executable_hint(0, e), (std::pair<std::string, std::string>{
                                         "Debugger (EXE1)", "Run the Debugger (External program 1 set as  " +
                                                                tool.string() + ") - Hotkey F6"}));
    // The pattern would match the tool written above, but a name with a wildcard is not accepted
    // as a program, so the general title returns.
    e.name = (dir / "tools/*").string();
    EXPECT_EQ(executable_hint(3, e).first, "External Program 4");
}

TEST(EnvironmentDialog, FileTypes) {
    std::vector<std::string> entries;
    EXPECT_EQ(rebuild_file_types(entries),
              "Assembly files (*.asm)|*.asm|C-source Files (*.c)|*.c;*.cpp|Include files (*.inc)|*.inc|"
              "Text files (*.txt)|*.txt|All files (*.*)|*.*");
    ASSERT_EQ(entries.size(), 5u);
    // Row and entry have opposite orders: pattern, tab, caption in the row, but caption, bar,
    // pattern in the list.
    EXPECT_EQ(file_filter_row(entries[1]), "*.c;*.cpp\tC-source Files (*.c)");
    EXPECT_FALSE(add_file_filter(entries, " ", "Docs").added);
    EXPECT_FALSE(add_file_filter(entries, "*.doc", "").added);
    EXPECT_TRUE(add_file_filter(entries, "*.doc", "Documents").added);
    EXPECT_EQ(entries.back(), "Documents|*.doc");
    // The list and the new entry may not pass 250 characters.
    std::size_t total = 0;
    for (const auto& e : entries) total += e.size() + 1;
    // The six entries with one separator each come to 149, which leaves 100 letters here. With the
    // pattern "*" that makes 149 + 100 + 1 = 250 and is accepted; 102 letters with "*.x" make 254
    // and are refused. The later success also shows that the refused entry was not kept.
    const std::string fits(250 - total - 1, 'd');
    const AddFilterResult too_long = add_file_filter(entries, "*.x", fits + "dd");
    EXPECT_FALSE(too_long.added);
    EXPECT_EQ(too_long.message, "Filter length is too long, remove current filters before adding.");
    EXPECT_TRUE(add_file_filter(entries, "*", fits).added);
    // The chosen entry moves to the front and those before it shift down by one; a swap would have
    // put the C-source entry second.
    make_default_file_filter(entries, 2);
    EXPECT_EQ(entries[0], "Include files (*.inc)|*.inc");
    EXPECT_EQ(entries[1], "Assembly files (*.asm)|*.asm");
    const std::size_t n = entries.size();
    // The result is the index to go on with: after removing the last of n entries it is n - 2, the
    // new last one. An index out of range gives no value.
    EXPECT_EQ(remove_file_filter(entries, n - 1), n - 2);
    EXPECT_FALSE(remove_file_filter(entries, 99));
    while (!entries.empty()) remove_file_filter(entries, 0);
    EXPECT_TRUE(entries.empty());
}

TEST(ProOptions, NumbersMustBePositiveIntegers) {
    ProAssemblerOptions o;
    EXPECT_FALSE(first_invalid_pro_field(o));
    o.detab_num = "";
    EXPECT_FALSE(first_invalid_pro_field(o));  // its box is off
    o.detab = true;
    EXPECT_EQ(first_invalid_pro_field(o), ProNumberField::detab);
    // The check is strict: a trailing blank or a minus sign is refused, where an ordinary
    // string-to-number conversion would accept both.
    o.detab_num = "4 ";
    EXPECT_EQ(first_invalid_pro_field(o), ProNumberField::detab);
    o.detab_num = "-4";
    EXPECT_EQ(first_invalid_pro_field(o), ProNumberField::detab);
    o.detab_num = "4";
    o.trunc_map_labels = true;
    o.trunc_map_labels_num = "x";
    EXPECT_FALSE(first_invalid_pro_field(o));  // disabled while MAP output is off
    o.map = true;
    EXPECT_EQ(first_invalid_pro_field(o), ProNumberField::trunc_map_labels);
    // Switching map off takes the bad "x" out of the check without changing it, so the next result
    // concerns another field.
    o.map = false;
    o.radix = true;
    o.radix_num = "16";
    o.trunc_labels = true;
    o.trunc_labels_num = "";
    EXPECT_EQ(first_invalid_pro_field(o), ProNumberField::trunc_labels);
}

// The rules function does two things: it corrects contradictory settings in t itself and returns
// which controls may be used. A disabled control can therefore still hold its mark.
TEST(CompileOptions, Rules) {
    GccToolchainSettings t;
    // no_warn wins over warn_all, which is both cleared and disabled; gen_obj disables the gens19
    // choice.
    t.no_warn = true;
    t.warn_all = true;
    t.gen_obj = true;
    CompileOptionStates s = apply_compile_option_rules(t);
    EXPECT_FALSE(s.warnall_enabled);
    EXPECT_FALSE(t.warn_all);
    EXPECT_TRUE(s.nowarn_enabled);
    EXPECT_FALSE(s.gens19_enabled);
    // READELF only: the build choices are greyed but keep their marks.
    t.readelf_only = true;
    t.debug = true;
    s = apply_compile_option_rules(t);
    EXPECT_TRUE(t.readelf);
    EXPECT_FALSE(s.readelf_enabled);
    // This one must stay usable, or the user could not leave the mode again.
    EXPECT_TRUE(s.readelf_only_enabled);
    EXPECT_FALSE(s.optimize_enabled || s.debug_enabled || s.nowarn_enabled || s.genlist_enabled || s.genobj_enabled);
    EXPECT_TRUE(t.debug && t.no_warn && t.gen_obj);
    t.readelf_only = false;
    s = apply_compile_option_rules(t);
    EXPECT_TRUE(s.readelf_enabled && s.debug_enabled && s.nowarn_enabled);
    EXPECT_FALSE(s.warnall_enabled);

    GccToolchainSettings e;
    e.get_error = false;
    e.open_error = false;
    error_options_closed(e);
    EXPECT_TRUE(e.get_error && e.open_error);

    // Folders are joined with ";" and repeats are kept. A list that already ends in a separator
    // gets no second one, so "/a; " and "/b" give "/a; /b".
    EXPECT_EQ(append_search_folder("", "/lib"), "/lib");
    EXPECT_EQ(append_search_folder(append_search_folder("", "/lib"), "/lib"), "/lib;/lib");
    EXPECT_EQ(append_search_folder("/a; ", "/b"), "/a; /b");
}

TEST(FolderChooser, NewFolderNames) {
    test::TempDir dir;
    fs::create_directories(dir / "proj/New Folder");
    fs::create_directories(dir / "proj/New Folder (2)");
    // An existing folder is taken as the parent and the next free name in it is chosen: the plain
    // name and (2) are there, so (3) follows. A path that does not exist yet is used as it stands.
    EXPECT_EQ(new_folder_for((dir / "proj").string()).folder, dir / "proj/New Folder (3)");
    EXPECT_EQ(new_folder_for((dir / "proj/demo").string()).folder, dir / "proj/demo");
    EXPECT_EQ(new_folder_for("demo").message, "Use the full path to the destination directory");
    EXPECT_EQ(new_folder_for("//server/share/x").message, "Use a standard path that begins with a drive letter");
    // Blank input gives neither a folder nor a message, so callers must allow for both being
    // unset.
    EXPECT_FALSE(new_folder_for("  ").folder);
    EXPECT_FALSE(new_folder_for("  ").message);
}

}  // namespace
}  // namespace varnok::editor
