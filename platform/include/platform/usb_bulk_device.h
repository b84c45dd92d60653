#pragma once
// A USB device driven over bulk endpoints (cables and stand-alone programmers with their
// own protocol). Synchronous, used from the program's thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/open_result.h"

namespace varnok {

enum class UsbStatus : std::uint8_t {
    ok,
    timeout,        // nothing (or not everything) moved within the time-out
    no_device,      // the device was unplugged or re-enumerated
    stall,          // the endpoint halted
    not_open,
    io_error,
};

const char* usb_status_text(UsbStatus status);

struct UsbDeviceInfo {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    int index = 0;            // position among the devices matching the same vendor/product query
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::string manufacturer; // string descriptors; empty when unreadable
    std::string product;
    std::string serial;
};

struct UsbTransfer {
    UsbStatus status = UsbStatus::ok;
    std::size_t transferred = 0;
};

class UsbBulkDevice {
public:
    virtual ~UsbBulkDevice() = default;

    virtual const UsbDeviceInfo& info() const = 0;

    // Claim the interface and select its alternate setting.
    virtual UsbStatus set_interface(int interface_number, int alternate_setting) = 0;
    // Clear a halted endpoint (resets the pipe's data toggle).
    virtual UsbStatus clear_halt(std::uint8_t endpoint) = 0;

    // Endpoint addresses as on the wire: OUT 0x02, IN 0x81, ...
    virtual UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                   std::chrono::milliseconds timeout) = 0;
    virtual UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                  std::chrono::milliseconds timeout) = 0;

    // True once a transfer has reported that the device went away.
    virtual bool detached() const = 0;
    virtual void close() = 0;

    // An in-process device (the simulator): what it is asked is done by the time the call
    // returns, and it needs no settling time. Host waits that only give real hardware time
    // to settle are left out for such a device; the commands it is sent stay the same.
    virtual bool answers_at_once() const { return false; }
};

class UsbBulkProvider {
public:
    virtual ~UsbBulkProvider() = default;
    // Devices of a vendor; product 0 matches every product of that vendor. Ordered by bus and
    // address so indexes stay stable while nothing is plugged in or out.
    virtual std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id,
                                                 std::uint16_t product_id = 0) = 0;
    // Open the index-th (0-based) device of `enumerate(vendor_id, product_id)`.
    virtual OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id,
                                           int index) = 0;
};

// The real back end: libusb-1.0. Works with no device present (empty list, a clear open
// error) and with no USB access at all (the library fails to start: empty list, and opening
// says why).
class LibusbBulkProvider final : public UsbBulkProvider {
public:
    LibusbBulkProvider();
    ~LibusbBulkProvider() override;
    LibusbBulkProvider(const LibusbBulkProvider&) = delete;
    LibusbBulkProvider& operator=(const LibusbBulkProvider&) = delete;

    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id = 0) override;
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id, int index) override;
    // Why the library could not start (empty when it did).
    const std::string& init_error() const { return init_error_; }

private:
    void* context_ = nullptr;  // libusb_context
    std::string init_error_;
};

// The provider programs use: the installed one (simulator) or the real back end (libusb-1.0).
UsbBulkProvider& usb_bulk_provider();
// Install a provider (not owned); nullptr restores the real back end.
void set_usb_bulk_provider(UsbBulkProvider* provider);

} // namespace varnok
