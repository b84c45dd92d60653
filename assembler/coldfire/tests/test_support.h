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
class ScratchDir : public assembler::testing::AssemblerScratch<RunHooks, EncodedLine> {
public:
    ScratchDir() : AssemblerScratch("asmcf-test", &run_assembly, "T.ERR") {}
};

// Assembles `source` as T.ASM and gives the bytes of pass 2 in hex; a run that fails is a
// test failure.
inline std::string bytes_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    return d.bytes_of(source, opts);
}

// Assembles `source` as T.ASM with "^": the exit code is the error code (0 for success).
inline int error_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    return d.error_of(source, opts);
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
