// The library's questions reach a host program that defines the answer function, found by
// name in the program (this test exports it as a program linked with -rdynamic does).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_prompt.h"
#include "probe/interface/power_prompt.h"

namespace {

struct Asked {
    int kind;
    std::string caption, text;
};
std::vector<Asked> asked;
int answer = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) int tavrin_hcs08z_host_prompt(int kind, const char* caption,
                                                                                 const char* text) {
    asked.push_back({kind, caption, text});
    return answer;
}

namespace varnok::tavrin {
namespace {

TEST(HostPrompt, QuestionsGoToTheHostsAnswerFunction) {
    ASSERT_NE(find_host_prompt(), nullptr);
    HostUserPrompt confirm;
    HostPowerPrompt power;
    for (const int a : {0, 1, 7}) {
        asked.clear();
        answer = a;
        EXPECT_EQ(confirm.confirm("Confirm", "Take over the programmer?"), a != 0);
        EXPECT_EQ(power.power_cycle(), a != 0);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].kind, TAVRIN_HCS08Z_PROMPT_CONFIRM);
        EXPECT_EQ(asked[0].caption, "Confirm");
        EXPECT_EQ(asked[0].text, "Take over the programmer?");
        EXPECT_EQ(asked[1].kind, TAVRIN_HCS08Z_PROMPT_POWER_CYCLE);
        EXPECT_EQ(asked[1].caption, power_text::caption);
    }
    // Notices are not questions: the host is not bothered with them.
    asked.clear();
    confirm.inform("Information", "text");
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace varnok::tavrin
