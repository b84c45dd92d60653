/*
 * Builds the HCS08 windows over one command set and answers its window requests. CPU refreshes go
 * through the CPU model, and the display hook is called just when a label text changed. The stack,
 * trace and setup requests gather their data from the command set at the time of the call. Display
 * itself is left to virtual hooks, so the same control path runs with or without a visible window.
 */
#include "windows/hcs08/hcs08_window_set.h"

#include <array>
#include <memory>

#include "debuginfo/map_facade.h"

namespace varnok::hcs08 {

namespace {

ui::DataWindowParts data_windows(Hcs08CommandSet& commands, debuginfo::MapFacade& map,
                                 debuginfo::DebugInfoLoader& loader) {
    ui::DataWindowParts parts{map, loader, &commands.debug_target(), {}, {}, {}};
    parts.memory.memory_start = 0;
    parts.memory.memory_end = 0xFFFF;
    // A listing memory window serves the register areas from block reads as well.
    Hcs08MemoryAccess* memory = &commands.memory();
    // Turning this on saves both flags and forces the first; turning it off puts both back. The
    // shared pointer lets copies of the callback use one saved pair. On and off must alternate,
    // since a second on would save the forced value as the one to restore.
    parts.memory.whole_block = [memory, saved = std::make_shared<std::array<bool, 2>>()](bool on) {
        if (on) {
            (*saved)[0] = memory->register_caching[0];
            (*saved)[1] = memory->register_caching[1];
            memory->register_caching[0] = true;
        } else {
            memory->register_caching[0] = (*saved)[0];
            memory->register_caching[1] = (*saved)[1];
        }
    };
    parts.stack.element_bytes = 2;
    parts.stack.address_mask = 0xFFFF;
    parts.stack.stack_pointer = [&commands] { return std::uint32_t{commands.registers().sp}; };
    parts.register_command = [](const std::string& name) { return Hcs08WindowSet::register_command(name); };
    return parts;
}

}  // namespace

// The base constructor receives the host first, so code_host() can be cast back to its real type
// for host_. Later members build on one another: assembler_ needs operands_, and asm_window_ needs
// assembler_, so their declaration order matters.
Hcs08WindowSet::Hcs08WindowSet(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader)
    : DebuggerWindowSet(commands, std::make_unique<Hcs08CodeWindowHost>(commands, map, loader),
                        data_windows(commands, map, loader)),
      commands_(commands),
      host_(static_cast<Hcs08CodeWindowHost&>(code_host())),
      cpu_(commands.registers()),
      operands_(commands.loop().parameters()),
      assembler_(commands.memory(), operands_),
      asm_window_(assembler_, commands.loop(), [this] { refresh_code_windows_forced(); }) {
    set_line_assembler(asm_window_);
    set_register_file_prefixes({"HCS08"});
}

Hcs08WindowSet::~Hcs08WindowSet() = default;

void Hcs08WindowSet::redraw_cpu_window() {
    const auto changed = cpu_.refresh(commands_.loop().state().target_running);
    if (!changed.empty()) cpu_window_changed(changed);
}

std::optional<std::string> Hcs08WindowSet::register_command(const std::string& name) {
    // The debug register names of the HCS08 as the register commands spell them ("H" alone
    // is the half-carry flag's command, so the index register's high byte is HREG).
    for (const char* plain : {"A", "X", "SP", "PC", "CCR"})
        if (name == plain) return name;
    if (name == "H") return std::string("HREG");
    return std::nullopt;
}

void Hcs08WindowSet::show_stack_window_modal() {
    StackView view = build_stack_view(commands_.registers().sp, commands_.memory());
    show_stack_view(view);
}

void Hcs08WindowSet::show_cpu_pc() {
    if (cpu_.show_pc()) cpu_window_changed({CpuField::pc});
}

void Hcs08WindowSet::snapshot_cpu_window(StatusOutput& status) {
    for (const auto& line : cpu_.snapshot_lines()) status.write_log_banner(line);
}

std::string Hcs08WindowSet::listing_line(std::uint32_t pc) {
    std::uint32_t address = pc;
    return commands_.disassembler().disassemble_line(address);
}

std::vector<std::string> Hcs08WindowSet::trace_lines(int pad_to) {
    host_.begin_listing_reads(0);
    // The destructor ends the listing reads after the lines are built, and also if building them
    // throws.
    struct End {
        ui::SessionCodeWindowHost& host;
        ~End() { host.end_listing_reads(0); }
    } end{host_};
    return commands_.trace_ring().window_lines([this](std::uint32_t pc) { return listing_line(pc); }, pad_to);
}

void Hcs08WindowSet::show_bsa_setup() {
    DebugModule& dbg = commands_.debug_module();
    BsaSetupModel model(dbg.setup());
    // The dialog edits a separate model, so closing it without execute leaves the stored setup as
    // it was.
    if (run_bsa_setup(model)) dbg.store_setup(model.execute(dbg.setup()));
}

}  // namespace varnok::hcs08
