#include <iostream>
#include <string>
#include <vector>

#include "tools/strelka.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return varnok::tools::run_strelka(args, std::cerr);
}
