// The window module's one entry: the programs load this library only when a window is to
// be shown.
#include "assembler/common/ui/quorvel_window.h"

extern "C" __attribute__((visibility("default"))) int varnok_quorvel_run_with_window(
    int* argc, char** argv, const varnok::assembler::ProgramSpec* spec, const std::vector<std::string>* args) {
    return varnok::assembler::run_with_window(*argc, argv, *spec, *args);
}
