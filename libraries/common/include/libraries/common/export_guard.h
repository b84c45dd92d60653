#pragma once
// The C interface of a shared library never lets an exception out: every export runs its
// body here, and whatever is thrown becomes the export's failure value after the failure
// handler has seen it (the handler itself may not throw through either).
#include <exception>
#include <utility>

namespace varnok::libraries {

// `body()` or, when it throws, `failure` after `on_failure(std::current_exception())`.
template <class R, class Body, class OnFailure>
R call_guarded(R failure, Body&& body, OnFailure&& on_failure) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        try {
            on_failure(std::current_exception());
        } catch (...) {
            // The handler failed as well: the failure value is all that is left to give.
        }
    }
    return failure;
}

// The same for an export without a result.
template <class Body, class OnFailure>
void call_guarded_void(Body&& body, OnFailure&& on_failure) noexcept {
    call_guarded(
        0,
        [&] {
            std::forward<Body>(body)();
            return 0;
        },
        std::forward<OnFailure>(on_failure));
}

} // namespace varnok::libraries
