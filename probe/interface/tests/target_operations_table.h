#pragma once
// One table of operations every core's target operation table must pass on its simulated
// part: the tests of each family run it over their own layer with a few bytes of that core's
// code. What the table proves is the contract the layers above rely on: values written come
// back at every access size and by block, registers by number and by name, a step moves the
// PC by one instruction, a hardware breakpoint stops a run, a running loop halts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "probe/interface/debug_target.h"

namespace varnok::testing {

// A core's side of the table: free RAM and three pieces of its machine code.
struct CoreProgram {
    std::uint32_t ram = 0;                 // at least 64 free bytes
    std::vector<std::uint8_t> two_nops;    // two one-instruction no-operations
    unsigned nop_size = 0;
    std::vector<std::uint8_t> self_loop;   // a branch to itself
    std::string scratch_register;          // a general register the test may change
    // Lets time pass on the simulated part (a run needs it to reach a breakpoint).
    std::function<void()> let_run;
};

inline std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, unsigned size) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = v << 8 | b[at + i];
    return v;
}

inline void set_pc(TargetOperations& t, std::uint32_t pc) { ASSERT_TRUE(t.write_register(t.pc_register(), pc)); }

inline std::uint32_t pc_of(TargetOperations& t) {
    const auto pc = t.read_register(t.pc_register());
    EXPECT_TRUE(pc.has_value());
    return pc.value_or(0xDEADBEEF);
}

struct TableOperation {
    const char* name;
    std::function<void(TargetOperations&, const CoreProgram&)> run;
};

inline const std::vector<TableOperation>& target_operation_table() {
    static const std::vector<TableOperation> table = {
        {"memory by access size",
         [](TargetOperations& t, const CoreProgram& p) {
             struct Case {
                 AccessSize size;
                 std::uint32_t offset;
                 std::uint32_t value;
             };
             for (const Case c : {Case{AccessSize::byte, 0, 0xA5}, Case{AccessSize::word, 2, 0x1234},
                                  Case{AccessSize::longword, 4, 0x89ABCDEF}}) {
                 ASSERT_TRUE(t.write_memory(p.ram + c.offset, c.size, c.value));
                 EXPECT_EQ(t.read_memory(p.ram + c.offset, c.size), c.value) << int(c.size);
             }
             // Big-endian on every core: the long's first byte is its top one.
             EXPECT_EQ(t.read_memory(p.ram + 4, AccessSize::byte), 0x89u);
             EXPECT_EQ(t.read_memory(p.ram + 6, AccessSize::word), 0xCDEFu);
         }},
        {"memory by block",
         [](TargetOperations& t, const CoreProgram& p) {
             std::vector<std::uint8_t> data(40);
             for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x30 + 7 * i);
             // An odd start and length: the cores' block paths must handle the ragged ends.
             ASSERT_TRUE(t.write_block(p.ram + 9, data));
             std::vector<std::uint8_t> back(data.size());
             ASSERT_TRUE(t.read_block(p.ram + 9, back));
             EXPECT_EQ(back, data);
             EXPECT_EQ(t.read_memory(p.ram + 9 + 5, AccessSize::byte), data[5]);
             std::vector<std::uint8_t> none;
             EXPECT_TRUE(t.read_block(p.ram, none));
         }},
        {"registers by number and name",
         [](TargetOperations& t, const CoreProgram& p) {
             const auto regs = t.registers();
             ASSERT_FALSE(regs.empty());
             const auto n = t.register_number(p.scratch_register);
             ASSERT_TRUE(n.has_value()) << p.scratch_register;
             // Any letter case names it.
             std::string lower = p.scratch_register;
             for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             EXPECT_EQ(t.register_number(lower), n);
             const std::uint32_t mask = regs[*n].width >= 32 ? 0xFFFFFFFFu : (1u << regs[*n].width) - 1;
             ASSERT_TRUE(t.write_register(*n, 0x5AC3E10Fu & mask));
             EXPECT_EQ(t.read_register(*n), 0x5AC3E10Fu & mask);
             std::vector<std::uint32_t> all(regs.size());
             ASSERT_TRUE(t.read_all_registers(all));
             for (unsigned i = 0; i < regs.size(); ++i)
                 EXPECT_EQ(all[i], t.read_register(i).value_or(0xFFFFFFFF)) << regs[i].name;
             EXPECT_FALSE(t.register_number("NO_SUCH").has_value());
             EXPECT_FALSE(t.read_register(static_cast<unsigned>(regs.size())).has_value());
             EXPECT_FALSE(t.write_register(static_cast<unsigned>(regs.size()), 0));
             std::vector<std::uint32_t> short_span(regs.size() - 1);
             EXPECT_FALSE(t.read_all_registers(short_span));
         }},
        {"a step moves the PC by one instruction",
         [](TargetOperations& t, const CoreProgram& p) {
             ASSERT_TRUE(t.write_block(p.ram, p.two_nops));
             set_pc(t, p.ram);
             ASSERT_TRUE(t.step());
             EXPECT_EQ(pc_of(t), p.ram + p.nop_size);
             EXPECT_EQ(t.status(), TargetState::halted);
         }},
        {"a hardware breakpoint stops a run",
         [](TargetOperations& t, const CoreProgram& p) {
             ASSERT_GE(t.hardware_breakpoint_slots(), 1u);
             std::vector<std::uint8_t> code = p.two_nops;
             code.insert(code.end(), p.self_loop.begin(), p.self_loop.end());
             ASSERT_TRUE(t.write_block(p.ram, code));
             const std::uint32_t stop = p.ram + p.nop_size;
             ASSERT_TRUE(t.set_hardware_breakpoint(0, stop));
             set_pc(t, p.ram);
             t.resume();
             for (int i = 0; i < 50 && t.status() != TargetState::halted; ++i) p.let_run();
             EXPECT_EQ(t.status(), TargetState::halted);
             EXPECT_EQ(pc_of(t), stop);
             EXPECT_TRUE(t.clear_hardware_breakpoint(0));
             EXPECT_FALSE(t.set_hardware_breakpoint(t.hardware_breakpoint_slots(), stop));
         }},
        {"a running loop halts",
         [](TargetOperations& t, const CoreProgram& p) {
             ASSERT_TRUE(t.write_block(p.ram + 32, p.self_loop));
             set_pc(t, p.ram + 32);
             t.resume();
             p.let_run();
             EXPECT_EQ(t.status(), TargetState::running);
             ASSERT_TRUE(t.halt());
             EXPECT_EQ(t.status(), TargetState::halted);
             EXPECT_EQ(pc_of(t), p.ram + 32);
         }},
        {"reset halts in background mode",
         [](TargetOperations& t, const CoreProgram&) {
             EXPECT_TRUE(t.reset());
             EXPECT_EQ(t.status(), TargetState::halted);
         }},
    };
    return table;
}

// Connects, then runs every operation of the table in order.
inline void run_target_operation_table(TargetOperations& t, const CoreProgram& p) {
    SCOPED_TRACE(std::string(t.core_name()));
    ASSERT_TRUE(t.connect());
    ASSERT_EQ(t.status(), TargetState::halted);
    for (const TableOperation& op : target_operation_table()) {
        SCOPED_TRACE(op.name);
        op.run(t, p);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace varnok::testing
