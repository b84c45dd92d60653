#pragma once
// The fake cable behind the platform's USB device interfaces, so the packet layer runs over
// the real back ends of probe/usb: an FTDI-style device that streams packets, and a
// bulk-pipe device that answers frames (single packets, batches and the identification).
// The devices are the back-end tests' fakes, answering through the fake cable.
#include <string>
#include <vector>

#include "fake_cable.h"
#include "fake_usb.h"

namespace varnok::hcs08::bdm::testing {

class CableUsbDevices {
public:
    CableUsbDevices(FakeCable& cable, std::string record) {
        FtdiDeviceInfo info;
        info.vendor_id = 0x0403;
        info.product_id = 0x6001;
        info.serial = "VNK3TEST";
        info.description = "VNK USB HCS08 cable";
        ftdi.devices = {info};
        // Each write carries whole packets, each behind a four-byte header with its length.
        ftdi.handler = [&cable](std::span<const std::uint8_t> data) {
            std::vector<std::uint8_t> rx;
            std::size_t pos = 0;
            while (pos + 4 <= data.size()) {
                const std::size_t n = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
                const std::vector<std::uint8_t> payload(data.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                                        data.begin() + static_cast<std::ptrdiff_t>(pos + 4 + n));
                const auto reply = cable.respond(payload);
                rx.insert(rx.end(), reply.begin(), reply.end());
                pos += 4 + n;
            }
            return rx;
        };

        varnok::testing::FakeBulkSpec spec;
        spec.info.vendor_id = 0x1357;
        spec.info.product_id = 0x0201;
        spec.info.bus = 1;
        spec.info.address = 4;
        spec.accepts = [](std::span<const std::uint8_t> f) {
            return (f[0] == 0xAA && f[1] == 0x55 && f.size() == 256) || (f[0] == 0xBB && f[1] == 0x66 && f.size() == 1280);
        };
        spec.respond = [this, &cable, record = std::move(record)](
                           const std::vector<std::uint8_t>& p) -> std::optional<std::vector<std::uint8_t>> {
            std::vector<std::uint8_t> reply;
            if (p == std::vector<std::uint8_t>{0x01, 0x0B}) {
                reply.assign(record.begin(), record.end());
            } else if (p == std::vector<std::uint8_t>{0x07, 0xFF}) {
                reply = {0xEE};
            } else if (p.size() >= 3 && p[0] == 0x07 && p[1] == 20) {
                ++batches;
                std::size_t pos = 3;
                for (int k = 0; k < p[2]; ++k) {
                    const std::size_t len = (std::size_t{p[pos]} << 8) | p[pos + 1];
                    const std::vector<std::uint8_t> one(p.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                                        p.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len));
                    const auto a = cable.respond(one);
                    reply.insert(reply.end(), a.begin(), a.end());
                    pos += 2 + len;
                }
            } else {
                reply = cable.respond(p);
            }
            if (reply.empty()) return std::nullopt;
            return reply;
        };
        bulk.devices = {std::move(spec)};
    }
    // The lambdas hold `this`.
    CableUsbDevices(const CableUsbDevices&) = delete;
    CableUsbDevices& operator=(const CableUsbDevices&) = delete;

    varnok::testing::FakeFtdiProvider ftdi;
    varnok::testing::FakeBulkProvider bulk;
    int batches = 0;  // batch frames the bulk device has answered
};

} // namespace varnok::hcs08::bdm::testing
