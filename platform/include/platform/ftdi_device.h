#pragma once
// An FTDI-style USB serial bridge chip. Received bytes collect in our own queue so the
// caller can ask how many are waiting, as the cable protocol expects.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/open_result.h"

namespace varnok {

enum class FtdiStatus : std::uint8_t {
    ok,
    not_open,
    device_not_found,
    io_error,
    timeout,           // fewer bytes than asked for moved within the time-out
    invalid_parameter,
    unsupported,       // the back end or chip cannot do this
};

const char* ftdi_status_text(FtdiStatus status);

struct FtdiDeviceInfo {
    int index = 0;               // 0-based position in the list
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string description;     // product string descriptor
    std::string serial;          // serial number string descriptor
};

struct FtdiTransfer {
    FtdiStatus status = FtdiStatus::ok;
    std::size_t count = 0;       // bytes written or read
};

// Bit modes as the chips define them.
enum class FtdiBitMode : std::uint8_t {
    reset = 0x00,
    async_bitbang = 0x01,
    mpsse = 0x02,
    sync_bitbang = 0x04,
    mcu_host = 0x08,
    fast_serial = 0x10,
    cbus_bitbang = 0x20,
    sync_fifo = 0x40,
};

class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;

    virtual const FtdiDeviceInfo& info() const = 0;
    virtual bool is_open() const = 0;

    virtual FtdiStatus set_baud_rate(std::uint32_t baud) = 0;
    virtual FtdiStatus set_latency_timer(std::chrono::milliseconds latency) = 0;
    virtual FtdiStatus set_bit_mode(std::uint8_t pin_mask, FtdiBitMode mode) = 0;
    // Read and write time-outs of later transfers.
    virtual FtdiStatus set_timeouts(std::chrono::milliseconds read,
                                    std::chrono::milliseconds write) = 0;
    virtual FtdiStatus set_dtr(bool on) = 0;
    virtual FtdiStatus set_rts(bool on) = 0;

    virtual FtdiTransfer write(std::span<const std::uint8_t> data) = 0;
    // Fill `buffer` from the receive queue, waiting up to the read time-out for the rest;
    // a short count comes with status timeout.
    virtual FtdiTransfer read(std::span<std::uint8_t> buffer) = 0;
    // Bytes waiting in the receive queue (after collecting what the chip holds).
    virtual FtdiTransfer queue_status() = 0;

    // Drop pending receive and/or transmit data, in the chip and in our queue.
    virtual FtdiStatus purge(bool receive, bool transmit) = 0;
    virtual FtdiStatus reset() = 0;
    // Read the user area of the chip's EEPROM into `buffer`.
    virtual FtdiTransfer read_user_area(std::span<std::uint8_t> buffer) = 0;

    virtual void close() = 0;

    // An in-process device (the simulator): what it is asked is done by the time the call
    // returns, and it needs no settling time. Host waits that only give real hardware time
    // to settle are left out for such a device; the commands it is sent stay the same.
    virtual bool answers_at_once() const { return false; }
};

class FtdiProvider {
public:
    virtual ~FtdiProvider() = default;
    virtual std::vector<FtdiDeviceInfo> list_devices() = 0;
    virtual OpenResult<FtdiDevice> open_by_serial(const std::string& serial) = 0;
    virtual OpenResult<FtdiDevice> open_by_index(int index) = 0;
};

using UsbIdPair = std::pair<std::uint16_t, std::uint16_t>;  // vendor, product

// Vendor and product ids the FTDI-style cables may show (the chips' usual ids).
std::vector<UsbIdPair> default_ftdi_ids();
// "0403:6001, 0403:6014" -> pairs; empty with `error` set when a word is no "vvvv:pppp".
std::vector<UsbIdPair> parse_usb_id_list(std::string_view text, std::string* error = nullptr);

// The real back end: libftdi1, listing the devices of a configurable set of vendor and
// product ids. Works with no device present (empty list, a clear open error) and with no
// USB access at all (empty list).
class LibftdiProvider final : public FtdiProvider {
public:
    explicit LibftdiProvider(std::vector<UsbIdPair> ids = default_ftdi_ids());
    void set_ids(std::vector<UsbIdPair> ids) { ids_ = std::move(ids); }
    const std::vector<UsbIdPair>& ids() const { return ids_; }

    std::vector<FtdiDeviceInfo> list_devices() override;
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override;
    OpenResult<FtdiDevice> open_by_index(int index) override;

private:
    std::vector<UsbIdPair> ids_;
};

// The provider programs use: the installed one (simulator) or the real back end (libftdi1).
FtdiProvider& ftdi_provider();
// Install a provider (not owned); nullptr restores the real back end.
void set_ftdi_provider(FtdiProvider* provider);
// The vendor and product ids the real back end lists (programs take them from a setting).
void set_ftdi_usb_ids(std::vector<UsbIdPair> ids);

} // namespace varnok
