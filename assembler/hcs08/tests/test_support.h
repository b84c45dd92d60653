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
class ScratchDir : public assembler::testing::AssemblerScratch<RunHooks, EncodedLine> {
public:
    ScratchDir() : AssemblerScratch("asm08-test", &run_assembly, "T.err") {}
};

// Assembles `source` as T.ASM with `opts` after the name and gives the bytes of pass 2 in
// hex; a run that fails is a test failure.
inline std::string bytes_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    return d.bytes_of(source, opts);
}

// Assembles `source` as T.ASM with "^" and `opts`: the exit code is the error number.
inline int error_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    return d.error_of(source, opts);
}

}  // namespace varnok::asm08::test
