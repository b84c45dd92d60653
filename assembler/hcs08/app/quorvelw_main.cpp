// Quorvelw: assemble one HCS08 source file. With a display it shows the progress window;
// started from scripts, CI or without a display it runs headless and reports on stderr.
#include "assembler/hcs08/assembler.h"

#ifdef VARNOK_ASSEMBLER_WINDOW
#include "assembler/common/ui/quorvel_window.h"
#endif

int main(int argc, char** argv) {
    using namespace varnok;
#ifdef VARNOK_ASSEMBLER_WINDOW
    return assembler::run_program(argc, argv, asm08::program_spec(), &assembler::run_with_window);
#else
    return assembler::run_program(argc, argv, asm08::program_spec(), nullptr);
#endif
}
