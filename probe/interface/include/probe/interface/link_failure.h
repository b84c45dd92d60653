#pragma once
// The link to the cable went down and the build does not reconnect (the library, the script
// programmer), or a command kept failing after reconnections: the command fails, with the
// exit code a script ends with. One failure, and one failure policy, for every family's
// packet layer.
#include <string>
#include <utility>

#include "base/probe_host.h"

namespace varnok {

class LinkDown : public CommandException {
public:
    explicit LinkDown(std::string message = {}, int exit_code = 0)
        : CommandException(std::move(message)), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

// What a packet layer does when it finds its link down: bring the link back and return (the
// command that failed is then repeated whole), or throw LinkDown. `Layer` is the packet layer
// whose link it is.
template <class Layer>
class LinkFailurePolicy {
public:
    virtual ~LinkFailurePolicy() = default;
    virtual void link_down(Layer& layer) = 0;
};

// The builds that do not reconnect (a library, a script programmer): the command fails with
// the message and the exit code.
template <class Layer>
class FailOnLinkDown : public LinkFailurePolicy<Layer> {
public:
    FailOnLinkDown(std::string message, int exit_code) : message_(std::move(message)), exit_code_(exit_code) {}
    void link_down(Layer&) override { throw LinkDown(message_, exit_code_); }

private:
    std::string message_;
    int exit_code_;
};

// The one way a packet layer repeats a command: run it, ask the layer's transfer check (which
// hands a failed transfer to the failure policy, and so may reconnect or throw), and after
// `max_rounds` rounds that never went through, fail with what `give_up` throws.
template <class Command, class Check, class GiveUp>
void repeat_until_transferred(int max_rounds, Command&& command, Check&& went_through, GiveUp&& give_up) {
    for (int round = 1;; ++round) {
        command();
        if (went_through()) return;
        if (round >= max_rounds) give_up();
    }
}

} // namespace varnok
