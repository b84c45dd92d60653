#pragma once
// What the ELF/DWARF, IEEE-695 and ImageCraft readers need from the program around them:
// status lines, a command line to run ("pc ..."), the pointer sizes of the register map and
// the load-address question. Every part is optional; tests fill in what they look at.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/debug_context.h"
#include "debuginfo/load_address_question.h"

namespace varnok::debuginfo {

class RegisterMap;
class DebugInfoLoader;

struct ReaderHost {
    // Status lines go to its status output.
    DebugInfoContext* context = nullptr;
    // Small and large pointer sizes (2 and 4 when none is given).
    const RegisterMap* registers = nullptr;
    // Runs one command line through the command interpreter ("pc 00008000   ;..."). The
    // load is itself a running command: the interpreter runs the line as a nested one.
    std::function<void(std::string_view)> execute_command_line{};
    // Asks whether p_paddr is to be used. Without a hook the answer is Yes (the choice the
    // GNU tools need) and nothing is remembered.
    std::function<LoadAddressAnswer()> ask_load_address_field{};
    // Told the producer text of the first compilation unit of every ELF file that loads
    // (the program picks the register numbering that producer writes).
    std::function<void(std::string_view producer)> producer_detected{};

    void status(std::string_view text) const;
    void run_command(std::string_view line) const;
    int small_pointer_size() const;
    int large_pointer_size() const;
};

// The existing file a load name means (any letter case, "\" or "/"); nullopt when none.
// Names holding "*" or "?" name no file.
std::optional<std::filesystem::path> find_load_file(std::string_view name);
// The file a reader opens for `load_name`: the name as given, else with the format's
// `extension` forced on it. `file_name` is left holding the name tried last, which the
// "does not exist" text quotes.
std::optional<std::filesystem::path> locate_load_file(std::string_view load_name, std::string_view extension,
                                                      std::string& file_name);

// Build flavours of the ELF reader.
struct ElfReaderOptions {
    // e_machine values loaded without the "unknown architecture" warning.
    std::vector<std::uint16_t> silent_machines{71, 58};
    // Runs "pc <e_entry>" after a load (ColdFire builds).
    bool set_pc_after_load = false;

    static ElfReaderOptions hcs08() { return {}; }
    // ColdFire files carry machine 4 (m68k) or 52; both load silently.
    static ElfReaderOptions coldfire() { return {{71, 58, 4, 52}, true}; }
};

// Plugs the IEEE-695 (slot 2), ELF/DWARF (slot 3) and ImageCraft (slot 4) readers into the
// loader's probing order; slot 1 (S-records with a MAP file) is the loader's own.
void install_reader_modules(DebugInfoLoader& loader, const ReaderHost& host,
                            ElfReaderOptions elf_options = ElfReaderOptions::hcs08());

}  // namespace varnok::debuginfo
