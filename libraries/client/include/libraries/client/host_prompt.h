#pragma once
// The target-interface libraries show no windows. A question goes to a function the host
// program exports under the name each library's public header gives; a program that hosts
// a library answers there (exported with varnok_export_host_prompts in CMake):
//
//   extern "C" int tavrin_cfz_host_prompt(int kind, const char* caption, const char* text);
//   extern "C" int tavrin_hcs08z_host_prompt(int kind, const char* caption, const char* text);
//
// A library without such a function in its host takes the safe answer: No, nothing erased,
// the power not cycled, the connection cancelled.
namespace varnok {

// The kinds of question, numbered alike in both libraries.
enum HostPromptKind : int {
    kPromptPowerCycle = 1,  // switch the target's power off and on; nonzero once done
    kPromptConfirm = 2,     // yes or no; nonzero for Yes (the ColdFire erase question is one)
    kPromptConnection = 3,  // the ColdFire connection dialog: 1 connect, 2 again without reset, 0 cancel
};

}  // namespace varnok
