#pragma once
// Lets synchronous loops (run control, waits, programming) keep the user interface alive.
namespace varnok {

class EventPump {
public:
    virtual ~EventPump() = default;
    // Handle pending window events once and return; never blocks for long.
    virtual void process_events() = 0;
    // True once the program has been asked to end; loops must then stop.
    virtual bool terminating() const { return false; }
};

// Pump for command-line tools and tests: there are no events to process.
class NullEventPump final : public EventPump {
public:
    void process_events() override {}
};

} // namespace varnok
