// Binding the target-interface export set by name: a complete library, one without the
// optional entry, one without two required entries, and a file that is not there.
#include <gtest/gtest.h>

#include "grapher/target_library.h"
#include "test_support.h"

namespace varnok::grapher {
namespace {

// Shared setup for the binder tests: message boxes land in prompts and host messages in host, so a
// test can check which of the two channels a report took. The binder keeps a pointer to prompts,
// so prompts is declared first and outlives it. The host routine answers 1, which differs from the
// 0 that notify_host gives when no routine is set.
struct Rig {
    Rig() : binder(&prompts) {
        binder.host_message = [this](const char* text) {
            host.emplace_back(text);
            return 1;
        };
    }
    test::RecordingPrompts prompts;
    TargetLibraryBinder binder;
    std::vector<std::string> host;
};

TEST(TargetLibrary, ACompleteLibraryBindsEveryEntry) {
    Rig rig;
    ASSERT_TRUE(rig.binder.load_library(FAKE_TARGET_FULL));
    EXPECT_TRUE(rig.binder.loaded());
    EXPECT_TRUE(rig.binder.load_result());
    // Walks the enumeration by number, so an entry added to it is checked too; a failure prints
    // the entry's name from the parallel name table.
    for (std::size_t e = 0; e < kTargetEntryCount; ++e) EXPECT_TRUE(rig.binder.has_entry(static_cast<TargetEntry>(e))) << kTargetEntryNames[e];
    EXPECT_TRUE(rig.prompts.shown.empty());
    EXPECT_EQ(rig.host, std::vector<std::string>{"ULoading library " + std::string(FAKE_TARGET_FULL) + ".\n"});
    // The fake library answers 1 here, so true shows that the call went through the bound pointer.
    EXPECT_TRUE(rig.binder.reenumerate_all_port_types());
    rig.binder.unload_interface_library();
    EXPECT_FALSE(rig.binder.loaded());
    EXPECT_FALSE(rig.binder.has_entry(TargetEntry::open_port));
    EXPECT_FALSE(rig.binder.reenumerate_all_port_types()) << "an unloaded entry answers its failure value";
}

// A missing optional entry raises a box but leaves the result true and sends the host no error. A
// missing required entry raises a box and a host error each, and makes the result false.
TEST(TargetLibrary, MissingEntriesAreReportedInOrderAndStayUnusable) {
    struct Case {
        const char* name;
        const char* file;
        bool result;
        std::vector<std::string> boxes;
        std::vector<std::string> errors_to_host;
    };
    const Case cases[] = {
        {"only special_features missing", FAKE_TARGET_NO_SPECIAL, true,
         {"error: DLL Load Warning : special_features not assigned(127)."}, {}},
        {"open_port and close_port missing", FAKE_TARGET_NO_OPEN_CLOSE, false,
         {"error: DLL Load Warning : open_port not assigned(127).", "error: DLL Load Warning : close_port not assigned(127)."},
         {"EDLL Load Warning : open_port not assigned(127).\n", "EDLL Load Warning : close_port not assigned(127).\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        EXPECT_EQ(rig.binder.load_library(c.file), c.result);
        EXPECT_EQ(rig.binder.load_result(), c.result);
        EXPECT_TRUE(rig.binder.loaded()) << "the library stays loaded until the next load or unload";
        EXPECT_EQ(rig.prompts.shown, c.boxes);
        std::vector<std::string> errors;
        // Each load also sends the host a notice starting with U, which is left out here so that
        // only the errors are compared.
        for (const auto& h : rig.host)
            if (h[0] == 'E') errors.push_back(h);
        EXPECT_EQ(errors, c.errors_to_host);
        // A missing entry answers false and does nothing; the others still work.
        if (!rig.binder.has_entry(TargetEntry::open_port)) {
            EXPECT_FALSE(rig.binder.open_port(kPortTypeUsbCable, 1));
            rig.binder.close_port();
        }
        EXPECT_TRUE(rig.binder.reenumerate_all_port_types());
    }
}

// A failed load does not bring back the library that was bound before it.
TEST(TargetLibrary, AFileThatDoesNotLoad) {
    test::TempDir dir;
    const std::string missing = (dir / "libPravoline.so").string();
    Rig rig;
    ASSERT_TRUE(rig.binder.load_library(FAKE_TARGET_FULL));
    EXPECT_FALSE(rig.binder.load_library(missing));
    EXPECT_FALSE(rig.binder.loaded()) << "the first library was freed first";
    EXPECT_FALSE(rig.binder.has_entry(TargetEntry::version));
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    // rfind from position 0 is a prefix test, since the loader's own wording after the error
    // number is not fixed.
    EXPECT_EQ(rig.prompts.shown[0].rfind("error: DLL Load Warning : " + missing + " not loaded(2). ", 0), 0u)
        << rig.prompts.shown[0];
    EXPECT_EQ(rig.host.back(), "EWin32 Error 2 while loading DLL : " + missing + "\n");

    // A file that is there but is no library.
    const auto junk = dir.write("libjunk.so", "not a library");
    // The second argument silences the box, yet the host still receives the error.
    EXPECT_FALSE(rig.binder.load_library(junk.string(), true));
    EXPECT_EQ(rig.prompts.shown.size(), 1u) << "quiet: no box";
    EXPECT_EQ(rig.host.back(), "EWin32 Error 8 while loading DLL : " + junk.string() + "\n");
}

// Boxes do not depend on the host routine: the missing special_features is still shown to the
// user.
TEST(TargetLibrary, WithoutAHostRoutineReportsGoNowhere) {
    test::RecordingPrompts prompts;
    TargetLibraryBinder binder(&prompts);
    EXPECT_EQ(binder.notify_host("Uhello\n"), 0);
    EXPECT_TRUE(binder.load_library(FAKE_TARGET_NO_SPECIAL));
    EXPECT_EQ(prompts.shown.size(), 1u);
}

}  // namespace
}  // namespace varnok::grapher
