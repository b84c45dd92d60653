// The debug information a debugger program builds: every reader module in its probing
// order, the register numbering the file's compiler uses, nested command lines and the
// load-address question.
#include <gtest/gtest.h>

#include "debuginfo/readers/debug_information.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/readers/ieee695_reader.h"
#include "debuginfo/readers/imagecraft_reader.h"
#include "reader_test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::readers_fixture;

class ScriptedQuestion final : public LoadAddressQuestion {
public:
    LoadAddressAnswer ask() override {
        ++asked;
        return answer;
    }
    int asked = 0;
    LoadAddressAnswer answer{};
};

struct Program : testing::SessionFixture {
    std::vector<std::string> commands;
    ScriptedQuestion question;
    std::unique_ptr<DebugInformation> info = make();

    std::unique_ptr<DebugInformation> make() {
        DebugInformationSetup setup;
        setup.registers = make_hcs08_register_map();
        setup.execute_command_line = [this](std::string_view line) { commands.emplace_back(line); };
        setup.load_address_question = &question;
        return std::make_unique<DebugInformation>(context, std::move(setup));
    }
    bool load(const std::string& fixture) {
        return info->loader().load_object_file_command(readers_fixture(fixture).string(), 2);
    }
};

TEST(DebugInformation, AllFourReadersInTheirProbingOrder) {
    Program p;
    DebugInfoLoader& loader = p.info->loader();
    EXPECT_NE(dynamic_cast<SrecMapReader*>(loader.reader_module(1)), nullptr);
    EXPECT_NE(dynamic_cast<Ieee695Reader*>(loader.reader_module(2)), nullptr);
    EXPECT_NE(dynamic_cast<ElfDwarfReader*>(loader.reader_module(3)), nullptr);
    EXPECT_NE(dynamic_cast<ImageCraftReader*>(loader.reader_module(4)), nullptr);
}

TEST(DebugInformation, RegisterNumberingFollowsTheFilesCompiler) {
    Program p;
    const RegisterMap& registers = p.info->registers();
    struct Step {
        const char* file;
        LoadFileType type;
        const char* register1;  // sdcc: H; the standard numbering has no register 1
        const char* register6;  // the standard numbering's H
    };
    const Step steps[] = {
        {"s08_static.elf", LoadFileType::elf, "H", ""},
        {"cf_o0.elf", LoadFileType::elf, "", "H"},
        {"s08_stack.elf", LoadFileType::elf, "H", ""},
        {"blink.dbg", LoadFileType::imagecraft, "", "H"},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(p.load(s.file)) << s.file << "\n" << ::testing::PrintToString(p.lines());
        EXPECT_EQ(p.info->loader().load_file_type(), s.type) << s.file;
        EXPECT_EQ(registers.dwarf_register_name(1), s.register1) << s.file;
        EXPECT_EQ(registers.dwarf_register_name(6), s.register6) << s.file;
    }
}

TEST(DebugInformation, LabelsOfAnElfFileAndTheLoadAddressQuestion) {
    Program p;
    p.info->map().debug_info_active = true;  // as LOAD and HLOADMAP set it
    // gcc's file loads its data behind the code: the question is asked once per load.
    ASSERT_TRUE(p.load("cf_o0.elf"));
    EXPECT_EQ(p.question.asked, 1);
    EXPECT_EQ(p.info->map().map_label_to_address("add_points"), 0u);
    ASSERT_TRUE(p.load("s08_static.elf"));
    // Functions are found from anywhere, also before the PC enters their unit; a name the
    // file does not hold is not.
    std::uint32_t pc = 0;
    p.info->map().set_program_counter_source([&pc] { return pc; });
    EXPECT_EQ(p.info->map().map_label_to_address("fill"), 0x806Bu);
    EXPECT_EQ(p.info->map().map_label_to_address("main"), 0x80A7u);
    EXPECT_EQ(p.info->map().map_label_to_address("no_such_label"), std::nullopt);
    pc = 0x80A7;
    EXPECT_EQ(p.info->map().map_label_to_address("fill"), 0x806Bu);
    EXPECT_EQ(p.info->map().map_address_to_label(0x806B), "fill");
    EXPECT_EQ(p.info->map().map_address_to_label(0x806C), "806C");
}

}  // namespace
}  // namespace varnok::debuginfo
