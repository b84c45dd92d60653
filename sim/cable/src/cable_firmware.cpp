// The cable's own firmware: the update block in its flash, the boot firmware's escapes that
// erase, program and check it, and restarts into either firmware.
#include <algorithm>
#include <array>
#include <cstdio>

#include "sim/cable/cable_core.h"

namespace varnok::sim::cable {

namespace {

// CRC-8 with the polynomial x^8 + x^2 + x + 1, a byte at a time: each core checks its
// whole update block when it is made and at each restart.
constexpr std::array<std::uint8_t, 256> kCrc8 = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        auto crc = static_cast<std::uint8_t>(v);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[v] = crc;
    }
    return table;
}();

std::uint8_t crc8_step(std::uint8_t crc, std::uint8_t b) { return kCrc8[static_cast<std::uint8_t>(crc ^ b)]; }

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t be24(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 16 | static_cast<std::uint32_t>(b[at + 1]) << 8 | b[at + 2];
}

// USB cables program their block at these flash addresses; command 4 reads it at 0x4000.
constexpr std::uint32_t kUsbFlashStart = 0x0F8000;
constexpr std::uint32_t kUsbFlashEnd = 0x0FBFFF;
constexpr std::uint16_t kBlockProtect = 0xFF7E;
constexpr std::uint16_t kEraseBlockSize = 0x200;

// The code the host writes at 0x1B30 to send an older high-speed cable back to its boot
// firmware.
constexpr std::array<std::uint16_t, 14> kBackToBootCode = {0x180B, 0x4003, 0x0018, 0x0B20, 0x0301, 0xCD00, 0x6604,
                                                           0x35FD, 0x0436, 0xFA18, 0x0301, 0x0000, 0x3C20, 0xFE00};

} // namespace

std::uint8_t CableCore::block_checksum() const {
    std::uint8_t crc = 0;
    for (unsigned a = block_end() - 1u; a + 1 > block_start(); --a)
        crc = crc8_step(crc, memory_[a]);
    return crc;
}

bool CableCore::updated_firmware_valid() const {
    return memory_[block_end() - 1u] == 0x88 && memory_[block_end()] == block_checksum();
}

void CableCore::seal_block() {
    memory_[block_end() - 1u] = 0x88;
    memory_[block_end()] = block_checksum();
}

void CableCore::restart(bool want_updated) {
    running_ = want_updated && updated_firmware_valid() ? CableFirmware::updated : CableFirmware::original;
    block_write_armed_ = false;
    ++restarts_;
    restarted_at_ = clock_.now();
}

bool CableCore::present() const {
    if (!personality_.high_speed || restarts_ == 0)
        return true;
    return clock_.now() - restarted_at_ >= personality_.restart_time;
}

std::optional<std::vector<std::uint16_t>> CableCore::run_code(std::span<const std::uint8_t> c) {
    if (c.size() != 3)
        return std::nullopt;
    const std::uint16_t at = be16(c, 1);
    bool known = at == 0x1B30;
    for (std::size_t i = 0; known && i < kBackToBootCode.size(); ++i) {
        const auto a = static_cast<std::uint16_t>(at + 2 * i);
        known = (memory_[a] << 8 | memory_[static_cast<std::uint16_t>(a + 1)]) == kBackToBootCode[i];
    }
    if (!known) {
        char text[64];
        std::snprintf(text, sizeof text, "run code at 0x%04X: no known routine there", at);
        complain(text);
        return std::nullopt;
    }
    // The routine drops into the boot firmware; the cable leaves the bus without answering.
    restart(false);
    return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> CableCore::firmware_escape(std::span<const std::uint8_t> c) {
    const std::uint8_t sub = c[1];
    const std::size_t n = c.size();
    const bool usb = !personality_.parallel;
    auto refuse = [&](const char* why) -> std::optional<std::vector<std::uint16_t>> {
        char text[80];
        std::snprintf(text, sizeof text, "escape %u refused: %s", sub, why);
        complain(text);
        return std::nullopt;
    };
    const std::vector<std::uint16_t> done{0}, failed{1};
    switch (sub) {
    case 10: { // program flash bytes (only 1 -> 0: no erase happens here)
        // High-speed cables take it from the updated firmware too (to spoil the marker).
        if (running_ != CableFirmware::original && !personality_.high_speed)
            return refuse("the updated firmware does not program its own block");
        std::uint32_t address = 0, count = 0;
        std::size_t data = 0;
        if (usb) {
            if (n < 8)
                return refuse("length");
            count = be24(c, 2);
            address = be24(c, 5);
            data = 8;
        } else {
            if (n < 6)
                return refuse("length");
            address = be16(c, 2);
            count = be16(c, 4);
            data = 6;
        }
        if (count != n - data)
            return refuse("count does not match the data");
        if (firmware_faults_.fail_programs) {
            --firmware_faults_.fail_programs;
            return failed;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t a = address + i;
            std::uint16_t at = 0;
            if (usb) {
                if (a < kUsbFlashStart || a > kUsbFlashEnd)
                    return failed;
                at = static_cast<std::uint16_t>(block_start() + (a - kUsbFlashStart));
            } else if (a == kBlockProtect) {
                memory_[kBlockProtect] &= c[data + i];
                continue;
            } else {
                if (a < block_start() || a > block_end())
                    return failed;
                at = static_cast<std::uint16_t>(a);
            }
            memory_[at] &= c[data + i];
        }
        return done;
    }
    case 11: { // erase the block (parallel) or one 512-byte block of it (USB)
        if (running_ != CableFirmware::original)
            return refuse("erase needs the original firmware");
        if (n != (usb ? 4u : 2u))
            return refuse("length");
        if (firmware_faults_.fail_erases) {
            --firmware_faults_.fail_erases;
            return failed;
        }
        unsigned from = block_start(), to = block_end();
        if (usb) {
            const unsigned b = be16(c, 2);
            if (b < 0x40 || b > 0x5F)
                return failed;
            from = block_start() + (b - 0x40) * kEraseBlockSize;
            to = from + kEraseBlockSize - 1;
        }
        std::fill(memory_.begin() + from, memory_.begin() + to + 1, std::uint8_t{0xFF});
        return done;
    }
    case 12: { // erase check of the whole USB block
        static constexpr std::uint8_t kArgs[] = {0x00, 0x40, 0x00, 0x0F, 0x80, 0x00};
        if (running_ != CableFirmware::original)
            return refuse("erase check needs the original firmware");
        if (!usb || n != 8 || !std::equal(c.begin() + 2, c.end(), std::begin(kArgs)))
            return refuse("arguments");
        const bool blank = std::all_of(memory_.begin() + block_start(), memory_.begin() + block_end() + 1,
                                       [](std::uint8_t b) { return b == 0xFF; });
        return blank ? done : failed;
    }
    case 14: { // version of the running firmware, as ASCII digits
        if (n != 2)
            return refuse("length");
        const std::uint16_t at = running_ == CableFirmware::updated ? (usb ? 0x4058 : 0x8058) : 0xC058;
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(memory_[at] << 8),
                                          static_cast<std::uint16_t>(memory_[at + 2u] << 8 | memory_[at + 3u])};
    }
    case 15:
    case 16: { // restart into the original / updated firmware
        if (n != 2)
            return refuse("length");
        restart(sub == 16);
        // A full-speed cable answers through its USB chip, which stays on the bus; a
        // high-speed cable is the USB device and drops off without answering.
        if (personality_.high_speed)
            return std::nullopt;
        return std::vector<std::uint16_t>{};
    }
    default:
        return refuse("unknown sub-code");
    }
}

} // namespace varnok::sim::cable
