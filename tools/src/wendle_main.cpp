#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/wendle.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    varnok::tools::RealFileProbe probe;
    return varnok::tools::run_wendle(args, varnok::system_clock(), probe, std::cout);
}
