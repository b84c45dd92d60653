#pragma once
// The HCS08 flash-routine runner: an algorithm routine already in target RAM started at its
// address with the registers it takes its arguments in, waited for until it comes back into
// background mode (or the wait gives up and stops it), and the registers it leaves read back.
#include <cstdint>

namespace varnok::hcs08::bdm {

// How a routine is waited for.
enum class RoutineWait : std::uint8_t {
    until_key,    // blank check, set-up, user functions: until background or a key
    long_run,     // erase, program, device check: then " Canceling ... " and a short grace
    access_hook,  // pre/post access: 200 status polls, then until background or a key
};

class Hcs08RoutineRunner {
public:
    virtual ~Hcs08RoutineRunner() = default;

    // What the next routine starts with in A and H:X (the other registers as read last).
    virtual void set_routine_a(std::uint8_t a) = 0;
    virtual void set_routine_hx(std::uint16_t hx) = 0;
    // Runs the routine at `pc`: all registers written, or the PC and SP only; GO; the wait;
    // a routine still running when the wait gave up is stopped; the registers read back.
    // True when it came back into background mode with no reconnection in between (one
    // resets the target, so what the routine did is unknown). `limit_ms` bounds the wait.
    virtual bool run_routine(std::uint32_t pc, bool all_registers, RoutineWait wait, std::uint32_t limit_ms) = 0;
    // What the last routine left in H:X and A.
    virtual std::uint16_t result_hx() const = 0;
    virtual std::uint8_t result_a() const = 0;
};

} // namespace varnok::hcs08::bdm
