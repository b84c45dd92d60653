#pragma once
// What a fake stand-alone programmer needs but its requests: a network device that knows its
// identity, restarts at once, tells version "6.25" and keeps the last reply time-out it was
// given. A fake derives from it and answers transact().
#include <chrono>
#include <string>

#include "probe/interface/cable_link.h"

namespace varnok::test {

class ProgrammerSessionStub : public ProgrammerSession {
  public:
    std::chrono::milliseconds timeout{0};

    void set_reply_timeouts(std::chrono::milliseconds t) override { timeout = t; }
    bool is_serial() const override { return false; }
    int check_device_id() override { return 0; }
    void restart_device(std::chrono::milliseconds) override {}
    int firmware_version(std::string& text) override {
        text = "6.25";
        return 0;
    }
};

} // namespace varnok::test
