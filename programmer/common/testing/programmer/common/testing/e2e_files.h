#pragma once
// The files of the programmers' program tests: a family's fixtures, files written for a run,
// and the folders named in a command file or an argument.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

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
