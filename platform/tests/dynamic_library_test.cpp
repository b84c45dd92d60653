/*
 * Loads the C math library by its Linux soname, calls a function found in it, and checks how
 * failures and moves leave the wrapper.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(DynamicLibraryTest, LoadsAndFindsFunctions) {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.open("libm.so.6")) << lib.last_error();
    auto cosine = lib.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    EXPECT_EQ(lib.symbol("no_such_symbol_varnok"), nullptr);
    EXPECT_NE(lib.last_error().find("no_such_symbol_varnok"), std::string::npos);

    // The open library passes to the new object, so lib reads as closed. After moved is closed, a
    // lookup gives null and an error text.
    DynamicLibrary moved = std::move(lib);
    EXPECT_TRUE(moved.is_open());
    EXPECT_FALSE(lib.is_open());
    moved.close();
    EXPECT_EQ(moved.symbol("cos"), nullptr);
    EXPECT_FALSE(moved.last_error().empty());
}

TEST(DynamicLibraryTest, MissingLibraryGivesClearError) {
    DynamicLibrary lib;
    EXPECT_FALSE(lib.open("libvarnok-no-such-library.so"));
    EXPECT_NE(lib.last_error().find("libvarnok-no-such-library.so"), std::string::npos);
    EXPECT_FALSE(lib.open(""));
    EXPECT_FALSE(lib.is_open());
}

} // namespace
} // namespace varnok
