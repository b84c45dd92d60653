/*
 * Builds the option text for the two assemblers from their settings. Both functions start with the
 * placeholder "%FILE%", which the build command later replaces with the source's name, and append
 * a switch for each setting that holds. The switch texts bring their own leading blank, so no
 * separator is added.
 */
#include "editor/assembler_parameters.h"

#include "base/kstring.h"

namespace varnok::editor {

std::string classic_assembler_parameters(const AssemblerSettings& s) {
    std::string p = "%FILE%";
    // The last two are inverted: S19 output with show_assembler and wait_for set gives "%FILE% S",
    // without wait_for "%FILE% S ^".
    const struct {
        bool on;
        const char* letter;
    } switches[] = {
        {s.output_s19, " S"},     {s.output_dwarf, " W"},   {s.output_695, " P"},
        {s.output_debug, " D"},   {s.output_listing, " L"}, {s.show_cycles, " C"},
        {s.expand_includes, " I"}, {s.expand_macros, " M"}, {!s.show_assembler, " Q"},
        {!s.wait_for, " ^"},
    };
    for (const auto& sw : switches)
        if (sw.on) p += sw.letter;
    if (!trim_blanks(s.quorvelz_additional_options).empty()) p += " " + s.quorvelz_additional_options;
    return p;
}

std::string pro_assembler_parameters(const AssemblerSettings& s) {
    const ProAssemblerOptions& o = s.pro;
    std::string p = "%FILE%";
    const std::string extra = trim_blanks(s.quorvelpro_additional_options);
    if (!extra.empty()) p += " " + extra;
    // Switches tied to the map or the listing drop out without it; map and trunc_map_labels with
    // "8" give " D U8".
    const struct {
        bool on;
        std::string text;
    } switches[] = {
        {o.no_screen_writes, " Q"},
        {o.exit_immediately, " ^"},
        {o.ignore_errors, " E"},
        {o.s19, " S"},
        {o.map, " D"},
        {o.trunc_map_labels && o.map, " U" + o.trunc_map_labels_num},
        {o.listing, " L"},
        {o.show_cycles && o.listing, " C"},
        {o.expand_includes && o.listing, " I"},
        {o.expand_macros && o.listing, " M"},
        {o.cross_reference && o.listing, " X"},
        {o.case_sensitive, " A"},
        {o.detab, " B" + o.detab_num},
        {o.radix, " R" + o.radix_num},
        {o.trunc_labels, " T" + o.trunc_labels_num},
    };
    for (const auto& sw : switches)
        if (sw.on) p += sw.text;
    return p;
}

}  // namespace varnok::editor
