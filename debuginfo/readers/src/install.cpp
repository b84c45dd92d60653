/*
 * Puts the IEEE 695, ELF/DWARF and ImageCraft readers into loader slots 2 to 4, each built with
 * the same host.
 */
#include "debuginfo/loader.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/readers/ieee695_reader.h"
#include "debuginfo/readers/imagecraft_reader.h"
#include "debuginfo/readers/reader_host.h"

namespace varnok::debuginfo {

void install_reader_modules(DebugInfoLoader& loader, const ReaderHost& host, ElfReaderOptions elf_options) {
    // Skipped when slot 1 is already filled, so a repeated call just replaces slots 2 to 4.
    if (!loader.reader_module(1)) loader.register_reader_modules();
    loader.set_reader_module(2, std::make_unique<Ieee695Reader>(host));
    loader.set_reader_module(3, std::make_unique<ElfDwarfReader>(host, std::move(elf_options)));
    loader.set_reader_module(4, std::make_unique<ImageCraftReader>(host));
}

}  // namespace varnok::debuginfo
