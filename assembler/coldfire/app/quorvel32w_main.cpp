// Quorvel32w: assemble one ColdFire or CPU32 source file. With a display it shows the
// progress window; started from scripts, CI or without a display it runs headless and
// reports on stderr.
#include "assembler/coldfire/assembler.h"

#ifdef VARNOK_ASSEMBLER_WINDOW
#include "assembler/common/ui/quorvel_window.h"
#endif

int main(int argc, char** argv) {
    using namespace varnok;
#ifdef VARNOK_ASSEMBLER_WINDOW
    return assembler::run_program(argc, argv, asmcf::program_spec(), &assembler::run_with_window);
#else
    return assembler::run_program(argc, argv, asmcf::program_spec(), nullptr);
#endif
}
