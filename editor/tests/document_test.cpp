/*
 * Exercises what happens to a document outside its text: naming a new window, choosing a syntax,
 * loading, backing up, saving and noticing changes made on disk. A save has two steps whose order
 * matters: make_backup copies what is on disk, then save_file_bytes replaces it. DiskWatch
 * remembers a file's recorded state, and check reports a difference until the caller answers with
 * declined or reloaded. Most tests use real files in a temporary folder, because permissions,
 * links and missing folders are part of the behaviour.
 */
#include "editor/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/file_commands.h"
#include "editor/state_file.h"
#include "editor/syntax.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

TEST(UntitledNumbers, LowestFreeNumberAndWrap) {
    UntitledNumbers n;
    EXPECT_EQ(n.take(), 1);
    EXPECT_EQ(n.take(), 2);
    EXPECT_EQ(n.take(), 3);
    // Numbers are given back by window name. The freed 2 must come out again before the untouched
    // 4.
    n.release("NONAME2");
    EXPECT_EQ(n.take(), 2);
    // Other names and numbers out of range give back nothing.
    n.release("NONAMEx");
    n.release("main.asm");
    n.release("NONAME999");
    EXPECT_TRUE(n.in_use(1));
    // 1 to 3 are taken, so the next 252 calls must count from 4 to 255. This also shows that the
    // three releases above freed nothing.
    for (int i = 4; i <= 255; ++i) EXPECT_EQ(n.take(), i);
    // All 255 in use: the next window is NONAME1 again.
    EXPECT_EQ(n.take(), 1);
    EXPECT_EQ(untitled_number("NONAME17"), 17);
    EXPECT_FALSE(untitled_number("NONAME"));
    EXPECT_TRUE(is_untitled("NONAME3"));
    EXPECT_FALSE(is_untitled("noname3"));
}

TEST(Backups, ExtensionRule) {
    const struct {
        const char* ext;
        const char* backup;
    } cases[] = {{".asm", ".~as"}, {".c", ".~c"}, {".html", ".~htl"}, {"", ".~"}, {".ypf", ".~yp"}, {".inc", ".~in"}};
    // In each of these cases "~" goes in after the dot and the third letter, if there is one,
    // drops out: "asm" becomes "~as" and "html" becomes "~htl". Without an extension, ".~" is
    // simply appended.
    for (const auto& c : cases) EXPECT_EQ(backup_extension(c.ext), c.backup) << c.ext;
    EXPECT_EQ(backup_name("/w/main.asm"), fs::path("/w/main.~as"));
    EXPECT_EQ(backup_name("/w/Makefile"), fs::path("/w/Makefile.~"));
}

TEST(Backups, KeepsTheOldContentAndTheFile) {
    test::TempDir dir;
    const fs::path file = dir.write("main.asm", "old text\n");
    dir.write("main.~as", "older backup\n");
    // Has to run before the save, since it copies whatever the file holds at that moment. An older
    // backup is overwritten.
    const BackupResult b = make_backup(file);
    EXPECT_TRUE(b.made);
    EXPECT_FALSE(b.box);
    EXPECT_EQ(test::read_file(dir / "main.~as"), "old text\n");
    // The file itself is still there until the save replaces it.
    EXPECT_EQ(test::read_file(file), "old text\n");
    ASSERT_TRUE(save_file_bytes(file, "new text\n").ok);
    EXPECT_EQ(test::read_file(file), "new text\n");
    EXPECT_EQ(test::read_file(dir / "main.~as"), "old text\n");
    // No file: no backup.
    EXPECT_FALSE(make_backup(dir / "missing.asm").made);
}

TEST(Backups, ReadOnlyBackupIsReportedAndKept) {
    test::TempDir dir;
    const fs::path file = dir.write("main.asm", "text\n");
    const fs::path backup = dir.write("main.~as", "kept\n");
    fs::permissions(backup, fs::perms::owner_read);
    // A superuser may write to a read-only file, in which case the refusal this test waits for
    // would not occur.
    if (::access(backup.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore permissions";
    const BackupResult b = make_backup(file);
    EXPECT_FALSE(b.made);
    ASSERT_TRUE(b.box);
    EXPECT_EQ(b.box->text, "Error saving backup file: " + backup.string() + " - File is read-only.");
    EXPECT_EQ(test::read_file(backup), "kept\n");
}

TEST(Saving, BytesExactlyAndPermissionsKept) {
    test::TempDir dir;
    const fs::path file = dir.write("data.bin", "x");
    ::chmod(file.c_str(), 0640);
    // The explicit length 7 is needed because the literal contains a NUL, which would otherwise
    // end the string after "a". The line end and the two bytes that are not valid UTF-8 must come
    // back unconverted.
    std::string bytes = std::string("a\0b\r\n\xFF\xFE", 7) + std::string(100000, 'z');
    ASSERT_TRUE(save_file_bytes(file, bytes).ok);
    EXPECT_EQ(test::read_file(file), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // 0640 differs from the 0644 or 0600 that new files commonly get, so putting a new file in
    // place without carrying over the mode would show here.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Saving, LinkStaysALink) {
    test::TempDir dir;
    const fs::path target = dir.write("real.asm", "one\n");
    fs::create_symlink(target, dir / "link.asm");
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave real.asm with the old text.
    ASSERT_TRUE(save_file_bytes(dir / "link.asm", "two\n").ok);
    EXPECT_TRUE(fs::is_symlink(dir / "link.asm"));
    EXPECT_EQ(test::read_file(target), "two\n");
}

TEST(Saving, FailureLeavesTheOldFileAndSaysWhy) {
    test::TempDir dir;
    // A folder that vanished: nothing can be written there, whoever runs the test.
    EXPECT_FALSE(save_file_bytes(dir / "gone/main.asm", "text").ok);
    const SaveResult r = save_file_bytes(dir / "gone/main.asm", "text");
    EXPECT_EQ(r.message, "Cannot save file (" + (dir / "gone/main.asm").string() + ") .  No such file or directory.");
    // A folder in the way of the file's name.
    fs::create_directory(dir / "main.asm");
    // The path exists but is a folder, so the save must fail without removing it.
    EXPECT_FALSE(save_file_bytes(dir / "main.asm", "text").ok);
    EXPECT_TRUE(fs::is_directory(dir / "main.asm"));
}

TEST(DiskWatch, OffersAChangeOnce) {
    test::TempDir dir;
    const fs::path file = dir.write("main.asm", "one\n");
    DiskWatch w;
    w.record(file);
    EXPECT_FALSE(w.check(file));
    // Each rewrite in this test also changes the length, here from 4 to 12 bytes, so the files
    // differ in size even if two writes get the same timestamp.
    dir.write("main.asm", "two, longer\n");
    auto changed = w.check(file);
    ASSERT_TRUE(changed);
    // Takes the state that check returned, so the refusal applies to that version of the file and
    // a later one is offered again.
    w.declined(*changed);
    // Declined: not offered again until the file changes again.
    EXPECT_FALSE(w.check(file));
    dir.write("main.asm", "three, longer still\n");
    changed = w.check(file);
    ASSERT_TRUE(changed);
    w.reloaded(file);
    EXPECT_FALSE(w.check(file));
    // A tool about to rewrite the file: the next check offers it whatever its date.
    w.mark_stale();
    EXPECT_TRUE(w.check(file));
    // A file that vanished is never offered.
    fs::remove(file);
    // The stale mark has been neither declined nor answered by a reload, so this also shows that a
    // missing file outweighs the mark.
    EXPECT_FALSE(w.check(file));
}

TEST(Syntax, ParserFromTheFilters) {
    // Patterns may be separated by semicolons or by line breaks, and both forms appear here. Any
    // other syntax name gets an empty filter.
    const auto filters = [](std::string_view name) -> std::string {
        if (name == "VNK Assembly") return "*.asm;*.inc";
        if (name == "C/C++") return "*.c\r\n*.h";
        if (name == "Plain Text") return "*.txt;*.lst";
        return {};
    };
    const struct {
        const char* name;
        int parser;
    } cases[] = {{"/w/main.asm", 1}, {"MAIN.ASM", 1}, {"x.inc", 1}, {"u.h", 3},  {"u.c", 3},
                 {"notes.txt", 6},   {"Makefile", 6}, {"NONAME3", 6}, {"a.b/c", 6}, {"x.pas", 6}};
    // 6 is the plain text parser and also the fallback when no pattern matches. In "a.b/c" the dot
    // belongs to the folder, so the name has no extension, and "MAIN.ASM" shows that case is
    // ignored.
    for (const auto& c : cases) EXPECT_EQ(choose_parser(c.name, filters), c.parser) << c.name;
    // Two syntaxes listing one extension: the later one wins.
    const auto both = [](std::string_view name) -> std::string {
        return name == "VNK Assembly" || name == "Plain Text" ? "*.asm" : "";
    };
    EXPECT_EQ(choose_parser("main.asm", both), 6);
}

TEST(Syntax, DefaultFiltersUntilTheUserSetsOne) {
    test::TempDir dir;
    // The file does not exist in the new folder, so no filter is stored yet and the default
    // applies.
    EditorStateFile state(dir / "scrivel.dat");
    EXPECT_EQ(parser_filter(state, "VNK Assembly"), "*.asm;*.inc;*.s");
    state.set_filter_for_parser("VNK Assembly", "*.s08");
    EXPECT_EQ(parser_filter(state, "VNK Assembly"), "*.s08");
    // A syntax the user emptied stays empty.
    state.set_filter_for_parser("C/C++", "");
    // An empty filter that was stored differs from one never set; the default stands in only for
    // the latter.
    EXPECT_EQ(parser_filter(state, "C/C++"), "");
}

TEST(Loading, LongLinesAndSizeAreRefused) {
    test::TempDir dir;
    // \n, \r\n and \r each end a line and are not counted themselves: the lengths are 2, 4, 1 and
    // 2.
    EXPECT_EQ(longest_line_length("ab\ncdef\r\nx\ryz"), 4u);
    EXPECT_EQ(longest_line_length(""), 0u);
    const fs::path text = dir.write("ok.asm", "line\r\nline two\n");
    LoadedFile ok = load_file_bytes(text);
    EXPECT_EQ(ok.status, LoadedFile::Status::ok);
    EXPECT_FALSE(ok.binary);
    EXPECT_EQ(ok.bytes, "line\r\nline two\n");
    const fs::path binary = dir.write("image.bin", std::string("\x01\0\x02\n\0", 5));
    LoadedFile bin = load_file_bytes(binary);
    EXPECT_EQ(bin.status, LoadedFile::Status::ok);
    EXPECT_TRUE(bin.binary);
    EXPECT_EQ(bin.bytes.size(), 5u);
    const fs::path zeros = dir.write("zeros.bin", std::string(3000, '\0'));
    // The last two arguments are the size limit and the line limit. 3000 zero bytes without a line
    // end form one line of 3000, over the limit of 1000. Being binary is no reason to refuse, as
    // image.bin shows.
    LoadedFile z = load_file_bytes(zeros, kMaxEditorFileSize, 1000);
    EXPECT_EQ(z.status, LoadedFile::Status::line_too_long);
    EXPECT_TRUE(z.bytes.empty());
    EXPECT_EQ(z.message, "The file " + zeros.string() +
                             " is not a text file: it has a line of 3000 bytes; lines longer than 1000 bytes cannot be "
                             "edited. The file was not opened.");
    // The file holds 15 bytes against a limit of 4.
    EXPECT_EQ(load_file_bytes(text, 4).status, LoadedFile::Status::too_large);
    EXPECT_EQ(load_file_bytes(dir / "none").status, LoadedFile::Status::missing);
}

TEST(FileCommands, FilterExtensionCompletesTypedNames) {
    // The filter is a list of description and pattern pairs divided by "|", and the index counts
    // pairs from 0. For "*.c;*.cpp" the first pattern supplies the extension; "*.*" and an index
    // past the last pair give none.
    const std::string filter = "Assembly files (*.asm)|*.asm|C-source Files (*.c)|*.c;*.cpp|All files (*.*)|*.*";
    EXPECT_EQ(filter_extension(filter, 0), "asm");
    EXPECT_EQ(filter_extension(filter, 1), "c");
    EXPECT_EQ(filter_extension(filter, 2), "");
    EXPECT_EQ(filter_extension(filter, 3), "");
    // The first pair supplies the extension, and only a name without one is completed.
    EXPECT_EQ(complete_file_name("/w/main", filter), "/w/main.asm");
    EXPECT_EQ(complete_file_name("/w/main.inc", filter), "/w/main.inc");
    EXPECT_EQ(complete_file_name("/w/main", "All files (*.*)|*.*"), "/w/main");
    EXPECT_EQ(save_as_title("/w/main.asm"), "Save main.asm As");
}

}  // namespace
}  // namespace varnok::editor
