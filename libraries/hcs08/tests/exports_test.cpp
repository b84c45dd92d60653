// The built library as the dynamic loader sees it: exactly the functions of the public
// header, under their C names, and no dependency on Qt or a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The functions the public header declares.
std::set<std::string> declared() {
    std::ifstream in(TAVRIN_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::set<std::string> names;
    // A declaration starts its line; its name is the word before the first "(".
    const std::regex declaration(R"(\nTAVRIN_HCS08Z_API[ \t]+[^;(\n]*?[ \t*](\w+)\s*\()");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(Exports, ExactlyTheHeadersFunctionsUnderTheirCNames) {
    const std::set<std::string> header = declared();
    EXPECT_EQ(header.size(), 57u);
    std::set<std::string> exported;
    std::istringstream lines(run("nm -D --defined-only " + quoted(TAVRIN_LIBRARY)));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // Functions in the text section; a C++ name would be mangled (_Z...).
        EXPECT_EQ(type, "T") << name;
        exported.insert(name);
    }
    EXPECT_EQ(exported, header);
}

TEST(Exports, NeedsNeitherQtNorADisplay) {
    const std::string needed = run("readelf -d " + quoted(TAVRIN_LIBRARY));
    ASSERT_NE(needed.find("NEEDED"), std::string::npos);
    for (const char* library : {"libQt", "libX11", "libxcb", "libGL", "libwayland", "libEGL"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library;
}

}  // namespace
