#pragma once
// The loader front end: asks the reader modules in turn which one takes a file, frees the
// store, lets the winner deliver object records and debug information, sorts the store
// for lookups and reports the outcome as status lines.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "debuginfo/debug_context.h"
#include "debuginfo/names.h"
#include "debuginfo/reader_module.h"
#include "debuginfo/register_map.h"
#include "debuginfo/srec_map_reader.h"
#include "debuginfo/store.h"

namespace varnok::debuginfo {

// Slots of the probing order; the ELF/DWARF, IEEE-695 and ImageCraft readers plug into
// theirs with set_reader_module().
inline constexpr std::size_t kReaderModuleCount = 4;

enum class LoadMode : std::uint8_t {
    objects_only = 0,  // object records only (debug information is freed all the same)
    objects_and_debug = 2,
};

struct LoaderOptions {
    TextSet texts = TextSet::debugger;
    SrecMapVariant srec_variant = SrecMapVariant::debugger;
    // Where test.dat, load.dat and the dumps go (the config folder in programs).
    std::filesystem::path diagnostics_dir{};
    // IEEE695.INI (found beside the program in the config or data folder); empty: none.
    std::filesystem::path ieee695_ini{};
};

// Windows and dialogs the front end tells about a load; every hook is optional.
struct LoaderHooks {
    // Asks for a file when the load command names none; nullopt when the user gives up.
    std::function<std::optional<std::string>(std::string_view title, std::string_view filter)> choose_file{};
    // The symbol list windows: fill from the store (true) or reset to empty (false).
    std::function<void(bool fill)> symbol_lists{};
    // The variables window updates its list controls.
    std::function<void()> variables_window_update{};
};

class DebugInfoLoader {
public:
    DebugInfoLoader(DebugInfoContext& context, DebugStore& store, RegisterMap& registers,
                    LoaderOptions options = {});
    ~DebugInfoLoader();

    void set_hooks(LoaderHooks hooks) { hooks_ = std::move(hooks); }
    // Module 1 is the S-record/MAP reader; slots 2 to 4 stay empty until given.
    void register_reader_modules();
    void set_reader_module(std::size_t slot, std::unique_ptr<ReaderModule> module);
    ReaderModule* reader_module(std::size_t slot) const;

    // Start-up: modules, load-dialog filter, register enumeration, pointer sizes 2 and 4
    // unless IEEE695.INI gives its own.
    void load_dialog_init();
    void close_load_trace_file();

    LoadFileType detect_load_file_type();
    bool load_object_file(std::string_view name, LoadMode mode);
    // HLOADMAP (mode 1, taken as 2) and LOAD (mode 2); the caller has cleared the maps.
    // `accept`, when given, sees the loaded records before the load reports success: false
    // makes it a failed load that `accept` has explained.
    bool load_object_file_command(std::string name, int mode, const std::function<bool()>& accept = {});
    void clear_debug_information();

    const std::string& load_dialog_filter() const { return filter_; }
    LoadFileType load_file_type() const { return load_file_type_; }
    void set_load_file_type(LoadFileType t) { load_file_type_ = t; }
    bool initialised() const { return initialised_; }
    const std::string& source_directory() const { return source_directory_; }
    const std::filesystem::path& last_loaded_file() const { return last_file_; }

    // The map-loaded flag shared with the maps.
    bool map_loaded() const { return map_loaded_; }
    void set_map_loaded(bool on) { map_loaded_ = on; }

    // DEBUG1: turns on test.dat, load.dat and the dumps (test.dat is created with its first
    // line, once per run).
    void set_loader_debug(bool on);
    bool loader_debug() const { return debug_; }
    // FINDVAR's evaluation trace to the status window.
    bool evaluation_trace = false;
    // test.dat while it is open (type-resolution traces write here too).
    void trace_line(std::string_view text);
    bool trace_open() const { return test_dat_.is_open(); }

    std::uint64_t records_read() const { return records_read_; }
    std::uint64_t bytes_read() const { return bytes_read_; }
    std::size_t source_file_count() const { return source_file_count_; }

    DebugStore& store() { return store_; }
    RegisterMap& registers() { return registers_; }
    DebugInfoContext& context() { return context_; }
    TextSet texts() const { return options_.texts; }
    // Files read from disk over all loads (each load reads each file once).
    std::size_t file_reads() const { return files_.reads(); }

private:
    void status(std::string_view text);
    void trace_text(std::string_view text);

    DebugInfoContext& context_;
    DebugStore& store_;
    RegisterMap& registers_;
    LoaderOptions options_;
    LoaderHooks hooks_;
    std::array<std::unique_ptr<ReaderModule>, kReaderModuleCount> modules_;
    ReaderState state_;
    LoadFiles files_;  // the running load's files, read once each
    LoadFileType load_file_type_ = LoadFileType::srec_map;
    std::size_t current_module_ = 0;
    bool initialised_ = false;
    bool debug_ = false;
    bool map_loaded_ = false;
    std::string filter_;
    std::string source_directory_;
    std::filesystem::path last_file_;
    std::ofstream test_dat_;
    bool test_dat_made_ = false;  // test.dat is written from the start once per run, then added to
    bool trace_file();            // test.dat, opened when the flag is on and there is a line for it
    std::uint64_t records_read_ = 0;
    std::uint64_t bytes_read_ = 0;
    std::size_t source_file_count_ = 0;
};

}  // namespace varnok::debuginfo
