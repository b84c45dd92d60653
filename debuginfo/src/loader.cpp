/*
 * Loads an object or debug file by offering it to the reader modules in slot order, then lets the
 * first one that accepts it fill the store. load_dialog_init has to run before load_object_file,
 * which refuses to work until initialised_ is set. Loader and modules exchange the file name,
 * error code and object data through the shared state_. load_object_file_command adds the choice
 * of a file, the caller's approval and the summary around a load.
 */
#include "debuginfo/loader.h"

#include "debuginfo/listing.h"
#include "platform/text.h"
#include "platform/paths.h"
#include "base/status_output.h"

namespace varnok::debuginfo {

using text::hex;

DebugInfoLoader::DebugInfoLoader(DebugInfoContext& context, DebugStore& store, RegisterMap& registers,
                                 LoaderOptions options)
    : context_(context), store_(store), registers_(registers), options_(std::move(options)) {}

DebugInfoLoader::~DebugInfoLoader() { close_load_trace_file(); }

void DebugInfoLoader::status(std::string_view text) { context_.status_line(text); }

bool DebugInfoLoader::trace_file() {
    // Made with its first line: turning the flag on (DEBUG1, DEBUGINT) leaves no empty file.
    if (debug_ && !test_dat_.is_open() && !test_dat_made_ && !options_.diagnostics_dir.empty()) {
        // Set before the open, so a failed open is not repeated for each trace line and a file
        // closed earlier is not truncated by later traces.
        test_dat_made_ = true;
        test_dat_.open(options_.diagnostics_dir / "test.dat", std::ios::out | std::ios::trunc);
    }
    return test_dat_.is_open();
}

void DebugInfoLoader::trace_text(std::string_view text) {
    if (trace_file()) test_dat_ << text;
}

void DebugInfoLoader::trace_line(std::string_view text) {
    if (trace_file()) test_dat_ << text << '\n';
}

void DebugInfoLoader::register_reader_modules() {
    modules_[0] = std::make_unique<SrecMapReader>(options_.srec_variant);
}

void DebugInfoLoader::set_reader_module(std::size_t slot, std::unique_ptr<ReaderModule> module) {
    // Slots count from 1, the array from 0. A module for a slot out of range is destroyed when
    // this returns.
    if (slot >= 1 && slot <= kReaderModuleCount) modules_[slot - 1] = std::move(module);
}

ReaderModule* DebugInfoLoader::reader_module(std::size_t slot) const {
    return slot >= 1 && slot <= kReaderModuleCount ? modules_[slot - 1].get() : nullptr;
}

void DebugInfoLoader::set_loader_debug(bool on) {
    // The flag may go on at any time, not only at start-up, so DEBUG1 actually gives a
    // detection trace at the next load.
    debug_ = on;
}

void DebugInfoLoader::close_load_trace_file() {
    if (test_dat_.is_open()) test_dat_.close();
    // Closing the trace also ends the session: load_dialog_init has to run again before the next
    // load.
    initialised_ = false;
}

// Empties the store, makes sure slot 1 has a reader, and builds the file dialog's filter from the
// modules. The first filter entry joins the patterns of the modules with semicolons; the modules'
// own entries follow it.
void DebugInfoLoader::load_dialog_init() {
    store_.free_debug_records();
    store_.free_object_records();
    // A module already placed in slot 1 is kept.
    if (!modules_[0]) register_reader_modules();
    std::string entries, patterns;
    for (std::size_t i = 0; i < kReaderModuleCount; ++i) {
        if (!modules_[i]) continue;
        modules_[i]->identify(state_);
        std::string entry = modules_[i]->file_filter();
        // Modules that offer the same filter text get one entry between them.
        if (entries.find(entry) != std::string::npos) continue;
        if (!entries.empty()) entries += "|";
        entries += entry;
        // The pattern is what follows the first bar: "Hex files|*.hex" yields "*.hex". An entry
        // without a bar yields an empty pattern.
        auto bar = entry.find('|');
        std::string pat(text::trim(bar == std::string::npos ? std::string_view{} : std::string_view(entry).substr(bar + 1)));
        if (!patterns.empty()) patterns += ";";
        patterns += pat;
    }
    filter_ = "All Debug/Object Files | " + patterns + "|" + entries + "|All Files (*.*)|*.*";
    initialised_ = true;
    registers_.set_pointer_sizes(2, 4);
    // A failure here is reported but does not prevent loading, as initialised_ is already set.
    if (options_.ieee695_ini.empty() || !registers_.read_register_enumeration(options_.ieee695_ini))
        status("Error loading register enumerations. Could not find IEEE695.INI");
}

// Probes the modules in slot order and stops at the first that reports no error, so a lower slot
// wins when two would accept the file. Returns none when no module accepts it, leaving
// load_file_type_ and current_module_ as they were.
LoadFileType DebugInfoLoader::detect_load_file_type() {
    trace_line("TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL");
    for (std::size_t i = 0; i < kReaderModuleCount; ++i) {
        ReaderModule* m = modules_[i].get();
        if (!m) continue;
        // Modules report failure by setting this code, so one left by the previous module would
        // reject a valid file.
        state_.error_code = 0;
        m->probe(state_);
        // Fills in the format name used below. It runs before the error code is tested, so it must
        // not disturb what probe reported.
        m->identify(state_);
        trace_text(hex(i + 1, 2) + " - " + text::fit(state_.format_name, 16) + " - ");
        if (state_.error_code == 0) {
            status(state_.load_name + " detected as file type '" + std::string(text::trim(state_.format_name)) + "'.");
            trace_line("Valid file found.");
            // The probe's hold on the file ends here; load_object_file opens the chosen module
            // again.
            m->close(state_);
            // The file type is the slot number, so the values of LoadFileType and the order of the
            // slots have to agree.
            load_file_type_ = static_cast<LoadFileType>(i + 1);
            current_module_ = i;
            return load_file_type_;
        }
        trace_text("Valid file NOT found.");
        m->error_text(state_);
        trace_line(" Cause = " + state_.error_text);
        m->close(state_);
    }
    trace_line("");
    return LoadFileType::none;
}

// Detects the type, clears what an earlier load left, stores the object records, then reads the
// debug information if the mode asks for it. Returns true when each stage that ran was free of
// errors.
bool DebugInfoLoader::load_object_file(std::string_view name, LoadMode mode) {
    if (!initialised_) return false;
    // Relative names start in the session's working folder.
    std::string effective = normalize_separators(name);
    const std::string working = context_.working_directory();
    // With working folder /work, "prog.elf" becomes "/work/prog.elf"; an absolute name stays as it
    // is.
    if (!effective.empty() && effective.front() != '/' && !working.empty())
        effective = (std::filesystem::path(working) / effective).string();
    state_.load_name = effective;
    // Every module's probe and the open share one read of each file.
    struct LoadFilesInUse {
        ReaderState& state;
        LoadFiles& files;
        // Runs on each return, after the module has been closed on the normal path. It drops the
        // shared files, so a later load reads the disk again, and takes the pointer to them out of
        // state_.
        ~LoadFilesInUse() {
            state.files = nullptr;
            files.clear();
        }
    } in_use{state_, files_};
    state_.files = &files_;
    if (detect_load_file_type() == LoadFileType::none) {
        // Nothing in the store has been cleared yet, so a wrong name leaves the earlier records
        // there.
        status("Error (" + std::string(std::string_view(name).substr(0, 254)) + ") : File not found -or- Unknown file type.");
        return false;
    }
    // The byte total starts again with every load, so the summary counts this file only.
    store_.free_object_records();
    // A file starts with the family's own register numbering; the ELF reader names the
    // compiler once it reads the DWARF information.
    registers_.select_producer({});
    clear_debug_information();
    store_.set_trace_names(options_.texts, load_file_type_);
    ReaderModule& m = *modules_[current_module_];
    state_.error_code = 0;
    m.open(state_);
    if (state_.error_code) {
        m.error_text(state_);
        trace_line(state_.error_text);
        status(state_.error_text);
        return false;
    }
    bool failed = false;
    std::ofstream load_dat;
    if (debug_ && !options_.diagnostics_dir.empty()) load_dat.open(options_.diagnostics_dir / "load.dat");
    records_read_ = bytes_read_ = 0;
    // One pass handles one block of object data. An empty block marks the end of the file, and an
    // error or a block the store refuses ends the loop with failed set.
    for (;;) {
        m.read_object(state_);
        if (state_.error_code) {
            m.error_text(state_);
            status(state_.error_text);
            failed = true;
            break;
        }
        if (state_.object_data.empty()) break;
        if (!store_.PUT_OBJECT_RECORD(state_.object_address, state_.object_data)) {
            status("Error - out of memory.");
            // Frees the blocks stored so far, so that no partial image remains.
            store_.free_object_records();
            failed = true;
            break;
        }
        ++records_read_;
        bytes_read_ += state_.object_data.size();
        if (load_dat.is_open()) {
            load_dat << "\ndebug_dll_load_address = " << hex(state_.object_address, 8) << '\n';
            const auto& d = state_.object_data;
            for (std::size_t i = 0; i < d.size(); ++i) {
                if (i % 16 == 0) load_dat << ' ';
                load_dat << hex(d[i], 2);
                // The line ends after 16 bytes or after the last byte of the block.
                if (i % 16 == 15 || i + 1 == d.size()) load_dat << '\n';
            }
        }
    }
    // Written before the debug information is read, so this dump exists even if that step fails.
    if (debug_ && !options_.diagnostics_dir.empty())
        dump_object_records(store_, records_read_, bytes_read_, options_.diagnostics_dir);
    load_dat.close();
    if (mode == LoadMode::objects_and_debug && !failed) {
        m.read_debug(state_, store_);
        if (state_.error_code) {
            m.error_text(state_);
            trace_line(state_.error_text);
            status(state_.error_text);
            failed = true;
        }
        // Comes before the cleanup of a failed read, so the files show the records that were read
        // up to the error.
        if (debug_ && !options_.diagnostics_dir.empty())
            dump_debug_files(ListingContext{store_, load_file_type_, options_.texts, &registers_},
                             options_.diagnostics_dir);
        // Done after a failed read as well; clear_debug_information then flattens the trees again.
        store_.build_trees();
        if (failed) {
            clear_debug_information();
            store_.free_object_records();
        }
        // Uses the name as given, not the completed path: "src/prog.elf" gives "src", while
        // last_file_ gets the path with the working folder.
        auto parent = std::filesystem::path(normalize_separators(name)).parent_path().string();
        source_directory_ = parent;
        last_file_ = effective;
        if (hooks_.symbol_lists) {
            // The hook is called after a failure too, with false, as it is for S-record files and
            // files without symbols.
            bool fill = !failed && load_file_type_ != LoadFileType::srec_map && store_.symbol_count() > 0;
            hooks_.symbol_lists(fill);
        }
    }
    // Nothing of a file that did not read cleanly stays behind to be downloaded later.
    if (failed) {
        clear_debug_information();
        store_.free_object_records();
    }
    m.close(state_);
    return !failed;
}

// Asks for a file when the name is blank, loads it, and lets accept reject the result. After a
// success it copies the file names into the source file table and reports the counts. Mode 0 loads
// object data alone; other values include the debug information.
bool DebugInfoLoader::load_object_file_command(std::string name, int mode, const std::function<bool()>& accept) {
    if (text::trim(name).empty()) {
        std::optional<std::string> chosen;
        if (hooks_.choose_file) chosen = hooks_.choose_file("Specify Object/Debug File to Load", filter_);
        if (!chosen || text::trim(*chosen).empty()) {
            status("Load aborted - No file specified.");
            return false;
        }
        name = *chosen;
    }
    const LoadMode m = mode == 0 ? LoadMode::objects_only : LoadMode::objects_and_debug;
    bool ok = load_object_file(name, m);
    // A file its user refuses (data the target cannot hold) never reads as loaded properly.
    const bool refused = ok && accept && !accept();
    if (refused) ok = false;
    if (ok) {
        const auto& files = store_.debug_file_table();
        context_.source_files().clear();
        // The table may hold fewer names than the file lists. Names past its capacity are left
        // out, while the count reported below still includes them.
        source_file_count_ = std::min(files.size(), SourceFileTable::kCapacity);
        // Table entries count from 1, to match the file numbers in the line records.
        for (std::size_t i = 0; i < source_file_count_; ++i) context_.source_files().entry(i + 1).name = files[i];
        status(std::to_string(store_.line_count()) + " source line records in " + std::to_string(files.size()) +
               " files.");
        status(std::to_string(store_.symbol_count()) + " symbols defined.");
        status(std::to_string(store_.object_byte_total()) + " object bytes loaded.");
        status("File loaded properly.");
        map_loaded_ = true;
    } else {
        if (!refused) status("Error during load.");
        map_loaded_ = false;
    }
    if (hooks_.variables_window_update) hooks_.variables_window_update();
    return ok;
}

void DebugInfoLoader::clear_debug_information() {
    // The trees are flattened while the records still exist, so none is left over freed records.
    store_.flatten_trees();
    store_.free_debug_records();
}

}  // namespace varnok::debuginfo
