#pragma once
// The USB driver the grapher's device access runs on: the platform's bulk-pipe back end
// (libusb, or the simulator installed in its place), taken when the program starts and
// released when it stops or hands the cable to the firmware-update library.
//
// Every call is safe while the driver is not loaded: it answers "nothing" (no devices, a
// failed open) without touching the back end, so the USB path simply reads as absent.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/usb_bulk_device.h"

namespace varnok::grapher {

class UsbDriverLibrary {
public:
    // Finds the back end to bind: null, with a reason, when USB cannot be used on this
    // machine. The default takes the platform's installed provider.
    using Locator = std::function<UsbBulkProvider*(std::string& why)>;
    explicit UsbDriverLibrary(Locator locate = {});

    // Unloads first, then binds the back end. False (and `last_error`) when there is none.
    bool load();
    void unload();
    bool loaded() const { return provider_ != nullptr; }
    const std::string& last_error() const { return error_; }

    // Forwarded to the back end; empty or a failure while unloaded.
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id);
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id, int index);

    // Where the driver's texts go; the grapher builds discard them.
    std::function<void(const std::string&)> message;

private:
    Locator locate_;
    UsbBulkProvider* provider_ = nullptr;
    std::string error_;
};

}  // namespace varnok::grapher
