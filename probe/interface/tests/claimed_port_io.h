#pragma once
// The part of a fake parallel port every family's handshake tests share: a port at a fixed
// base that is always there and claimed. A fake derives from it and plays the cable on the
// data, status and control registers.
#include <cstdint>
#include <string>

#include "platform/port_io.h"

namespace varnok::test {

class ClaimedPortIo : public PortIo {
  public:
    std::uint16_t base = 0x378;

    std::uint16_t base_address() const override { return base; }
    bool claim() override { return true; }
    void release() override {}
    bool claimed() const override { return true; }
    const std::string& last_error() const override { return error_; }

  private:
    std::string error_;
};

} // namespace varnok::test
