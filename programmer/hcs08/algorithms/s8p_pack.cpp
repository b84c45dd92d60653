// Packs a programming-algorithm file: the keyword lines, then the S1/S2/S3 records of the
// assembled routines (header and end records are left out), then the end mark 0x1A and the
// CRC-16 of the text, low byte first, that the programmer checks.
//
//   s8p_pack <keyword lines> <routines.s19> <output.S8P>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "programmer/common/utilities.h"

namespace {

bool read_lines(const char* path, std::string& text, bool records_only) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "s8p_pack: cannot read " << path << "\n";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (records_only && !(line.size() > 2 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3')) continue;
        text += line + "\n";
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: s8p_pack <keyword lines> <routines.s19> <output.S8P>\n";
        return 2;
    }
    std::string text;
    if (!read_lines(argv[1], text, false) || !read_lines(argv[2], text, true)) return 1;
    const std::uint16_t crc = varnok::programmer::text_crc16(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << text << '\x1A' << static_cast<char>(crc & 0xFF) << static_cast<char>(crc >> 8);
    out.close();
    if (!out) {
        std::cerr << "s8p_pack: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
