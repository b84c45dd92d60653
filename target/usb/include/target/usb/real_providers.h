#pragma once
// The Linux back ends of the FTDI-style and bulk-pipe USB interfaces: libftdi1 and
// libusb-1.0. Both work with no device present (empty lists, a clear open error) and with
// no USB access at all (the library fails to start: empty lists).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"

namespace varnok {

using UsbIdPair = std::pair<std::uint16_t, std::uint16_t>;  // vendor, product

// Vendor and product ids the FTDI-style cables may show (the chips' usual ids).
std::vector<UsbIdPair> default_ftdi_ids();
// "0403:6001, 0403:6014" -> pairs; empty with `error` set when a word is no "vvvv:pppp".
std::vector<UsbIdPair> parse_usb_id_list(std::string_view text, std::string* error = nullptr);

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

// Process-wide real providers, and installing them as the platform's providers (programs
// call this at start-up unless the simulator is selected).
LibftdiProvider& libftdi_provider();
LibusbBulkProvider& libusb_bulk_provider();
void install_real_usb_providers();

} // namespace varnok
