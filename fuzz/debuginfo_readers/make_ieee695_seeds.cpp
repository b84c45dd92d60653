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

    // Types, a function with a local and a nested block, line numbers with an included
    // file, an assembler block and the external part.
    Ieee695Parts p;
    p.data.asp(0x8000).ld({{0x81}});
    auto& d = p.debug;
    d.bb(1, 0, "types").type(300, "point", 'S', {0x02, 0x10, 0x82, 0x01, 0x00}).type(301, "pp", 'O', {0x2C}).be();
    d.bb(3, 0, "main.c")
        .nn(1, "g_count").atn(1, 16, 8).asn(1, 0x0080)
        .nn(2, "lonely").atn(2, 16, 8)
        .bb(4, 0, "main", {6, 88, 0x8000})
        .nn(3, "local").atn(3, 16, 1, {2})
        .bb(6, 0, "inner", {0, 0, 0x8010})
        .nn(4, "deep").atn(4, 16, 2, {1})
        .be(0x801F)
        .be(0x803F)
        .be();
    d.bb(5, 0, "main.c")
        .atn(0, 0, 7, {10, 1}).asn(0, 0x8000)
        .bb(5, 0, "defs.h")
        .atn(0, 0, 7, {3, 1}).asn(0, 0x8004)
        .be()
        .atn(0, 0, 7, {11, 1}).asn(0, 0x8008)
        .be();
    d.bb(10, 0, "startup").bb(3, 0, "x").be().raw({0x12, 0x34}).be();
    p.external.ni(1, "g_ext").ati(1, 5, 8).asi(1, 0x90).ni(2, "g_other").asi(2, 0x92).ati(2, 6, 19);
    write(folder, "debug_module.695", assemble_ieee695(p));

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
