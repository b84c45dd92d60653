#pragma once
// The library shows no windows: the power-cycle prompt of a reset and the programmer link's
// yes/no questions go to the host program's answer function when it defines one
// (tavrin_hcs08z_host_prompt, see the public header). Without it every answer is No.
#include <string_view>

#include "probe/interface/power_prompt.h"
#include "probe/interface/user_prompt.h"
#include "tavrin_hcs08z.h"

namespace varnok::tavrin {

// The host's answer function, looked up afresh on each question (the host may define it in
// a library it loads later); null when it has none.
tavrin_hcs08z_host_prompt_fn find_host_prompt();

// Asks the host; No when it has no answer function.
bool ask_host(int kind, std::string_view caption, std::string_view text);

class HostUserPrompt final : public UserPrompt {
public:
    bool confirm(std::string_view caption, std::string_view text) override;
    // Notices are discarded, like every other message of the library.
    void inform(std::string_view, std::string_view) override {}
};

class HostPowerPrompt final : public PowerPrompt {
public:
    bool power_cycle() override;
};

}  // namespace varnok::tavrin
