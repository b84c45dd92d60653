#pragma once
// The files of the programmers' program tests: a family's fixtures, files written for a run,
// and the folders named in a command file or an argument.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "program_support.h"

namespace varnok::e2e {

// The test fixtures of one programmer family ("hcs08", "coldfire").
inline fs::path programmer_fixtures(const char* family) {
    return source_dir() / "programmer" / family / "tests" / "fixtures";
}

inline void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// {data} (the shipped data files), {fixtures} and {dir} in a text become those folders.
inline std::string expand_folders(std::string text, const fs::path& fixtures, const fs::path& dir = {}) {
    text = std::regex_replace(text, std::regex("\\{data\\}"), source_data().string());
    text = std::regex_replace(text, std::regex("\\{fixtures\\}"), fixtures.string());
    text = std::regex_replace(text, std::regex("\\{dir\\}"), dir.string());
    return text;
}

// Runs one of a script programmer's cases: `Run` starts its program; once it ended, its exit
// code and its lines (in order) are checked, it never reports success after a failure nor a
// failure as success, and its log holds no control characters (markers and progress marks are
// resolved). `more` checks what else the case asks for. Each case is a test of its own, so the
// test's shards run a table's programs side by side.
template <class Run, class Case>
void run_script_case(const Case& c, const std::type_identity_t<std::function<void(const Case&, Run&)>>& more = {}) {
    Run r(c);
    EXPECT_EQ(r.wait(), c.code) << r.out() << r.err();
    EXPECT_EQ(first_missing(r.out(), c.lines), "") << r.out() << r.err();
    if (c.code != 0) EXPECT_EQ(r.out().find("All programming steps completed."), std::string::npos) << r.out();
    else EXPECT_EQ(r.out().find("during script!"), std::string::npos) << r.out();
    for (char ch : r.out()) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.out();
    if (more) more(c, r);
}

// A table case's name ("a cable that never answers") as a test name: its words capitalised,
// everything else left out ("ACableThatNeverAnswers").
inline std::string case_test_name(const std::string& name) {
    std::string out;
    bool start = true;
    for (char ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            start = true;
            continue;
        }
        out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        start = false;
    }
    return out;
}

}  // namespace varnok::e2e
