#pragma once
// Questions and notices the interface layer puts to the user. Windowed programs answer with
// dialogs, scripts and libraries with their safe answers, tests with scripted ones.
#include <string_view>

namespace varnok {

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // Yes/No confirmation; true for Yes.
    virtual bool confirm(std::string_view caption, std::string_view text) = 0;
    // An information box with an OK button; returns when it is closed.
    virtual void inform(std::string_view caption, std::string_view text) = 0;
};

// Answers No and shows nothing (libraries, scripts without a console).
class SafeUserPrompt final : public UserPrompt {
public:
    bool confirm(std::string_view, std::string_view) override { return false; }
    void inform(std::string_view, std::string_view) override {}
};

} // namespace varnok
