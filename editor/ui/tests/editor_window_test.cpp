#include <gtest/gtest.h>

#include "ui_support.h"

namespace varnok::editor::ui::test {
namespace {

TEST(EditorWindow, Starts) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
}

}  // namespace
}  // namespace varnok::editor::ui::test
