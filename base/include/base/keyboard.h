#pragma once
// Where key presses come from for loops that wait for the user. A windowed program delivers
// keys from its key handler through ProbeHost::key_pressed and may leave the keyboard unset;
// command-line tools and tests plug one in.
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace varnok {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Called on every message-processing step; a key typed since the last call, if any.
    virtual std::optional<char> poll_key() = 0;
    // True once no key can come any more (standard input at its end): a wait for a key
    // then takes its safe answer instead of waiting for ever.
    virtual bool ended() const { return false; }
};

// Test keyboard: keys are delivered at given poll counts.
class ScriptedKeyboard final : public Keyboard {
public:
    // Deliver `key` on the poll_key call that makes `poll_number` calls in all (from 1).
    void press_at_poll(std::uint64_t poll_number, char key);
    // Deliver `key` on the next poll.
    void press(char key) { press_at_poll(polls_ + 1, key); }
    std::optional<char> poll_key() override;
    std::uint64_t polls() const { return polls_; }

private:
    std::uint64_t polls_ = 0;
    std::deque<std::pair<std::uint64_t, char>> script_;
};

} // namespace varnok
