// Binding the target-interface export sets by name: a complete library, one without the
// optional entry, one without required entries, a file that is not there; the ColdFire set
// with its boxes and host messages, the HCS08 set silent.
#include <gtest/gtest.h>

#include "libraries/client/hcs08_library.h"
#include "libraries/client/target_library.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

// Collects both report channels of a binder so that tests can compare exact texts. Both lambdas
// capture `this`, so a Rig must stay where it was built and not be copied or moved.
struct Rig {
    Rig() : binder([this](std::string_view text) { boxes.emplace_back(text); }) {
        binder.host_message = [this](const char* text) {
            host.emplace_back(text);
            return 1;
        };
    }
    // Declared before `binder` so that it exists before the binder whose box routine appends to
    // it, and is destroyed after it.
    std::vector<std::string> boxes;
    TargetLibraryBinder binder;
    std::vector<std::string> host;
};

TEST(TargetLibrary, ACompleteLibraryBindsEveryEntry) {
    Rig rig;
    ASSERT_TRUE(rig.binder.load_library(FAKE_TARGET_FULL));
    EXPECT_TRUE(rig.binder.loaded());
    EXPECT_TRUE(rig.binder.load_result());
    // Enum values and `kTargetEntryNames` are walked with the same index, so the two must keep the
    // same order for a failure to name the right entry.
    for (std::size_t e = 0; e < kTargetEntryCount; ++e) EXPECT_TRUE(rig.binder.has_entry(static_cast<TargetEntry>(e))) << kTargetEntryNames[e];
    EXPECT_TRUE(rig.boxes.empty());
    // Comparing the whole vector also proves that a complete load sends the host nothing but this
    // one line; the leading `U` marks a plain message, `E` an error.
    EXPECT_EQ(rig.host, std::vector<std::string>{"ULoading library " + std::string(FAKE_TARGET_FULL) + ".\n"});
    EXPECT_TRUE(rig.binder.reenumerate_all_port_types());
    EXPECT_EQ(rig.binder.version(), "ColdFire Interface Libraries Version 1.01 (fake)");
    rig.binder.unload_interface_library();
    EXPECT_FALSE(rig.binder.loaded());
    EXPECT_FALSE(rig.binder.has_entry(TargetEntry::open_port));
    EXPECT_FALSE(rig.binder.reenumerate_all_port_types()) << "an unloaded entry answers its failure value";
    EXPECT_EQ(rig.binder.version(), "");
}

// Separates the two outcomes of an incomplete library: a missing `special_features` only raises a
// box and the load still succeeds, while a missing required entry also sends an `E` line to the
// host and makes the result false.
TEST(TargetLibrary, MissingEntriesAreReportedInOrderAndStayUnusable) {
    struct Case {
        const char* name;
        const char* file;
        bool result;
        std::vector<std::string> boxes;
        std::vector<std::string> errors_to_host;
    };
    // An empty `boxes` list does not mean that no boxes are expected; it selects the looser count
    // check below, used where the list of missing entries is long.
    const Case cases[] = {
        {"only special_features missing", FAKE_TARGET_NO_SPECIAL, true,
         {"DLL Load Warning : special_features not assigned(127)."}, {}},
        {"open_port and close_port missing", FAKE_TARGET_NO_OPEN_CLOSE, false,
         {"DLL Load Warning : open_port not assigned(127).", "DLL Load Warning : close_port not assigned(127)."},
         {"EDLL Load Warning : open_port not assigned(127).\n", "EDLL Load Warning : close_port not assigned(127).\n"}},
        {"the HCS08 set lacks most of the ColdFire entries", FAKE_HCS08_FULL, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        EXPECT_EQ(rig.binder.load_library(c.file), c.result);
        EXPECT_EQ(rig.binder.load_result(), c.result);
        EXPECT_TRUE(rig.binder.loaded()) << "the library stays loaded until the next load or unload";
        std::vector<std::string> errors;
        // Drops the `U` loading line, which every load sends, so that only error reports are
        // compared.
        for (const auto& h : rig.host)
            if (h[0] == 'E') errors.push_back(h);
        if (!c.boxes.empty()) {
            EXPECT_EQ(rig.boxes, c.boxes);
            EXPECT_EQ(errors, c.errors_to_host);
        } else {
            // `special_features` raises a box but no host error, so boxes outnumber errors by
            // exactly one when it is among the missing; with `open_port` and `close_port` alone
            // missing, both counts are 2.
            EXPECT_EQ(rig.boxes.size(), errors.size() + 1) << "one box per missing entry, special_features's too";
        }
        // A missing entry answers false and does nothing; the others still work.
        if (!rig.binder.has_entry(TargetEntry::open_port)) {
            EXPECT_FALSE(rig.binder.open_port(kPortTypeUsbCable, 1));
            rig.binder.close_port();
        }
        if (!rig.binder.has_entry(TargetEntry::check_critical_error)) {
            EXPECT_EQ(rig.binder.check_critical_error(), 0);
        }
        // Runs for all three files, so each of the fake libraries, the HCS08 one included, has to
        // export this entry.
        EXPECT_TRUE(rig.binder.reenumerate_all_port_types());
    }
}

TEST(TargetLibrary, AFileThatDoesNotLoad) {
    test::TempDir dir;
    const std::string missing = (dir / "libPravoline.so").string();
    Rig rig;
    // A successful load comes first so that the failing one can show that the old library is
    // released even when its replacement cannot be opened.
    ASSERT_TRUE(rig.binder.load_library(FAKE_TARGET_FULL));
    EXPECT_FALSE(rig.binder.load_library(missing));
    EXPECT_FALSE(rig.binder.loaded()) << "the first library was freed first";
    EXPECT_FALSE(rig.binder.has_entry(TargetEntry::version));
    ASSERT_EQ(rig.boxes.size(), 1u);
    // `rfind` with position 0 is a prefix test; the system's own error text follows the code and
    // is left unchecked because it differs between platforms.
    EXPECT_EQ(rig.boxes[0].rfind("DLL Load Warning : " + missing + " not loaded(2). ", 0), 0u) << rig.boxes[0];
    EXPECT_EQ(rig.host.back(), "EWin32 Error 2 while loading DLL : " + missing + "\n");

    // A file that is there but is no library.
    const auto junk = dir.write("libjunk.so", "not a library");
    // The second argument suppresses the box only: the count stays at 1 from the previous failure,
    // while the host line and `last_error` are still produced.
    EXPECT_FALSE(rig.binder.load_library(junk.string(), true));
    EXPECT_EQ(rig.boxes.size(), 1u) << "quiet: no box";
    EXPECT_EQ(rig.host.back(), "EWin32 Error 8 while loading DLL : " + junk.string() + "\n");
    EXPECT_NE(rig.binder.last_error().find("libjunk.so"), std::string::npos) << rig.binder.last_error();
}

TEST(TargetLibrary, WithoutAHostRoutineReportsGoNowhere) {
    std::vector<std::string> boxes;
    TargetLibraryBinder binder([&](std::string_view text) { boxes.emplace_back(text); });
    // With no host routine set the answer is 0, unlike the 1 that Rig's routine returns.
    EXPECT_EQ(binder.notify_host("Uhello\n"), 0);
    EXPECT_TRUE(binder.load_library(FAKE_TARGET_NO_SPECIAL));
    EXPECT_EQ(boxes.size(), 1u);
    // Neither routine is set here, and the missing `special_features` still has to be reported
    // without disturbing the load.
    TargetLibraryBinder without_boxes;
    EXPECT_TRUE(without_boxes.load_library(FAKE_TARGET_NO_SPECIAL));
}

// This binder takes no report routines; a caller learns of problems through the result,
// `first_missing` and `last_error`.
TEST(Hcs08Library, BindsTheFortyFiveEntriesSilently) {
    struct Case {
        const char* name;
        const char* file;
        // Kept apart from `result` because a library with missing entries stays loaded although
        // `load_library` returned false.
        bool loaded;
        bool result;
        std::string first_missing;
    };
    const Case cases[] = {
        {"complete", FAKE_HCS08_FULL, true, true, ""},
        {"without read_bdc_frequency", FAKE_HCS08_NO_BDC, true, false, "read_bdc_frequency"},
        {"the ColdFire set lacks the HCS08 entries", FAKE_TARGET_FULL, true, false, "check_cable_error"},
        {"no such file", "/nonexistent/libKelvane08.so", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hcs08LibraryBinder binder;
        EXPECT_EQ(binder.load_library(c.file), c.result);
        EXPECT_EQ(binder.loaded(), c.loaded);
        EXPECT_EQ(binder.first_missing(), c.first_missing);
        if (!c.loaded) {
            EXPECT_NE(binder.last_error().find("libKelvane08.so"), std::string::npos);
        }
        // Missing entries answer their failure value.
        if (!binder.has_entry(Hcs08Entry::read_bdc_frequency)) {
            EXPECT_EQ(binder.read_bdc_frequency(), 0);
        }
        if (c.result) {
            EXPECT_EQ(binder.version(), "HCS08 BDM Interface Libraries Version 1.22 (fake)");
        }
        // Also reached in the "no such file" case, so unloading with nothing loaded must be
        // harmless.
        binder.unload_library();
        EXPECT_FALSE(binder.loaded());
        EXPECT_FALSE(binder.open_port(3, 1));
        EXPECT_EQ(binder.read_data_byte(0x1821), 0);
    }
}

}  // namespace
}  // namespace varnok
