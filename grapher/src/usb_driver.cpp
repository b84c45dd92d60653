/*
 * Gives the cable code one way to reach USB devices, through a provider that a replaceable locator
 * finds. load must succeed first; until then enumerate returns nothing and open returns a failure.
 */
#include "grapher/usb_driver.h"

namespace varnok::grapher {

namespace {

// Returns null and fills in why when the back end could not start.
UsbBulkProvider* platform_provider(std::string& why) {
    UsbBulkProvider& provider = usb_bulk_provider();
    // The real back end may have failed to start (no USB access at all on this machine).
    if (auto* real = dynamic_cast<LibusbBulkProvider*>(&provider); real && !real->init_error().empty()) {
        why = real->init_error();
        return nullptr;
    }
    return &provider;
}

}  // namespace

UsbDriverLibrary::UsbDriverLibrary(Locator locate) : locate_(locate ? std::move(locate) : Locator(platform_provider)) {}

bool UsbDriverLibrary::load() {
    // Forgets the earlier provider and error text, so a failed reload leaves no old provider in
    // use.
    unload();
    std::string why;
    provider_ = locate_(why);
    if (!provider_) {
        error_ = why.empty() ? std::string("No USB driver is available.") : why;
        if (message) message(error_);
        return false;
    }
    return true;
}

void UsbDriverLibrary::unload() {
    provider_ = nullptr;
    error_.clear();
}

std::vector<UsbDeviceInfo> UsbDriverLibrary::enumerate(std::uint16_t vendor_id, std::uint16_t product_id) {
    if (!provider_) return {};
    return provider_->enumerate(vendor_id, product_id);
}

OpenResult<UsbBulkDevice> UsbDriverLibrary::open(std::uint16_t vendor_id, std::uint16_t product_id, int index) {
    if (!provider_) return OpenResult<UsbBulkDevice>::failure("The USB driver is not loaded.");
    return provider_->open(vendor_id, product_id, index);
}

}  // namespace varnok::grapher
