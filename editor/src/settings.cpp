/*
 * Moves the editor's settings between EditorSettings and an INI file, and sets up a first settings
 * file from a template. Most keys come from tables pairing a key name with an accessor, and the
 * same table drives both writing and reading; a few keys are handled by hand, where the stored
 * form differs from the field. Saving loads the existing file and writes over it, so keys the
 * editor does not write survive. Loading mostly keeps the value already in the struct when a key
 * is absent, so callers pass in settings that hold their defaults.
 */
#include "editor/settings.h"

#include <cmath>
#include <variant>

#include "base/kstring.h"
#include "editor/files.h"
#include "platform/ini_file.h"

namespace varnok::editor {
namespace fs = std::filesystem;

// The position in the array fixes the section: entry 0 is stored under EXECUTABLE1, entry 3 under
// EXECUTABLE4.
std::array<ExecutableSettings, 4> EditorSettings::default_executables() {
    std::array<ExecutableSettings, 4> e;
    const char* types[] = {"Debugger", "Flash Programmer", "In-Circuit Simulator", "Simulator"};
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i].type = types[i];
        // Only the first program is given %FILE.S19% to start with; the other three get
        // %PRJFILE.S19%.
        e[i].options = i == 0 ? "%FILE.S19%" : "%PRJFILE.S19%";
    }
    return e;
}

namespace {

using FieldRef = std::variant<std::string*, bool*, int*>;

// One row of a key table. The accessor returns a pointer into the given owner, so one row serves
// reading as well as writing, and the pointer's type decides how the value is stored.
template <class Owner>
struct Key {
    const char* name;
    // A plain function pointer; the lambdas from VK_FIELD capture nothing and so convert to it.
    FieldRef (*get)(Owner&);
};

// The member must be exactly a string, bool or int. A pointer to another type, such as an enum,
// fits no alternative of FieldRef and does not compile.
#define VK_FIELD(Owner, member) [](Owner& o) -> FieldRef { return &o.member; }

// The last branch takes whatever is neither string nor bool as int*, so a new alternative in
// FieldRef needs its own branch here and in read_field.
void write_field(IniFile& ini, std::string_view section, std::string_view key, const FieldRef& f) {
    if (auto s = std::get_if<std::string*>(&f)) ini.write_string(section, key, **s);
    else if (auto b = std::get_if<bool*>(&f)) ini.write_bool(section, key, **b);
    else ini.write_int(section, key, *std::get<int*>(f));
}

// An absent key, or a value that is no number where one is expected, keeps the current value.
void read_field(const IniFile& ini, std::string_view section, std::string_view key, const FieldRef& f) {
    if (auto s = std::get_if<std::string*>(&f)) **s = ini.read_string(section, key, **s);
    else if (auto b = std::get_if<bool*>(&f)) **b = ini.read_bool(section, key, **b);
    else *std::get<int*>(f) = ini.read_int(section, key, *std::get<int*>(f));
}

// ---- The key tables, in the order the keys are written ---------------------------------

const Key<ExecutableSettings> kExecutableKeys[] = {
    {"TYPE", VK_FIELD(ExecutableSettings, type)},
    {"NAME", VK_FIELD(ExecutableSettings, name)},
    {"OPTIONS", VK_FIELD(ExecutableSettings, options)},
    {"CONFIRM", VK_FIELD(ExecutableSettings, confirm)},
    {"WAIT", VK_FIELD(ExecutableSettings, wait)},
    {"SAVEFILES", VK_FIELD(ExecutableSettings, save_files)},
    {"ADDQUOTES", VK_FIELD(ExecutableSettings, add_quotes)},
};

// COMPILER, first part. GETERROR is a copy of OTHERGETERROR that is written and never read.
const Key<AssemblerSettings> kAssemblerKeys[] = {
    {"TYPE", VK_FIELD(AssemblerSettings, type)},
    {"NAME", VK_FIELD(AssemblerSettings, name)},
    {"OPTIONS", VK_FIELD(AssemblerSettings, options)},
    {"GETERROR", VK_FIELD(AssemblerSettings, other_get_error)},
    {"OUTPUTS19", VK_FIELD(AssemblerSettings, output_s19)},
    {"OUTPUTDWARF", VK_FIELD(AssemblerSettings, output_dwarf)},
    {"OUTPUT695", VK_FIELD(AssemblerSettings, output_695)},
    {"OUTPUTDEBUG", VK_FIELD(AssemblerSettings, output_debug)},
    {"OUTPUTLISTING", VK_FIELD(AssemblerSettings, output_listing)},
    {"SHOWASSEMBLER", VK_FIELD(AssemblerSettings, show_assembler)},
    {"WAITFOR", VK_FIELD(AssemblerSettings, wait_for)},
    {"SOUNDBELL", VK_FIELD(AssemblerSettings, sound_bell)},
    {"SAVEFILESBEFORE", VK_FIELD(AssemblerSettings, save_files_before)},
    {"SHOWCYCLES", VK_FIELD(AssemblerSettings, show_cycles)},
    {"EXPANDINCLUDES", VK_FIELD(AssemblerSettings, expand_includes)},
    {"EXPANDMACROS", VK_FIELD(AssemblerSettings, expand_macros)},
    {"OTHERGETERROR", VK_FIELD(AssemblerSettings, other_get_error)},
    {"OTHERCONFIRM", VK_FIELD(AssemblerSettings, other_confirm)},
    {"OTHERWAIT", VK_FIELD(AssemblerSettings, other_wait)},
    {"OTHERSAVEFILES", VK_FIELD(AssemblerSettings, other_save_files)},
    {"OTHERERRORFORMAT", VK_FIELD(AssemblerSettings, other_error_format)},
    {"OTHERERRORFILENAME", VK_FIELD(AssemblerSettings, other_error_filename)},
    {"OTHERADDQUOTES", VK_FIELD(AssemblerSettings, other_add_quotes)},
    {"QUORVELZADDITIONALOPTIONS", VK_FIELD(AssemblerSettings, quorvelz_additional_options)},
    {"QUORVELXXPROADDITIONALOPTIONS", VK_FIELD(AssemblerSettings, quorvelpro_additional_options)},
};

// COMPILER, second part: the professional assembler's options dialog. The last key's
// misspelling ("LABLES") is the stored name.
const Key<ProAssemblerOptions> kProKeys[] = {
    {"QUORVELXXPRONOSCREENWRITES", VK_FIELD(ProAssemblerOptions, no_screen_writes)},
    {"QUORVELXXPROEXITIMMEDIATELY", VK_FIELD(ProAssemblerOptions, exit_immediately)},
    {"QUORVELXXPROIGNOREERRORS", VK_FIELD(ProAssemblerOptions, ignore_errors)},
    {"QUORVELXXPROS19", VK_FIELD(ProAssemblerOptions, s19)},
    {"QUORVELXXPROMAP", VK_FIELD(ProAssemblerOptions, map)},
    {"QUORVELXXPROTRUNCMAPLABELS", VK_FIELD(ProAssemblerOptions, trunc_map_labels)},
    {"QUORVELXXPROTRUNCMAPLABELSNUM", VK_FIELD(ProAssemblerOptions, trunc_map_labels_num)},
    {"QUORVELXXPROLISTING", VK_FIELD(ProAssemblerOptions, listing)},
    {"QUORVELXXPROSHOWCYCLES", VK_FIELD(ProAssemblerOptions, show_cycles)},
    {"QUORVELXXPROEXPANDINCLUDES", VK_FIELD(ProAssemblerOptions, expand_includes)},
    {"QUORVELXXPROEXPANDMACROS", VK_FIELD(ProAssemblerOptions, expand_macros)},
    {"QUORVELXXPROCROSSREFERENCE", VK_FIELD(ProAssemblerOptions, cross_reference)},
    {"QUORVELXXPROCASESENSITIVE", VK_FIELD(ProAssemblerOptions, case_sensitive)},
    {"QUORVELXXPRODETAB", VK_FIELD(ProAssemblerOptions, detab)},
    {"QUORVELXXPRODETABNUM", VK_FIELD(ProAssemblerOptions, detab_num)},
    {"QUORVELXXPRORADIX", VK_FIELD(ProAssemblerOptions, radix)},
    {"QUORVELXXPRORADIXNUM", VK_FIELD(ProAssemblerOptions, radix_num)},
    {"QUORVELXXPROTRUNCLABELS", VK_FIELD(ProAssemblerOptions, trunc_labels)},
    {"QUORVELXXPROTRUNCLABLESNUM", VK_FIELD(ProAssemblerOptions, trunc_labels_num)},
};

// COMPILER, third and fourth parts: one list for both toolchains, behind their prefixes
// ("M68KELF", "PPCEABI"). The two powerpc-eabi keys are marked.
struct ToolchainKey {
    // Joined to the toolchain prefix to make the stored key: "PPCEABI" and "STACK" give
    // PPCEABISTACK.
    const char* suffix;
    FieldRef (*get)(GccToolchainSettings&);
    // Defaults to false, so only the rows for powerpc-eabi have to give a third value. Such rows
    // are neither written nor read for the other toolchain.
    bool ppc_only = false;
};

// read_toolchain looks for the "OPTIMIZE" row by its name; changing the name here without changing
// it there loses that row's special fallback.
const ToolchainKey kToolchainKeys[] = {
    {"BATCHOPT", VK_FIELD(GccToolchainSettings, batch_option)},
    {"COMPILEROPTIONS", VK_FIELD(GccToolchainSettings, compiler_options)},
    {"SAVEFILES", VK_FIELD(GccToolchainSettings, save_files)},
    {"USESPE", VK_FIELD(GccToolchainSettings, use_spe), true},
    {"GETERROR", VK_FIELD(GccToolchainSettings, get_error)},
    {"ERRORFILENAME", VK_FIELD(GccToolchainSettings, error_file_name)},
    {"OPENERR", VK_FIELD(GccToolchainSettings, open_error)},
    {"VERBOSE", VK_FIELD(GccToolchainSettings, verbose)},
    {"NOWARN", VK_FIELD(GccToolchainSettings, no_warn)},
    {"WARNALL", VK_FIELD(GccToolchainSettings, warn_all)},
    {"DEBUG", VK_FIELD(GccToolchainSettings, debug)},
    {"OPTIMIZE", VK_FIELD(GccToolchainSettings, optimize)},
    {"GENLIST", VK_FIELD(GccToolchainSettings, gen_list)},
    {"GENS19", VK_FIELD(GccToolchainSettings, gen_s19)},
    {"GENOBJ", VK_FIELD(GccToolchainSettings, gen_obj)},
    {"READELF", VK_FIELD(GccToolchainSettings, readelf)},
    {"READELFONLY", VK_FIELD(GccToolchainSettings, readelf_only)},
    {"GENLISTNAME", VK_FIELD(GccToolchainSettings, gen_list_name)},
    {"GENS19NAME", VK_FIELD(GccToolchainSettings, gen_s19_name)},
    {"OUTFILE", VK_FIELD(GccToolchainSettings, out_file)},
    {"LINKER", VK_FIELD(GccToolchainSettings, linker)},
    {"PATH", VK_FIELD(GccToolchainSettings, path)},
    {"INCLUDE", VK_FIELD(GccToolchainSettings, include)},
    {"LIB", VK_FIELD(GccToolchainSettings, lib)},
    {"ECRT", VK_FIELD(GccToolchainSettings, ecrt), true},
    {"READELFINNAME", VK_FIELD(GccToolchainSettings, readelf_in_name)},
    {"READELFOUTNAME", VK_FIELD(GccToolchainSettings, readelf_out_name)},
    {"STACK", VK_FIELD(GccToolchainSettings, stack)},
    {"HEAP", VK_FIELD(GccToolchainSettings, heap)},
    {"ORIGIN", VK_FIELD(GccToolchainSettings, origin)},
    {"DATARAM", VK_FIELD(GccToolchainSettings, data_ram)},
    {"DATAFLASH", VK_FIELD(GccToolchainSettings, data_flash)},
    {"TEXTRAM", VK_FIELD(GccToolchainSettings, text_ram)},
    {"TEXTFLASH", VK_FIELD(GccToolchainSettings, text_flash)},
    {"MOVETEXT", VK_FIELD(GccToolchainSettings, move_text)},
    {"MOVEDATA", VK_FIELD(GccToolchainSettings, move_data)},
};

// The choice between main and edited file is not in this table: it is one enum in memory but two
// keys in the file, so write_settings and read_settings handle it themselves.
const Key<GeneralSettings> kGeneralKeys[] = {
    {"EXITAUTOSAVEPROJECT", VK_FIELD(GeneralSettings, exit_auto_save_project)},
    {"EXITAUTOSAVEALLFILES", VK_FIELD(GeneralSettings, exit_auto_save_all_files)},
    {"MODIFIEDFILEASK", VK_FIELD(GeneralSettings, modified_file_ask)},
    {"SAVEPROJECTSAVESFILES", VK_FIELD(GeneralSettings, save_project_saves_files)},
    {"ASKEXITAPPLICATION", VK_FIELD(GeneralSettings, ask_exit_application)},
    {"MAINFILEEDITNAME", VK_FIELD(GeneralSettings, main_file_edit_name)},
};

const Key<HostToolSettings> kHostKeys[] = {
    {"M68KELFTOOLPREFIX", VK_FIELD(HostToolSettings, m68k_prefix)},
    {"PPCEABITOOLPREFIX", VK_FIELD(HostToolSettings, ppc_prefix)},
    {"PPCEABISPETOOLPREFIX", VK_FIELD(HostToolSettings, ppc_spe_prefix)},
    {"TOOLWAITSECONDS", VK_FIELD(HostToolSettings, tool_wait_seconds)},
};

#undef VK_FIELD

// The assembler tables and both toolchains share this section, so a key name has to be unique
// across all of them; the prefixes keep the toolchains apart.
constexpr std::string_view kCompiler = "COMPILER";
constexpr std::string_view kHostSection = "LINUXTOOLS";
// Bounds the filter keys, which run from FILEFILTER0 to FILEFILTER9.
constexpr std::size_t kMaxFilters = 10;

// The prefix begins the toolchain's keys in COMPILER as well as the name of its build list
// section, so changing it cuts off what is already stored.
std::string toolchain_prefix(bool ppc) { return ppc ? "PPCEABI" : "M68KELF"; }

// Owner is deduced from the table and from the object alike, so a table used with the wrong
// settings struct does not compile. N follows the table, so a new row needs no count changed.
template <class Owner, std::size_t N>
void write_keys(IniFile& ini, std::string_view section, const Key<Owner> (&keys)[N], const Owner& owner) {
    auto& o = const_cast<Owner&>(owner);  // the accessors hand out pointers; nothing is changed
    for (const auto& k : keys) write_field(ini, section, k.name, k.get(o));
}

// Keys absent from the file leave the owner's fields as they are, so the owner must hold sensible
// values before the call.
template <class Owner, std::size_t N>
void read_keys(const IniFile& ini, std::string_view section, const Key<Owner> (&keys)[N], Owner& owner) {
    for (const auto& k : keys) read_field(ini, section, k.name, k.get(owner));
}

// Writes the option keys into COMPILER and the build list into a section of its own, for example
// M68KELFBUILDFILES.
void write_toolchain(IniFile& ini, const GccToolchainSettings& t, bool ppc) {
    // The accessors take a non-const owner; write_field only reads through the pointers they
    // return.
    auto& o = const_cast<GccToolchainSettings&>(t);
    const std::string prefix = toolchain_prefix(ppc);
    for (const auto& k : kToolchainKeys)
        if (ppc || !k.ppc_only) write_field(ini, kCompiler, prefix + k.suffix, k.get(o));
    // The build list replaces whatever a longer earlier list left.
    const std::string section = prefix + "BUILDFILES";
    // Has to come before the count and the entries, which go into this same section.
    ini.erase_section(section);
    ini.write_int(section, prefix + "NUMBUILDFILES", static_cast<std::int32_t>(t.build_files.size()));
    for (std::size_t i = 0; i < t.build_files.size(); ++i) {
        // Entries count from 0, and the two flags append to the entry's key: M68KELFBUILDFILE0,
        // M68KELFBUILDFILE0COMP and M68KELFBUILDFILE0LINK.
        const std::string key = prefix + "BUILDFILE" + std::to_string(i);
        ini.write_string(section, key, t.build_files[i].file);
        ini.write_bool(section, key + "COMP", t.build_files[i].compile);
        ini.write_bool(section, key + "LINK", t.build_files[i].link);
    }
}

// Option keys that are absent keep their current value, except OPTIMIZE; the build list does not
// merge but is replaced by what the file holds.
void read_toolchain(const IniFile& ini, GccToolchainSettings& t, bool ppc) {
    const std::string prefix = toolchain_prefix(ppc);
    for (const auto& k : kToolchainKeys) {
        // The field of a skipped row keeps whatever value the struct came with.
        if (k.ppc_only && !ppc) continue;
        // The optimisation level falls back to none, not to what the dialog showed.
        if (std::string_view(k.suffix) == "OPTIMIZE") {
            t.optimize = ini.read_int(kCompiler, prefix + k.suffix, 0);
            continue;
        }
        read_field(ini, kCompiler, prefix + k.suffix, k.get(t));
    }
    const std::string section = prefix + "BUILDFILES";
    // Cleared before anything is read, so the early return below leaves an empty list and not the
    // previous one.
    t.build_files.clear();
    // A missing or negative count gives no passes through the loop and so an empty list.
    const std::int32_t count = ini.read_int(section, prefix + "NUMBUILDFILES", 0);
    // Entries gather here and reach t only when all of them were read. If the count is 5 and entry
    // 2 is blank, the entries 0 and 1 already read are dropped too.
    std::vector<BuildFile> files;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string key = prefix + "BUILDFILE" + std::to_string(i);
        BuildFile f;
        // An absent key reads as empty, so a count larger than the number of stored entries ends
        // up in the blank case as well.
        f.file = trim_blanks(ini.read_string(section, key, ""));
        // A blank entry ends the list and empties it, as the stored format defines.
        if (f.file.empty()) return;
        f.compile = ini.read_bool(section, key + "COMP", false);
        f.link = ini.read_bool(section, key + "LINK", false);
        files.push_back(std::move(f));
    }
    t.build_files = std::move(files);
}

}  // namespace

// Zero or less gives no limit at all, not a limit of zero. A setting of 90 becomes 90000
// milliseconds.
std::optional<std::chrono::milliseconds> tool_wait_limit(const EditorSettings& settings) {
    if (settings.host.tool_wait_seconds <= 0) return std::nullopt;
    return std::chrono::seconds(settings.host.tool_wait_seconds);
}

// A name that carries a directory is used as given; a bare name is placed in the configuration
// directory.
fs::path settings_file_path(std::string_view name, const fs::path& config_dir) {
    if (has_directory_part(name)) return fs::path(std::string(name));
    return config_dir / std::string(name);
}

// Writes into ini without clearing it first: only the two build list sections and EDITOROPTIONS
// are erased, and in the others unknown keys stay. Nothing reaches the disk here; the caller
// saves.
void write_settings(IniFile& ini, const EditorSettings& s, const SaveOptions& options) {
    ini.write_string("PROJECT", "NAME", options.project.name);
    ini.write_bool("PROJECT", "OPEN", options.project.open);
    ini.write_string("PROJECT", "SOURCEPATH", options.project.source_path);
    ini.write_string("PROJECT", "PROJECTPATH", options.project.project_path);

    ini.write_string("IDEINFO", "NAME", "Scrivel");
    ini.write_string("IDEINFO", "VERSION", "Version 2.29");

    // Section numbers start at 1 while the array starts at 0, and read_settings adds the same 1.
    for (std::size_t n = 0; n < s.executables.size(); ++n)
        write_keys(ini, "EXECUTABLE" + std::to_string(n + 1), kExecutableKeys, s.executables[n]);

    write_keys(ini, kCompiler, kAssemblerKeys, s.compiler);
    write_keys(ini, kCompiler, kProKeys, s.compiler.pro);
    write_toolchain(ini, s.m68k, false);
    write_toolchain(ini, s.ppc, true);
    // This flag is a member of EditorSettings and not of the toolchain struct, so the toolchain
    // table cannot reach it.
    ini.write_bool(kCompiler, "PPCEABIADDQUOTES", s.ppc_add_quotes);

    // The two radio keys are crossed against their names; stored files rely on it.
    ini.write_bool("GENERALEXECUTABLE", "USEEDITFILE", s.general.file_choice == FileChoice::main_file);
    // With the edited file chosen, USEMAINFILE is true and USEEDITFILE false; read_settings undoes
    // the crossing, so both places must change together.
    ini.write_bool("GENERALEXECUTABLE", "USEMAINFILE", s.general.file_choice == FileChoice::edited_file);
    write_keys(ini, "GENERALEXECUTABLE", kGeneralKeys, s.general);

    const MainWindowSettings& w = s.main_window;
    ini.write_int("MAINWIN", "LEFT", w.left);
    ini.write_int("MAINWIN", "TOP", w.top);
    ini.write_int("MAINWIN", "WIDTH", w.width);
    ini.write_int("MAINWIN", "HEIGHT", w.height);
    ini.write_int("MAINWIN", "TREEWIDTH", w.tree_width);
    ini.write_int("MAINWIN", "STATE", w.state);
    // The screen size is stored with the window position because place_main_window trusts the
    // position only on a screen of the same size.
    ini.write_int("MAINWIN", "SCREENWIDTH", options.screen.width);
    ini.write_int("MAINWIN", "SCREENHEIGHT", options.screen.height);

    // Removes filters left by a longer list. If four were stored and two remain, FILEFILTER2 and
    // FILEFILTER3 would otherwise come back at the next load. The erase must precede the writes to
    // this section.
    ini.erase_section("EDITOROPTIONS");
    ini.write_bool("EDITOROPTIONS", "CREATEBACKUPFILE", s.editor.create_backup_file);
    ini.write_bool("EDITOROPTIONS", "GROUPEDUNDO", s.editor.grouped_undo);
    ini.write_bool("EDITOROPTIONS", "UNDOAFTERSAVE", s.editor.undo_after_save);
    ini.write_int("EDITOROPTIONS", "DEFAULTSYNTAX", s.editor.default_syntax);
    // Filters beyond the tenth are not stored, matching the ten keys that read_settings looks at.
    for (std::size_t i = 0; i < kMaxFilters && i < s.editor.file_filters.size(); ++i)
        ini.write_string("EDITOROPTIONS", "FILEFILTER" + std::to_string(i), s.editor.file_filters[i]);
    ini.write_int("EDITOROPTIONS", "FILEFILTERINDEX", s.editor.file_filter_index);

    // Without an open editor window the font keys are left alone, so a font stored earlier remains
    // in the file.
    if (options.editor_window_open) {
        ini.write_int("EDITORFONT", "SIZE", s.font.size);
        ini.write_int("EDITORFONT", "COLOR", s.font.color);
        ini.write_string("EDITORFONT", "NAME", s.font.name);
        ini.write_bool("EDITORFONT", "BOLD", s.font.bold);
        ini.write_bool("EDITORFONT", "ITALIC", s.font.italic);
        ini.write_bool("EDITORFONT", "UNDERLINE", s.font.underline);
        ini.write_bool("EDITORFONT", "STRIKEOUT", s.font.strikeout);
    }

    write_keys(ini, kHostSection, kHostKeys, s.host);
}

// Returns false only when the final write fails. error may be null; if given, it receives a fixed
// message on failure and is otherwise untouched.
bool save_settings(const fs::path& file, const EditorSettings& settings, const SaveOptions& options, std::string* error) {
    // Starting from the stored file is what preserves keys that write_settings does not know.
    IniFile ini = IniFile::load(file);
    if (ini.load_status() == IniFile::LoadStatus::damaged) {
        // The damaged file is kept aside for the user; the new one starts from nothing.
        std::error_code ec;
        // concat appends to the whole name, so "a.ini" becomes "a.ini.damaged" and keeps its first
        // extension.
        fs::rename(file, fs::path(file).concat(".damaged"), ec);
        ini = IniFile();
    }
    write_settings(ini, settings, options);
    std::string why;
    if (!ini.save_as(file, &why)) {
        if (error) *error = std::string(kErrorWritingSettings);
        return false;
    }
    return true;
}

// Three cases: a requested fresh placement, the stored placement when the screen has the size it
// was saved on, and otherwise the whole screen. The request is only read here; load_settings
// clears it.
MainWindowSettings place_main_window(const IniFile& ini, const ScreenInfo& screen) {
    MainWindowSettings w;
    // Absent sizes read as 0 by 0, which no real screen equals, so a file without them leads to
    // the whole-screen case.
    const int stored_width = ini.read_int("MAINWIN", "SCREENWIDTH", 0);
    const int stored_height = ini.read_int("MAINWIN", "SCREENHEIGHT", 0);
    if (ini.read_bool("MAINWIN", "PROPKGWINDOWOVERRIDE", false)) {
        // Three quarters of the monitor, rounded: 1920 by 1080 gives 1440 by 810. The offset of 50
        // below counts from the monitor's own corner, so the window lands on that monitor even
        // when its origin is not 0, 0.
        w.width = static_cast<int>(std::lround(0.75 * screen.monitor_width));
        w.height = static_cast<int>(std::lround(0.75 * screen.monitor_height));
        w.left = screen.monitor_left + 50;
        w.top = screen.monitor_top + 50;
        w.state = kWindowNormal;
        w.tree_width = 150;
    } else if (screen.width == stored_width && screen.height == stored_height) {
        // These coordinates mean something only on a screen of the size they were saved on. Each
        // absent key has its own fallback, the full screen size for width and height.
        w.left = ini.read_int("MAINWIN", "LEFT", 0);
        w.top = ini.read_int("MAINWIN", "TOP", 0);
        w.width = ini.read_int("MAINWIN", "WIDTH", screen.width);
        w.height = ini.read_int("MAINWIN", "HEIGHT", screen.height);
        w.tree_width = ini.read_int("MAINWIN", "TREEWIDTH", 150);
        w.state = ini.read_int("MAINWIN", "STATE", kWindowNormal);
    } else {
        // Written on a screen of another size: the whole screen, in the normal state.
        w.width = screen.width;
        w.height = screen.height;
    }
    return w;
}

// s must hold defaults on entry, since most keys fall back to its current values. The exceptions
// carry their own fallback: the optimisation level, default syntax, filters and their index,
// window placement and font.
LoadResult read_settings(const IniFile& ini, EditorSettings& s, const LoadOptions& options) {
    LoadResult result;
    // Without a stored path the configuration directory serves. The path goes back in the result,
    // as EditorSettings is not where it is kept.
    result.source_path = ini.read_string("PROJECT", "SOURCEPATH", options.config_dir.string());

    for (std::size_t n = 0; n < s.executables.size(); ++n) {
        const std::string section = "EXECUTABLE" + std::to_string(n + 1);
        for (const auto& k : kExecutableKeys) {
            // Skipped because the flag is forced to false after the loop anyway.
            if (std::string_view(k.name) == "WAIT") continue;
            read_field(ini, section, k.name, k.get(s.executables[n]));
        }
        // The user programs are never waited for, whatever the file says.
        s.executables[n].wait = false;
    }

    // Both keys are read, with the current choice as fallback, before file_choice changes;
    // otherwise the first answer would alter the fallback of the second. The names are crossed as
    // in write_settings, so USEEDITFILE selects the main file.
    const bool use_main = ini.read_bool("GENERALEXECUTABLE", "USEEDITFILE", s.general.file_choice == FileChoice::main_file);
    const bool use_edit = ini.read_bool("GENERALEXECUTABLE", "USEMAINFILE", s.general.file_choice == FileChoice::edited_file);
    if (use_main) s.general.file_choice = FileChoice::main_file;
    // Tested last, so the edited file wins when both keys are true. When both are false the
    // earlier choice stays.
    if (use_edit) s.general.file_choice = FileChoice::edited_file;
    read_keys(ini, "GENERALEXECUTABLE", kGeneralKeys, s.general);

    for (const auto& k : kAssemblerKeys) {
        // Its row points at the same field as OTHERGETERROR; reading it would let the copy supply
        // the value whenever the real key is absent.
        if (std::string_view(k.name) == "GETERROR") continue;
        read_field(ini, kCompiler, k.name, k.get(s.compiler));
    }
    read_keys(ini, kCompiler, kProKeys, s.compiler.pro);
    read_toolchain(ini, s.m68k, false);
    read_toolchain(ini, s.ppc, true);
    s.ppc_add_quotes = ini.read_bool(kCompiler, "PPCEABIADDQUOTES", s.ppc_add_quotes);

    s.editor.create_backup_file = ini.read_bool("EDITOROPTIONS", "CREATEBACKUPFILE", s.editor.create_backup_file);
    s.editor.grouped_undo = ini.read_bool("EDITOROPTIONS", "GROUPEDUNDO", s.editor.grouped_undo);
    s.editor.undo_after_save = ini.read_bool("EDITOROPTIONS", "UNDOAFTERSAVE", s.editor.undo_after_save);
    // Falls back to 6 and not to the value already in s, unlike the three flags above.
    s.editor.default_syntax = ini.read_int("EDITOROPTIONS", "DEFAULTSYNTAX", 6);
    // The list is rebuilt from the file, so a file without filters leaves it empty and does not
    // keep the defaults.
    s.editor.file_filters.clear();
    for (std::size_t i = 0; i < kMaxFilters; ++i) {
        std::string f = ini.read_string("EDITOROPTIONS", "FILEFILTER" + std::to_string(i), "");
        // Blank or absent entries are passed over without ending the search. With FILEFILTER0 and
        // FILEFILTER2 set and 1 missing, the list holds two filters, at positions 0 and 1.
        if (!trim_blanks(f).empty()) s.editor.file_filters.push_back(std::move(f));
    }
    s.editor.file_filter_index = ini.read_int("EDITOROPTIONS", "FILEFILTERINDEX", 0);

    s.main_window = place_main_window(ini, options.screen);

    // Absent font keys take the dialog's font, not the one in s, so s.font is overwritten
    // completely.
    const EditorFont& d = options.dialog_font;
    s.font.size = ini.read_int("EDITORFONT", "SIZE", d.size);
    s.font.color = ini.read_int("EDITORFONT", "COLOR", d.color);
    s.font.name = ini.read_string("EDITORFONT", "NAME", d.name);
    s.font.bold = ini.read_bool("EDITORFONT", "BOLD", d.bold);
    s.font.italic = ini.read_bool("EDITORFONT", "ITALIC", d.italic);
    s.font.underline = ini.read_bool("EDITORFONT", "UNDERLINE", d.underline);
    s.font.strikeout = ini.read_bool("EDITORFONT", "STRIKEOUT", d.strikeout);

    read_keys(ini, kHostSection, kHostKeys, s.host);
    // A negative time is replaced by the built-in default, while 0 is kept, since tool_wait_limit
    // reads it as no limit.
    if (s.host.tool_wait_seconds < 0) s.host.tool_wait_seconds = HostToolSettings{}.tool_wait_seconds;
    return result;
}

// When the file is damaged or cannot be read, settings is not touched and the result carries a
// general message plus the loader's own detail. In the other states the values are read, with
// fallbacks for absent keys.
LoadResult load_settings(const fs::path& file, EditorSettings& settings, const LoadOptions& options) {
    IniFile ini = IniFile::load(file);
    const auto status = ini.load_status();
    if (status == IniFile::LoadStatus::damaged || status == IniFile::LoadStatus::unreadable) {
        LoadResult r;
        r.ok = false;
        r.error = std::string(kErrorReadingSettings);
        r.detail = ini.load_error();
        // The same fallback as in read_settings, so the caller gets a source path even on failure.
        r.source_path = options.config_dir.string();
        return r;
    }
    // Must run before the placement request is cleared below, because place_main_window looks for
    // it in the same ini.
    LoadResult r = read_settings(ini, settings, options);
    // A request for a fresh window placement is honoured once.
    if (ini.read_bool("MAINWIN", "PROPKGWINDOWOVERRIDE", false)) {
        ini.write_bool("MAINWIN", "PROPKGWINDOWOVERRIDE", false);
        // The cleared flag is written back at once, without waiting for the next save; the result
        // tells whether that worked.
        r.placement_override_cleared = ini.save();
    }
    return r;
}

// Does nothing when the settings file exists. Otherwise it fills in the template and writes it
// there; a missing template, or one that cannot be read or written out, gives a halt with a
// message. It has to run before load_settings for the restored values to be seen.
RestoreResult restore_default_settings(const fs::path& file, const std::optional<fs::path>& templ,
                                       const fs::path& program_dir) {
    RestoreResult r;
    std::error_code ec;
    if (fs::exists(file, ec)) return r;
    if (!templ || !fs::is_regular_file(*templ, ec)) {
        r.kind = RestoreResult::Kind::halt;
        r.message = "Can't find default desktop files. Halting.";
        return r;
    }
    // Read with the same size limit that IniFile sets for its own files.
    const TextFile t = read_text_file(*templ, IniFile::max_file_size);
    // Trailing slashes are stripped below so that a template text such as DEFAULTD/x does not get
    // a double slash; the length test keeps "/" itself.
    std::string dir = program_dir.string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string out;
    bool written = t.status == TextFile::Status::ok;
    if (written) {
        for (std::string line : split_text_lines(t.text)) {
            // Replaces the 8 characters of each DEFAULTD with the program directory. With
            // "/opt/ed" a hit at 11 resumes the search at 18, after the inserted text, so a
            // directory whose own name contains DEFAULTD cannot loop forever.
            for (auto pos = line.find("DEFAULTD"); pos != std::string::npos; pos = line.find("DEFAULTD", pos + dir.size()))
                line.replace(pos, 8, dir);
            out += line;
            out += '\n';
        }
        // The configuration directory may not exist yet on a first start. The error code is not
        // looked at, because a directory that could not be made shows up as a failed write next.
        fs::create_directories(file.parent_path(), ec);
        written = write_file_atomically(file, out);
    }
    // Reached both when the template could not be read and when the new file could not be written;
    // the two share one message.
    if (!written) {
        r.kind = RestoreResult::Kind::halt;
        r.message = "Error in desktop files. Halting.";
        return r;
    }
    r.kind = RestoreResult::Kind::restored;
    r.message = "Can't find Editor INI file. Restoring default settings.";
    return r;
}

}  // namespace varnok::editor
