// Serial lines over termios.
#include "hardware_backends.h"

namespace varnok {
namespace {

class TermiosProvider final : public SerialPortProvider {
public:
    std::vector<std::string> list_ports() override { return {}; }
    OpenResult<SerialPort> open(const std::string& device_path, const SerialSettings&) override {
        return OpenResult<SerialPort>::failure("Serial port " + device_path +
                                               ": serial access is not available in this build.");
    }
};

} // namespace

SerialPortProvider& termios_serial_provider() {
    static TermiosProvider provider;
    return provider;
}

} // namespace varnok
