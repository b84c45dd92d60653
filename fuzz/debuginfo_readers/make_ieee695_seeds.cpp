// Writes IEEE-695 seed files into the folder given: no tool we have writes this format,
// so the seeds come from the writer the reader's tests use, one module per kind of part.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ieee695_writer.h"

namespace {

using varnok::debuginfo::testing::assemble_ieee695;
using varnok::debuginfo::testing::Ieee695Parts;

void write(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ieee695_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    Ieee695Parts data;
    data.data.sb(1).asp(0x8000).ld({{1, 2, 3}, {4, 5}}).re(3).ld({{0xA, 0xB, 0xC, 0xD}}).asp(0x9000).ld({{0x77}})
        .ld({{}, {0x55}}).asg(0x8000).ld({{0xEE}});
    write(folder, "data_records.695", assemble_ieee695(data));

    write(folder, "debug_module.695", assemble_ieee695(varnok::debuginfo::testing::debug_module()));

    Ieee695Parts relative;
    relative.absolute = false;
    relative.data.asp(0).ld({{1}});
    write(folder, "relative.695", assemble_ieee695(relative));

    Ieee695Parts no_extension;
    no_extension.with_extension = false;
    no_extension.data.asp(0x100).ld({{9, 8, 7}});
    write(folder, "no_extension.695", assemble_ieee695(no_extension));
    return 0;
}
