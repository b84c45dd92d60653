#pragma once
// A scratch folder per test and a way to run the assembler in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/common/testing/scratch_dir.h"
#include "assembler/hcs08/assembler.h"

namespace varnok::asm08::test {

using assembler::testing::hex_bytes;
using assembler::testing::RecordingView;
using assembler::testing::split_lines;

// A scratch folder that runs Quorvelw in it and keeps the lines the run encoded.
class ScratchDir : public assembler::testing::ScratchDir {
public:
    ScratchDir() : assembler::testing::ScratchDir("asm08-test") {}

    RunResult run(std::vector<std::string> args, RecordingView* view = nullptr, MemoryRefusal refuse = {}) {
        RecordingView local;
        RunHooks hooks;
        hooks.refuse_memory = std::move(refuse);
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

// Assembles `source` as T.ASM with `opts` after the name and gives the bytes of pass 2 in
// hex; a run that fails is a test failure.
inline std::string bytes_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    d.write("T.ASM", source);
    std::vector<std::string> args = {"T.ASM"};
    args.insert(args.end(), opts.begin(), opts.end());
    const RunResult r = d.run(args);
    EXPECT_EQ(r.outcome, RunResult::Outcome::success) << source << "\n" << d.read("T.err");
    return hex_bytes(d.bytes());
}

// Assembles `source` as T.ASM with "^" and `opts`: the exit code is the error number.
inline int error_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    d.write("T.ASM", source);
    std::vector<std::string> args = {"T.ASM", "^"};
    args.insert(args.end(), opts.begin(), opts.end());
    return d.run(args).exit_code;
}


}  // namespace varnok::asm08::test
