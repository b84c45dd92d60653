#pragma once
// What the ColdFire V1 layer asks of the program around it. The defaults are the safe answers
// of a program that cannot ask (the library without host routines): No, no key, nothing shown.
#include <string_view>

#include "probe/interface/power_prompt.h"

namespace varnok::coldfire {

class Cfv1Host : public PowerPrompt {
public:
    virtual ~Cfv1Host() = default;
    virtual void status_line(std::string_view text) { (void)text; }
    virtual void status_text(std::string_view text) { (void)text; }
    virtual bool ask_yes_no(std::string_view question) {
        (void)question;
        return false;
    }
    // The power-cycle prompt: the user switches the target's power off and on (nobody here
    // to ask: not cycled).
    bool power_cycle() override { return false; }
    // Process window messages; true when a key waits (it stays waiting).
    virtual bool key_waiting() { return false; }
};

} // namespace varnok::coldfire
