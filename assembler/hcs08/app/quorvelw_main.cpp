// Quorvelw: assemble one HCS08 source file. With a display it shows the progress window;
// started from scripts, CI or without a display it runs headless and reports on stderr.
#include "assembler/hcs08/assembler.h"

int main(int argc, char** argv) {
    return varnok::assembler::run_program(argc, argv, varnok::asm08::program_spec());
}
