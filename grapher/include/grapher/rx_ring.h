#pragma once
// The receive ring between the capture thread (the one producer) and the window thread (the
// one consumer). Each index is written by its own side only; the byte is stored before the
// write index is published past it (release), and read after seeing it (acquire).
#include <atomic>
#include <cstdint>
#include <memory>

namespace varnok::grapher {

class RxRing {
public:
    static constexpr std::uint32_t kDefaultSize = 3'000'000;
    explicit RxRing(std::uint32_t size = kDefaultSize) : size_(size < 2 ? 2 : size), bytes_(new std::uint8_t[size_]) {}

    // False (the byte is dropped) when the ring is full: size - 1 bytes wait.
    bool put(std::uint8_t byte) {
        const std::uint32_t w = write_.load(std::memory_order_relaxed);
        const std::uint32_t next = w + 1 == size_ ? 0 : w + 1;
        if (next == read_.load(std::memory_order_acquire)) return false;
        bytes_[w] = byte;
        write_.store(next, std::memory_order_release);
        return true;
    }
    // False when the ring is empty.
    bool get(std::uint8_t& byte) {
        const std::uint32_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        byte = bytes_[r];
        read_.store(r + 1 == size_ ? 0 : r + 1, std::memory_order_release);
        return true;
    }
    std::uint32_t size() const { return size_; }
    std::uint32_t waiting() const {
        const std::uint32_t w = write_.load(std::memory_order_acquire), r = read_.load(std::memory_order_acquire);
        return w >= r ? w - r : size_ - r + w;
    }

private:
    std::uint32_t size_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> read_{0};
};

}  // namespace varnok::grapher
