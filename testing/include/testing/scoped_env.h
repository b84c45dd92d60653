#pragma once
// An environment variable changed for one test and put back as it was after it.
#include <optional>
#include <string>

namespace varnok::test {

class ScopedEnv {
public:
    // Remembers the variable; changes nothing yet.
    explicit ScopedEnv(const char* name);
    // Remembers the variable and sets it to `value`.
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& value);
    void unset();

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace varnok::test
