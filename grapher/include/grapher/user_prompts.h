#pragma once
// The message boxes the grapher's modules show (an OK button each). The window implements
// them with real dialogs; tests record them.
#include <string_view>

namespace varnok::grapher {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual void information(std::string_view text) = 0;
    virtual void error(std::string_view text) = 0;
};

}  // namespace varnok::grapher
