// The core against traces recorded from an independent HC08/HCS08 simulator
// (fixtures/make_traces.py writes them; CI only reads the committed files).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/hcs08/bus.h"
#include "sim/hcs08/cpu.h"
#include "sim/hcs08/opcodes.h"

namespace varnok::sim::hcs08 {
namespace {

constexpr unsigned kWindow = 0x400;

std::string fixture_path(const std::string& name) {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::string(root ? root : ".") + "/sim/hcs08/tests/fixtures/" + name;
}

// Same hash as make_traces.py: the window's initial contents for a case seed.
std::uint8_t fill_byte(std::uint32_t seed, std::uint32_t addr) {
    std::uint32_t h = addr * 0x9E3779B1u + seed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<std::uint8_t>(h);
}

std::vector<std::uint8_t> hex_bytes(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

Registers parse_regs(const std::string& s) {
    // A,H,X,CCR,SP,PC
    std::array<unsigned, 6> v{};
    std::istringstream in(s);
    std::string part;
    for (auto& x : v) {
        std::getline(in, part, ',');
        x = static_cast<unsigned>(std::stoul(part, nullptr, 16));
    }
    Registers r;
    r.a = static_cast<std::uint8_t>(v[0]);
    r.h = static_cast<std::uint8_t>(v[1]);
    r.x = static_cast<std::uint8_t>(v[2]);
    r.ccr = static_cast<std::uint8_t>(v[3]);
    r.sp = static_cast<std::uint16_t>(v[4]);
    r.pc = static_cast<std::uint16_t>(v[5]);
    return r;
}

std::map<unsigned, std::uint8_t> parse_pairs(const std::string& s) {
    std::map<unsigned, std::uint8_t> out;
    if (s == "-")
        return out;
    std::istringstream in(s);
    std::string item;
    while (std::getline(in, item, ';')) {
        const auto eq = item.find('=');
        out[static_cast<unsigned>(std::stoul(item.substr(0, eq), nullptr, 16))] =
            static_cast<std::uint8_t>(std::stoul(item.substr(eq + 1), nullptr, 16));
    }
    return out;
}

std::string field(const std::string& line, const std::string& key) {
    const auto p = line.find(" " + key + "=");
    if (p == std::string::npos)
        return {};
    const auto start = p + key.size() + 2;
    const auto end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string reg_text(const Registers& r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "A=%02X H=%02X X=%02X CCR=%02X SP=%04X PC=%04X", r.a, r.h, r.x, r.ccr, r.sp,
                  r.pc);
    return buf;
}

struct FlatMachine {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000, 0);
    Bus bus;
    Cpu cpu{bus};
    FlatMachine() { bus.map_ram(0, 0x10000, memory.data()); }
};

// Places where the reference simulator departs from the published instruction set. The
// comparison leaves out what the reference gets wrong; our behaviour there is pinned by the
// unit tests in cpu_test.cpp.
struct Comparison {
    std::uint8_t ccr_mask = 0;   // CCR bits not compared
    bool compare_a = true;
    std::uint16_t sp_mask = 0;   // SP bits not compared
    bool compare_memory = true;
};

Comparison comparison_for(const std::vector<std::uint8_t>& code, const Registers& in) {
    Comparison c;
    const std::uint8_t op = code[0];
    const std::uint8_t op2 = code.size() > 1 ? code[1] : 0;
    // DBNZ changes V, N and Z in the reference; DBNZ affects no flags.
    if (op == 0x3B || op == 0x4B || op == 0x5B || op == 0x6B || op == 0x7B || (op == 0x9E && op2 == 0x6B))
        c.ccr_mask = ccr::V | ccr::N | ccr::Z;
    // DAA in the reference leaves many sums unadjusted (0x39 + 0x27 = 0x60 stays 0x60, 0x07 + 0x07
    // = 0x0E stays 0x0E); DAA is checked against decimal arithmetic in cpu_test.cpp instead.
    if (op == 0x72) {
        c.compare_a = false;
        c.ccr_mask = ccr::V | ccr::N | ccr::Z | ccr::C;
    }
    // SWI leaves I clear in the reference; SWI masks interrupts like any interrupt entry.
    if (op == 0x83)
        c.ccr_mask = ccr::I;
    // RSP loads 0x00FF into SP in the reference; it only sets the low byte to 0xFF.
    if (op == 0x9C)
        c.sp_mask = 0xFF00;
    // Stores through oprx16,X and oprx16,SP whose address passes 0xFFFF are lost in the
    // reference; the address wraps to the bottom of memory.
    const bool ix2_store = (op == 0xD7 || op == 0xDF) && code.size() >= 3 &&
                           in.hx() + (code[1] << 8 | code[2]) > 0xFFFF;
    const bool sp2_store = op == 0x9E && (op2 == 0xD7 || op2 == 0xDF) && code.size() >= 4 &&
                           in.sp + (code[2] << 8 | code[3]) > 0xFFFF;
    if (ix2_store || sp2_store)
        c.compare_memory = false;
    return c;
}

bool same_state(Registers want, Registers got, const Comparison& c) {
    want.ccr &= static_cast<std::uint8_t>(~c.ccr_mask);
    got.ccr &= static_cast<std::uint8_t>(~c.ccr_mask);
    want.sp &= static_cast<std::uint16_t>(~c.sp_mask);
    got.sp &= static_cast<std::uint16_t>(~c.sp_mask);
    if (!c.compare_a)
        want.a = got.a;
    return want == got;
}

TEST(CpuReference, EverySingleStepMatchesTheReferenceSimulator) {
    std::ifstream in(fixture_path("cpu_single_steps.txt"));
    ASSERT_TRUE(in) << "missing fixture cpu_single_steps.txt";
    std::string line;
    unsigned cases = 0;
    std::set<unsigned> covered;
    std::map<std::string, unsigned> failures_per_opcode;
    std::vector<std::string> first_failures;
    FlatMachine m;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::string code_text = line.substr(0, line.find(' '));
        const auto code = hex_bytes(code_text);
        const auto seed = static_cast<std::uint32_t>(std::stoul(field(line, "seed")));
        const Registers in_regs = parse_regs(field(line, "in"));
        const Registers want = parse_regs(field(line, "out"));
        const auto pokes = parse_pairs(field(line, "pokes"));
        const auto want_mem = parse_pairs(field(line, "mem"));

        std::vector<std::uint8_t> initial(kWindow);
        for (unsigned a = 0; a < kWindow; ++a)
            initial[a] = fill_byte(seed, a);
        for (const auto& [a, v] : pokes) {
            if (a < kWindow)
                initial[a] = v;
        }
        std::copy(initial.begin(), initial.end(), m.memory.begin());
        for (const auto& [a, v] : pokes)
            m.memory[a] = v;
        for (std::size_t i = 0; i < code.size(); ++i)
            m.memory[(in_regs.pc + i) & 0xFFFF] = code[i];
        m.cpu.regs() = in_regs;
        m.cpu.set_power_state(PowerState::Run);
        m.cpu.step();
        Registers got = m.cpu.regs();

        const Comparison cmp = comparison_for(code, in_regs);

        std::map<unsigned, std::uint8_t> got_mem;
        for (unsigned a = 0; a < kWindow; ++a) {
            if (m.memory[a] != initial[a])
                got_mem[a] = m.memory[a];
        }
        ++cases;
        covered.insert(code[0] == kPagePrefix ? 0x9E00u | code[1] : code[0]);
        if (!same_state(want, got, cmp) || (cmp.compare_memory && got_mem != want_mem)) {
            const std::string key = code[0] == kPagePrefix ? code_text.substr(0, 4) : code_text.substr(0, 2);
            if (failures_per_opcode[key]++ < 1 && first_failures.size() < 40) {
                std::ostringstream msg;
                msg << code_text << " from " << reg_text(in_regs) << "\n   want " << reg_text(want) << " mem";
                for (const auto& [a, v] : want_mem)
                    msg << " " << std::hex << a << "=" << unsigned(v);
                msg << "\n   got  " << reg_text(got) << " mem";
                for (const auto& [a, v] : got_mem)
                    msg << " " << std::hex << a << "=" << unsigned(v);
                first_failures.push_back(msg.str());
            }
        }
    }
    EXPECT_GT(cases, 3000u);
    for (const auto& f : first_failures)
        ADD_FAILURE() << f;
    EXPECT_TRUE(failures_per_opcode.empty()) << failures_per_opcode.size() << " opcodes disagree";

    // Every legal opcode except BGND (unknown to the reference) appears in the fixture.
    for (unsigned op = 0; op < 256; ++op) {
        const auto& info = first_page_opcodes()[op];
        if (op == kPagePrefix || op == 0x82 || info.mode == AddrMode::Illegal)
            continue;
        EXPECT_TRUE(covered.count(op)) << "opcode " << std::hex << op << " has no reference case";
    }
    for (unsigned op = 0; op < 256; ++op) {
        if (prefix_page_opcodes()[op].mode == AddrMode::Illegal)
            continue;
        EXPECT_TRUE(covered.count(0x9E00u | op)) << "opcode 9e " << std::hex << op << " has no reference case";
    }
}

TEST(CpuReference, ProgramsStepLikeTheReferenceSimulator) {
    std::ifstream in(fixture_path("cpu_streams.txt"));
    ASSERT_TRUE(in) << "missing fixture cpu_streams.txt";
    std::string line;
    std::unique_ptr<FlatMachine> m;
    std::string program;
    unsigned step_no = 0, programs = 0, mismatches = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "program") {
            words >> program;
            m = std::make_unique<FlatMachine>();
            step_no = 0;
            ++programs;
        } else if (kind == "image") {
            std::string run;
            words >> run;
            const auto eq = run.find('=');
            auto addr = static_cast<unsigned>(std::stoul(run.substr(0, eq), nullptr, 16));
            for (auto b : hex_bytes(run.substr(eq + 1)))
                m->memory[addr++ & 0xFFFF] = b;
            m->cpu.regs() = Registers{};
            m->cpu.regs().pc = static_cast<std::uint16_t>(m->memory[0xFFFE] << 8 | m->memory[0xFFFF]);
        } else if (kind == "step") {
            std::string regs;
            words >> regs;
            const Registers want = parse_regs(regs);
            const Registers before = m->cpu.regs();
            std::vector<std::uint8_t> code;
            for (unsigned i = 0; i < 4; ++i)
                code.push_back(m->memory[(before.pc + i) & 0xFFFF]);
            m->cpu.step();
            ++step_no;
            if (!same_state(want, m->cpu.regs(), comparison_for(code, before)) && mismatches++ < 5)
                ADD_FAILURE() << program << " step " << step_no << ": want " << reg_text(want) << " got "
                              << reg_text(m->cpu.regs());
            // Continue from the reference state, so a known deviation does not cascade.
            m->cpu.regs() = want;
        }
    }
    EXPECT_GE(programs, 2u);
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
} // namespace varnok::sim::hcs08

namespace varnok::sim::hcs08 {
namespace {

// Lengths and cycle counts against the assembler's listing, a table kept apart from ours.
// The listing departs from the published counts in two places, left out here: it gives 4
// cycles for BSET/BCLR except BSET 0 (5 for all eight bit positions of both: the instructions
// differ only in the bit number), and 6 for MOV opr8a,opr8a (5).
bool assembler_listing_is_wrong(const std::vector<std::uint8_t>& code) {
    return (code[0] >= 0x11 && code[0] <= 0x1F) || code[0] == 0x4E;
}

TEST(CpuReference, LengthsAndCyclesAgreeWithTheAssemblerListing) {
    std::ifstream in(fixture_path("cpu_cycles_assembler.txt"));
    ASSERT_TRUE(in) << "missing fixture cpu_cycles_assembler.txt";
    std::string line;
    unsigned forms = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string code_text;
        unsigned cycles = 0;
        words >> code_text >> cycles;
        const auto code = hex_bytes(code_text);
        const OpcodeInfo& info = opcode_info(code[0], code.size() > 1 ? code[1] : 0);
        ++forms;
        ASSERT_NE(info.mnemonic, nullptr) << code_text;
        EXPECT_EQ(info.length, code.size()) << code_text << " " << info.mnemonic;
        if (!assembler_listing_is_wrong(code)) {
            EXPECT_EQ(info.cycles, cycles) << code_text << " " << info.mnemonic;
        }
    }
    EXPECT_GT(forms, 280u);
}

} // namespace
} // namespace varnok::sim::hcs08
