/*
 * Checks a project's member list and what is built on it: sorting and duplicate handling, lookup
 * by bare file name, and the rows and clicks of the project tree. Positions given to remove_at and
 * to the tree click count through the sorted list, so the order kept by add decides what is
 * removed or opened. The name lookup works on a plain vector of paths instead.
 */
#include "editor/project_members.h"

#include <gtest/gtest.h>

namespace varnok::editor {
namespace {

TEST(ProjectMembers, SortedWithoutRegardToCaseEachOnce) {
    ProjectFileList list;
    EXPECT_TRUE(list.add("/w/src/main.asm"));
    EXPECT_TRUE(list.add("/w/Inc/regs.inc"));
    EXPECT_TRUE(list.add("/w/src/Boot.asm"));
    EXPECT_FALSE(list.add("/W/SRC/MAIN.ASM"));  // already a member, in another case
    EXPECT_FALSE(list.add(""));
    EXPECT_EQ(list.names(), (std::vector<std::string>{"/w/Inc/regs.inc", "/w/src/Boot.asm", "/w/src/main.asm"}));
    EXPECT_EQ(list.find("/w/inc/REGS.INC"), 0u);
    EXPECT_FALSE(list.find("/w/none"));
    // Position 1 is Boot.asm in sorted order, though it was added last. Two members remain, so
    // position 5 is out of range and must change nothing.
    EXPECT_TRUE(list.remove_at(1));
    EXPECT_FALSE(list.remove_at(5));
    EXPECT_EQ(list.size(), 2u);
}

TEST(ProjectMembers, FindProjectFile) {
    // The second path ends in a blank but its expected result does not, so the lookup trims
    // members as well as the name asked for.
    const std::vector<std::string> members = {"/w/lib/Main.asm", "/w/src/main.asm ", "/w/x/util.c"};
    struct Case {
        const char* name;
        std::optional<std::string> found;
    } cases[] = {
        {"main.asm", "/w/src/main.asm"},   // exact case wins over an earlier member in other case
        {"Main.asm", "/w/lib/Main.asm"},
        {"MAIN.ASM", "/w/lib/Main.asm"},   // second pass, upper case, list order
        {" util.c ", "/w/x/util.c"},
        {"src/main.asm", std::nullopt},    // a name with a folder is not looked up
        {"C:main.asm", std::nullopt},
        {"other.c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_project_file(c.name, members), c.found) << c.name;
}

TEST(ProjectTree, ChildrenClicksAndRemoveRows) {
    ProjectFileList list;
    list.add("/w/src/main.asm");
    list.add("/w/b.c");
    EXPECT_EQ(project_tree_children(list), (std::vector<std::string>{"b.c", "main.asm"}));
    EXPECT_EQ(remove_dialog_rows(list), (std::vector<std::string>{"b.c\t/w/b.c", "main.asm\t/w/src/main.asm"}));

    // The root shares position 0 with the first member.
    TreeClick c = project_tree_click(0, list, true);
    EXPECT_EQ(c.action, TreeClick::Action::open_member);
    EXPECT_EQ(c.member, "/w/b.c");
    EXPECT_EQ(project_tree_click(1, list, true).member, "/w/src/main.asm");
    EXPECT_EQ(project_tree_click(2, list, true).action, TreeClick::Action::nothing);

    EXPECT_EQ(clamp_tree_width(10), 30);
    EXPECT_EQ(clamp_tree_width(157), 157);

    ProjectFileList none;
    // Without members, position 0 is the root itself and the last argument decides: false asks to
    // open a project, true does nothing.
    EXPECT_EQ(project_tree_click(0, none, false).action, TreeClick::Action::open_project);
    EXPECT_EQ(project_tree_click(0, none, true).action, TreeClick::Action::nothing);
}

}  // namespace
}  // namespace varnok::editor
