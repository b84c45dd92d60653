#pragma once
// The windows of an assembler program (Quorvelw, Quorvel32w) checked whole: the progress window
// after a run that failed (the error's message line, long file names) and after one that
// succeeded, and the description window of a start without arguments. `name` leads the
// pictures' names; the sources are written into `folder` under long names.
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "assembler/common/program.h"
#include "assembler/common/ui/quorvel_window.h"
#include "testing/ui/window_check.h"

namespace varnok::assembler {

inline std::vector<std::string> assembler_window_problems(const ProgramSpec& spec, const std::string& name,
                                                          const std::filesystem::path& folder,
                                                          const std::string& good_source,
                                                          const std::string& bad_source) {
    namespace fs = std::filesystem;
    const fs::path sources = folder / "Firmware for the demonstration board" / "sources";
    fs::create_directories(sources);
    const fs::path good = sources / "DEMONSTRATION_PROGRAM.ASM";
    const fs::path bad = sources / "DEMONSTRATION_PROGRAM_WITH_AN_ERROR.ASM";
    std::ofstream(good) << good_source;
    std::ofstream(bad) << bad_source;
    std::vector<std::string> problems;
    auto add = [&](const std::vector<std::string>& found, const std::string& picture) {
        for (const std::string& line : found) problems.push_back(picture + ": " + line);
    };
    for (const auto& [file, what] : {std::pair{bad, "failed"}, std::pair{good, "succeeded"}}) {
        QuorvelWindow window;
        const std::vector<std::string> args = {file.string()};
        spec.run(args, window);
        const std::string picture = name + "_progress_" + what;
        add(test::layout::check_window(window, picture), picture);
        window.enable_ok_button();
        window.close();
    }
    DescribeWindow description(spec.description);
    const std::string picture = name + "_description";
    add(test::layout::check_modal({.open = [&] { description.exec(); }}, picture), picture);
    std::set<std::string> checked = {"varnok::assembler::QuorvelWindow", "varnok::assembler::DescribeWindow"};
    add(test::layout::unchecked_windows(checked), name + " windows no row opened");
    return problems;
}

}  // namespace varnok::assembler
