// Replays every committed corpus input of one harness as an ordinary test: a reader change
// that breaks on a known input fails here, in the normal build, without clang or new inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(CorpusReplay, EveryCommittedInputRunsThroughTheHarness) {
    const std::filesystem::path dir = VARNOK_FUZZ_CORPUS;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // An exact-size copy, as libFuzzer passes it, so the sanitizer build sees any
        // read past the end.
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        // Named before it runs: a crash leaves this as the last line of the output.
        std::fprintf(stderr, "replaying %s\n", f.filename().c_str());
        std::fflush(stderr);
        EXPECT_EQ(LLVMFuzzerTestOneInput(data.get(), bytes.size()), 0) << f;
    }
}

}  // namespace
