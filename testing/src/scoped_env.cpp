/*
 * Saves a variable's value, or the fact that it was unset, on construction and restores that state
 * on destruction, so nested instances unwind in reverse order.
 */
#include "testing/scoped_env.h"

#include <cstdlib>

namespace varnok::test {

// Keeps only the pointer, so the name must outlive the object.
ScopedEnv::ScopedEnv(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name) { set(value); }

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
}

void ScopedEnv::set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }

void ScopedEnv::unset() { ::unsetenv(name_); }

} // namespace varnok::test
