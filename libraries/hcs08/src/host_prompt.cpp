/*
 * Turns both kinds of question into one call of the host's C function, told apart by a kind code.
 */
#include "host_prompt.h"

#include <string>

#include "libraries/common/host_hook.h"
#include "probe/interface/power_prompt.h"

namespace varnok::tavrin {

tavrin_hcs08z_host_prompt_fn find_host_prompt() {
    return libraries::find_host_hook<tavrin_hcs08z_host_prompt_fn>("tavrin_hcs08z_host_prompt");
}

bool ask_host(int kind, std::string_view caption, std::string_view text) {
    const tavrin_hcs08z_host_prompt_fn prompt = find_host_prompt();
    if (!prompt) return false;
    // A string_view need not end in NUL, so both texts are copied; the host's pointers die when
    // this call returns.
    const std::string c(caption), t(text);
    // Any nonzero answer, even -1, counts as yes.
    return prompt(kind, c.c_str(), t.c_str()) != 0;
}

bool HostUserPrompt::confirm(std::string_view caption, std::string_view text) {
    return ask_host(TAVRIN_HCS08Z_PROMPT_CONFIRM, caption, text);
}

bool HostPowerPrompt::power_cycle() {
    return ask_host(TAVRIN_HCS08Z_PROMPT_POWER_CYCLE, power_text::caption, power_text::message_box);
}

}  // namespace varnok::tavrin
