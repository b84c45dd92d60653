#include "editor/build_files.h"

#include <gtest/gtest.h>

namespace varnok::editor {
namespace {

TEST(BuildFilesModel, MovesKeepEachFilesMarks) {
    BuildFilesModel m({{"a.c", true, false}, {"b.c", false, true}, {"c.c", false, false}});
    // Row 0 cannot move up; the last row cannot move down.
    m.select(0);
    EXPECT_FALSE(m.move_up());
    m.clear_selection();
    m.select(2);
    EXPECT_FALSE(m.move_down());

    m.clear_selection();
    m.select(1);
    EXPECT_TRUE(m.move_up());
    EXPECT_EQ(m.files(), (std::vector<BuildFile>{{"b.c", false, true}, {"a.c", true, false}, {"c.c", false, false}}));
    EXPECT_EQ(m.selection(), (std::set<std::size_t>{0}));
    EXPECT_TRUE(m.move_down());
    EXPECT_TRUE(m.move_down());
    EXPECT_EQ(m.files(), (std::vector<BuildFile>{{"a.c", true, false}, {"c.c", false, false}, {"b.c", false, true}}));
    EXPECT_EQ(m.selection(), (std::set<std::size_t>{2}));

    // With row 0 and row 2 selected, Move up takes the first that can move: row 2.
    m.select(0);
    EXPECT_TRUE(m.move_up());
    EXPECT_EQ(m.files()[1].file, "b.c");
}

TEST(BuildFilesModel, AddAndRemove) {
    BuildFilesModel m;
    EXPECT_FALSE(m.remove_selected());
    m.add("/p/main.c");
    m.add("/p/main.c");  // listed twice
    m.add("/p/util.c");
    EXPECT_EQ(m.size(), 3u);
    EXPECT_FALSE(m.files()[0].compile);
    EXPECT_FALSE(m.remove_selected());  // nothing selected
    // Two rows selected: only the upper one goes.
    m.select(1);
    m.select(2);
    EXPECT_TRUE(m.remove_selected());
    EXPECT_EQ(m.files(), (std::vector<BuildFile>{{"/p/main.c", false, false}, {"/p/util.c", false, false}}));
    EXPECT_EQ(m.selection(), (std::set<std::size_t>{1}));
    EXPECT_EQ(BuildFilesModel::list_height(3), 53);
    EXPECT_EQ(build_files_caption(Toolchain::powerpc_eabi), "GNU POWERPC-EABI Files to Compile and Link");
}

}  // namespace
}  // namespace varnok::editor
