// The built library loaded as a client loads it, and called from eight threads at once: byte
// writes and reads, block reads and port descriptors. Every call is served whole, one at a
// time: no crash, no torn reply, no failure flag left behind, and each thread reads back what
// it wrote.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tavrin_hcs08z.h"

namespace {

struct Library {
    void* handle = nullptr;
    template <class F>
    F* get(const char* name) {
        return reinterpret_cast<F*>(::dlsym(handle, name));
    }
    ~Library() {
        if (handle) ::dlclose(handle);
    }
};

TEST(TavrinHcs08zThreads, CallsFromManyThreadsAreServedOneAtATime) {
    ::setenv("VARNOK_SIMULATOR", "hcs08", 1);
    // A settings folder of this run's own: a second suite beside this one shares nothing.
    char config[] = "/tmp/varnok_threads_XXXXXX";
    ASSERT_NE(::mkdtemp(config), nullptr);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{config};
    ::setenv("VARNOK_CONFIG_DIR", config, 1);
    Library lib;
    lib.handle = ::dlopen(TAVRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib.handle) << ::dlerror();
    auto open = lib.get<decltype(open_port)>("open_port");
    auto reset = lib.get<decltype(reset_cable)>("reset_cable");
    auto error = lib.get<decltype(check_cable_error)>("check_cable_error");
    auto background = lib.get<decltype(force_background_mode)>("force_background_mode");
    auto write_byte = lib.get<decltype(write_data_byte)>("write_data_byte");
    auto read_byte = lib.get<decltype(read_data_byte)>("read_data_byte");
    auto read_block = lib.get<decltype(get_data_byte_block)>("get_data_byte_block");
    auto descriptor = lib.get<decltype(get_port_descriptor)>("get_port_descriptor");
    auto close = lib.get<decltype(close_port)>("close_port");
    ASSERT_TRUE(open && reset && error && background && write_byte && read_byte && read_block && descriptor && close);

    ASSERT_EQ(open(3, 1), 1);
    reset();
    ASSERT_EQ(error(), 0);
    ASSERT_EQ(background(), 1);

    constexpr int kThreads = 8;
    constexpr int kRounds = 60;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread owns 16 bytes of RAM from $0100.
            const auto base = static_cast<std::uint32_t>(0x100 + 16 * t);
            for (int round = 0; round < kRounds; ++round) {
                const auto value = static_cast<std::uint8_t>(t * 31 + round);
                write_byte(base + static_cast<std::uint32_t>(round % 16), value);
                if (read_byte(base + static_cast<std::uint32_t>(round % 16)) != value) ++wrong;
                std::uint8_t block[16] = {};
                read_block(base, sizeof block, block);
                if (block[round % 16] != value) ++wrong;
                const char* text = descriptor(3, 1);
                if (!text || std::string(text).empty()) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(error(), 0);
    close();
}

}  // namespace
