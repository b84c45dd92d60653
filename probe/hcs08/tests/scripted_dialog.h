#pragma once
// The connection dialog of the recovery, answered from a script: Connect (or what `otherwise`
// says) once the scripted answers are used up, with `port` chosen.
#include <deque>

#include "probe/interface/connection_dialog_runner.h"

namespace varnok::hcs08::bdm::testing {

class ScriptedDialog final : public ConnectionDialogRunner {
public:
    std::deque<ModalResult> results;
    ModalResult otherwise = ModalResult::connect;
    int port = 21;
    int shown = 0;

protected:
    ModalResult show(int& chosen) override {
        ++shown;
        chosen = port;
        if (results.empty()) return otherwise;
        const ModalResult r = results.front();
        results.pop_front();
        return r;
    }
};

} // namespace varnok::hcs08::bdm::testing
