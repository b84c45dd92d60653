// Bulk-pipe USB devices through libusb-1.0, synchronous on the caller's thread.
#include <libusb.h>

#include <algorithm>
#include <tuple>

#include "platform/usb_bulk_device.h"

namespace varnok {

namespace {

// Lists USB devices by vendor and product id and gives bulk transfers on one of them, through a
// single libusb context held by the provider. Listing and opening each build a sorted device list
// afresh, so an index is a position in the list as it stands at that call. An opened device object
// owns its libusb handle, and the results of its interface calls and transfers go through one
// mapping that also remembers when the device has gone. Opened devices must be closed before the
// provider is destroyed, since its destructor ends the context they use.
UsbStatus map_status(int rc) {
    switch (rc) {
    case LIBUSB_SUCCESS: return UsbStatus::ok;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::timeout;
    case LIBUSB_ERROR_NO_DEVICE: return UsbStatus::no_device;
    case LIBUSB_ERROR_PIPE: return UsbStatus::stall;
    default: return UsbStatus::io_error;
    }
}

// The device pointer is borrowed from the DeviceList that found it and must not be used after that
// list is gone.
struct Candidate {
    libusb_device* device;
    UsbDeviceInfo info;
};

// Matching devices in bus/address order; the list keeps the devices referenced until freed.
class DeviceList {
public:
    // A product of 0 matches all products of the vendor. A null context leaves the list empty;
    // passed on to libusb, it would mean the default context.
    DeviceList(libusb_context* ctx, std::uint16_t vendor, std::uint16_t product) {
        if (!ctx) return;
        // On failure n is negative, so the loop does not run and nothing is found.
        const ssize_t n = libusb_get_device_list(ctx, &list_);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list_[i], &d) != 0) continue;
            if (d.idVendor != vendor || (product != 0 && d.idProduct != product)) continue;
            Candidate c{list_[i], {}};
            c.info.vendor_id = d.idVendor;
            c.info.product_id = d.idProduct;
            c.info.bus = libusb_get_bus_number(list_[i]);
            c.info.address = libusb_get_device_address(list_[i]);
            read_strings(c.device, d, c.info);
            found.push_back(std::move(c));
        }
        std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
            return std::tie(a.info.bus, a.info.address) < std::tie(b.info.bus, b.info.address);
        });
        // Numbered after the sort, so that the index follows bus and address: devices at 2/3 and
        // 1/7 get 1 and 0.
        for (std::size_t i = 0; i < found.size(); ++i) found[i].info.index = static_cast<int>(i);
    }
    ~DeviceList() {
        // The 1 also drops the list's reference to each device. A handle opened meanwhile holds
        // its own reference and stays usable.
        if (list_) libusb_free_device_list(list_, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    std::vector<Candidate> found;

private:
    static void read_strings(libusb_device* dev, const libusb_device_descriptor& d, UsbDeviceInfo& info) {
        libusb_device_handle* h = nullptr;
        if (libusb_open(dev, &h) != 0) return;  // no access: the strings stay empty
        auto text = [h](std::uint8_t index) {
            unsigned char buffer[256] = {0};
            // In a USB descriptor, string index 0 means that the device has no such string.
            if (index == 0) return std::string();
            const int n = libusb_get_string_descriptor_ascii(h, index, buffer, sizeof buffer);
            return n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)) : std::string();
        };
        info.manufacturer = text(d.iManufacturer);
        info.product = text(d.iProduct);
        info.serial = text(d.iSerialNumber);
        libusb_close(h);
    }
    libusb_device** list_ = nullptr;
};

// Owns the handle, null once closed, and holds at most one claimed interface, whose number is in
// claimed_ (-1 for none).
class LibusbDevice final : public UsbBulkDevice {
public:
    LibusbDevice(libusb_device_handle* handle, UsbDeviceInfo info) : handle_(handle), info_(std::move(info)) {}
    ~LibusbDevice() override { close(); }

    const UsbDeviceInfo& info() const override { return info_; }

    // Going from interface 0 to 1 releases 0, claims 1 and then selects the alternate setting.
    // With the number already claimed, only the alternate setting is selected.
    UsbStatus set_interface(int interface_number, int alternate_setting) override {
        if (!handle_) return UsbStatus::not_open;
        if (claimed_ != interface_number) {
            if (claimed_ >= 0) libusb_release_interface(handle_, claimed_);
            // Reset before the new claim: if that fails, close() must not release an interface
            // that is no longer held, and the next call has to claim again.
            claimed_ = -1;
            const UsbStatus s = note(libusb_claim_interface(handle_, interface_number));
            if (s != UsbStatus::ok) return s;
            claimed_ = interface_number;
        }
        return note(libusb_set_interface_alt_setting(handle_, interface_number, alternate_setting));
    }
    UsbStatus clear_halt(std::uint8_t endpoint) override {
        if (!handle_) return UsbStatus::not_open;
        return note(libusb_clear_halt(handle_, endpoint));
    }
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) override {
        if (!handle_) return {UsbStatus::not_open, 0};
        int done = 0;
        // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
        const int rc = libusb_bulk_transfer(handle_, endpoint, const_cast<unsigned char*>(data.data()),
                                            static_cast<int>(data.size()), &done, ms(timeout));
        // The count is returned with a failure too, because a transfer that times out may already
        // have moved part of the data.
        return {note(rc), static_cast<std::size_t>(done)};
    }
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) override {
        if (!handle_) return {UsbStatus::not_open, 0};
        int done = 0;
        const int rc = libusb_bulk_transfer(handle_, endpoint, buffer.data(), static_cast<int>(buffer.size()),
                                            &done, ms(timeout));
        return {note(rc), static_cast<std::size_t>(done)};
    }
    bool detached() const override { return detached_; }
    // The interface is released while the handle is still open. Clearing both fields makes a
    // second call, such as the destructor's, do nothing.
    void close() override {
        if (!handle_) return;
        if (claimed_ >= 0) libusb_release_interface(handle_, claimed_);
        libusb_close(handle_);
        handle_ = nullptr;
        claimed_ = -1;
    }

private:
    // Waits of 0 and -5 both become 1, so a negative count never reaches the unsigned cast, which
    // would make it a huge wait.
    static unsigned int ms(std::chrono::milliseconds t) {
        // 0 means "wait for ever" to libusb; every wait here has a bound.
        return static_cast<unsigned int>(std::max<std::int64_t>(1, t.count()));
    }
    // Once libusb reports the device gone, detached_ stays true, through later calls and close()
    // as well.
    UsbStatus note(int rc) {
        const UsbStatus s = map_status(rc);
        if (s == UsbStatus::no_device) detached_ = true;
        return s;
    }
    libusb_device_handle* handle_;
    UsbDeviceInfo info_;
    int claimed_ = -1;
    bool detached_ = false;
};

} // namespace

// A failed start does not throw: the message is kept, and open() returns it when there is no
// context, while enumerate() just gives an empty list.
LibusbBulkProvider::LibusbBulkProvider() {
    libusb_context* ctx = nullptr;
    const int rc = libusb_init(&ctx);
    if (rc != 0) {
        init_error_ = std::string("USB access could not start: ") + libusb_error_name(rc);
        return;
    }
    context_ = ctx;
}

LibusbBulkProvider::~LibusbBulkProvider() {
    if (context_) libusb_exit(static_cast<libusb_context*>(context_));
}

// The details are copied out, since the list and its device references end with this call.
std::vector<UsbDeviceInfo> LibusbBulkProvider::enumerate(std::uint16_t vendor_id, std::uint16_t product_id) {
    std::vector<UsbDeviceInfo> out;
    DeviceList list(static_cast<libusb_context*>(context_), vendor_id, product_id);
    for (const Candidate& c : list.found) out.push_back(c.info);
    return out;
}

OpenResult<UsbBulkDevice> LibusbBulkProvider::open(std::uint16_t vendor_id, std::uint16_t product_id, int index) {
    if (!context_) return OpenResult<UsbBulkDevice>::failure(init_error_);
    DeviceList list(static_cast<libusb_context*>(context_), vendor_id, product_id);
    if (index < 0 || static_cast<std::size_t>(index) >= list.found.size())
        return OpenResult<UsbBulkDevice>::failure("No USB device found.");
    // This refers into the list, which therefore has to live until the device is opened and its
    // details are handed over.
    const Candidate& c = list.found[static_cast<std::size_t>(index)];
    libusb_device_handle* h = nullptr;
    const int rc = libusb_open(c.device, &h);
    if (rc != 0)
        return OpenResult<UsbBulkDevice>::failure(std::string("The USB device could not be opened: ") +
                                                  libusb_error_name(rc));
    // Lets libusb detach a kernel driver when an interface is claimed and attach it again on
    // release; otherwise claiming an interface that a driver holds would fail as busy. The result
    // is ignored, so opening goes on where the platform does not support this.
    libusb_set_auto_detach_kernel_driver(h, 1);
    return OpenResult<UsbBulkDevice>::success(std::make_unique<LibusbDevice>(h, c.info));
}

} // namespace varnok
