#pragma once
// The libraries show no windows. A question a library would have put in a window goes to a
// function the host program may define under a name the library's public header gives, found
// among the symbols the process exports (a program linked with -rdynamic, or a library it
// loaded with RTLD_GLOBAL). It is looked up on each question, so a host may define it in a
// library it loads later. Without it the library takes the safe answer.
#include <dlfcn.h>

namespace varnok::libraries {

// The host's function named `name`, or null when the host has none.
template <class Fn>
Fn find_host_hook(const char* name) noexcept {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

} // namespace varnok::libraries
