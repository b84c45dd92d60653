#pragma once
// The whole main of a windowed or script programmer, for every family: --help and
// --version, the simulated board, the Qt application (none for a script run without a
// window), the program frame with the family's session, the end with the exit status. A
// family's main file only names its program and family.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/program_about.h"
#include "programmer/common/ui/program_family.h"

namespace varnok::programmer::ui {

struct ProgramMain {
    ProgramAbout about;
    // The family the arguments ask for.
    std::function<ProgramFamily(const std::vector<std::string>&)> family;
    // Puts in the simulated board $VARNOK_SIMULATOR names (nothing when unset), before
    // anything looks for a cable; false with `error` set when it cannot.
    std::function<bool(std::string& error)> install_simulator;
    // The program is done with the board; false with `error` set when its end failed.
    std::function<bool(std::string& error)> finish_simulator;
};

// `program` with the simulated board `Make` gives ($VARNOK_SIMULATOR's board of the family the
// program serves, nothing when unset) for the whole run: put behind the platform's devices
// before anything looks for a cable, and finished at the end, when its memory goes to
// VARNOK_SIM_MEMORY so that what was programmed can be handed to the debugger.
template <auto Make>
ProgramMain with_simulated_board(ProgramMain program) {
    using Board = decltype(Make(std::declval<Clock&>(), nullptr));
    static Board board;
    program.install_simulator = [](std::string& error) {
        board = Make(system_clock(), &error);
        if (!error.empty()) return false;
        if (board) board->install();
        return true;
    };
    program.finish_simulator = [](std::string& error) { return !board || board->finish(error); };
    return program;
}

int script_program_main(int argc, char** argv, const ProgramMain& program);
// SIGTERM and SIGINT end the windowed program the way closing its window does.
int windowed_program_main(int argc, char** argv, const ProgramMain& program);

} // namespace varnok::programmer::ui
