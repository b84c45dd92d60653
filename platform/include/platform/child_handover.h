#pragma once
// What a program hands to another program of the tool set that it starts and waits for, and
// takes back when that one has ended: the simulated board, so that a flash programmer started
// by a debugger programs the part the debugger works on.
#include <string>
#include <utility>
#include <vector>

namespace varnok {

class ChildHandover {
public:
    virtual ~ChildHandover() = default;
    // The environment variables the started program gets (none: nothing to hand over).
    virtual std::vector<std::pair<std::string, std::string>> hand_over() = 0;
    // The started program has ended: what it left is taken back (once after each hand_over).
    virtual void take_back() = 0;
};

}  // namespace varnok
