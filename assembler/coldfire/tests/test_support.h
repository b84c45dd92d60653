#pragma once
// A scratch folder per test and a way to run Quorvel32w in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/coldfire/assembler.h"
#include "assembler/coldfire/messages.h"
#include "assembler/common/testing/scratch_dir.h"

namespace varnok::asmcf::test {

using assembler::testing::hex_bytes;
using assembler::testing::RecordingView;
using assembler::testing::split_lines;

// A scratch folder that runs Quorvel32w in it and keeps the lines the run encoded.
class ScratchDir : public assembler::testing::ScratchDir {
public:
    ScratchDir() : assembler::testing::ScratchDir("asmcf-test") {}

    RunResult run(std::vector<std::string> args, RecordingView* view = nullptr,
                  std::function<bool()> refuse_memory = {}) {
        RecordingView local;
        RunHooks hooks;
        hooks.refuse_memory = std::move(refuse_memory);
        hooks.clock = [] { return DateTime{2024, 5, 6, 7, 8, 9}; };
        lines.clear();
        hooks.on_line = [this](const EncodedLine& l) { lines.push_back(l); };
        return run_assembly(args, view ? *view : local, hooks);
    }
    // Bytes of all pass-2 lines, in order.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        for (const auto& l : lines) out.insert(out.end(), l.bytes.begin(), l.bytes.end());
        return out;
    }

    std::vector<EncodedLine> lines;
};

// Assembles `source` as T.ASM and gives the bytes of pass 2 in hex; a run that fails is a
// test failure.
inline std::string bytes_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    d.write("T.ASM", source);
    std::vector<std::string> args = {"T.ASM"};
    args.insert(args.end(), opts.begin(), opts.end());
    const RunResult r = d.run(args);
    EXPECT_EQ(r.outcome, RunResult::Outcome::success) << source << "\n" << d.read("T.ERR");
    return hex_bytes(d.bytes());
}

// Assembles `source` as T.ASM with "^": the exit code is the error code (0 for success).
inline int error_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    d.write("T.ASM", source);
    std::vector<std::string> args = {"T.ASM", "^"};
    args.insert(args.end(), opts.begin(), opts.end());
    return d.run(args).exit_code;
}

// Lines of a result file, without their CR LF ends.
inline std::vector<std::string> result_lines(const ScratchDir& d, const std::string& name = "T.ERR") {
    std::vector<std::string> lines = split_lines(d.read(name));
    for (std::string& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

// The error line of the result file (its seventh line), or "" after a success.
inline std::string result_error_line(const ScratchDir& d, const std::string& name = "T.ERR") {
    const auto lines = result_lines(d, name);
    return lines.size() > 6 && lines[5] != "Successful assembly - No errors." ? lines[6] : "";
}

}  // namespace varnok::asmcf::test
