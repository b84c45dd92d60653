/*
 * Turns the command line into a ProgrammerArguments record and that record into a port choice and
 * connection settings; it also holds the script pre-pass keywords and applies their values.
 * parse_programmer_arguments works from left to right and stops at the first error, which it
 * returns as a value; an empty result means success. resolve_port_arguments and
 * apply_arguments_to_settings read the filled record, so they belong after the parse.
 * script_hidden, coldfire_v234_asked and scan_network look at the raw arguments and do not depend
 * on it.
 */
#include "programmer/common/command_line.h"

#include <algorithm>
#include <array>

#include "base/kstring.h"
#include "base/session_state.h"
#include "platform/paths.h"
#include "shell/parameters.h"

namespace varnok::programmer {

namespace {

constexpr std::string_view kInvalidParameter = "Error - Invalid command line parameter.";
// A longer argument that no rule took, named.
std::string invalid_parameter(const std::string& argument) {
    return "Error - Invalid command line parameter(" + argument + ").";
}

// substr shortens itself to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "LPT" + a digit first..last: the digit.
std::optional<int> prefixed_digit(std::string_view arg, std::string_view prefix, char first, char last) {
    // The length must fit exactly: with the prefix "LPT", "LPT1" gives 1, while "LPT" and "LPT12"
    // give nothing.
    if (arg.size() != prefix.size() + 1 || !starts_with(arg, prefix)) return std::nullopt;
    const char d = arg.back();
    if (d < first || d > last) return std::nullopt;
    return d - '0';
}

constexpr std::array<std::string_view, 11> kParallelCables = {
    "BDMORVANE", "KORDELMC", "KORDELCF", "KORDELCFLV", "KORDELPPC", "KORDELPPCNEXUS",
    "KORDEL1632", "KORDEL16/32", "KORDEL16", "KORDEL32", "KORDEL12"};

std::optional<int> interface_kind(std::string_view name) {
    if (std::find(kParallelCables.begin(), kParallelCables.end(), name) != kParallelCables.end()) return kKindParallel;
    if (name == "USBORVANE") return kKindUsbCable;
    if (name == "VORTRAPRO" || name == "VORTRAMAX") return kKindUsbProgrammer;
    return std::nullopt;
}

CommandLineError error(int code, std::string line) { return {code, line, line}; }

} // namespace

// "?" wins wherever it stands, which is why it has a pass of its own after the first: "? HIDEAPP"
// and "HIDEAPP ?" both give false.
bool script_hidden(const std::vector<std::string>& arguments) {
    bool hidden = false;
    for (const auto& a : arguments)
        if (upper_case(a) == "HIDEAPP") hidden = true;
    for (const auto& a : arguments)
        if (a == "?") hidden = false;
    return hidden;
}

bool coldfire_v234_asked(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return upper_case(a) == "V234"; });
}

// A PORT= value with a dot counts as a network address, by the same test resolve_port_arguments
// uses; the port is then already named and no scan is wanted.
bool scan_network(const std::vector<std::string>& arguments) {
    for (const auto& raw : arguments) {
        const std::string a = upper_case(raw);
        if (a == "NOSCAN" || (starts_with(a, "PORT=") && a.find('.') != std::string::npos)) return false;
    }
    return true;
}

// `out` is filled as the arguments are read, so after an error it still holds what the earlier
// ones set. A repeated switch replaces its earlier value, except ACTIVATECOMMAND=, whose numbers
// collect in a list.
std::optional<CommandLineError> parse_programmer_arguments(const std::vector<std::string>& arguments,
                                                          ProgrammerBuild build, ProgrammerArguments& out,
                                                          const std::function<void(const std::string&)>& on_script,
                                                          CommandLineKeys keys) {
    const bool script = build == ProgrammerBuild::script;
    const bool hcs08 = keys == CommandLineKeys::hcs08;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& raw = arguments[i];
        const std::string arg = upper_case(raw);
        // A switch that takes a value takes the next argument; a missing one is its error.
        auto value = [&]() -> std::optional<std::string> {
            // Moves the loop's own index, so the value is not read again as a switch: in "FREQ 8"
            // the 8 does not choose port 8.
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        auto number = [&](std::int32_t low, std::int32_t high) -> std::optional<std::int32_t> {
            const auto text = value();
            std::int32_t v = 0;
            // Both limits are included, and a missing, malformed or out-of-range value gives the
            // same empty result: for 0 to 31, "31" passes and "32" does not.
            if (!text || !text_to_long(trim_blanks(*text), v) || v < low || v > high) return std::nullopt;
            return v;
        };

        // A single character is settled here and never reaches the file name rule, so a script
        // cannot be given by a one-letter name.
        if (arg.size() == 1) {
            const char c = arg[0];
            if (script && c == '!') out.keep_on_failure = true;
            else if (script && c == '?') out.keep_always = true;
            else if (c >= '1' && c <= '8') out.port = static_cast<PortNumber>(c - '0');
            else if (c == 'V') out.skip_range_check = true;
            else return error(43, std::string(kInvalidParameter));
            continue;
        }
        bool recognised = false;
        if (!hcs08 && arg == "NOSYNC") {
            out.nosync = true;
            recognised = true;
        }
        if (!hcs08 && arg == "BIM_MODULE") {
            out.bim_module = true;
            recognised = true;
        }
        if (!hcs08 && arg == "V234") {
            out.v234 = true;
            recognised = true;
        }
        if (hcs08 && arg == "/NCL08") {
            out.ncl08 = true;
            recognised = true;
        }
        if (hcs08 && arg == "/NCL08SYNC") {
            out.ncl08 = true;
            const auto text = value();
            ParameterEvaluator evaluator;
            evaluator.default_radix = 10;
            // A true result from eval_parameter_text counts as failure, and so does a text that
            // was left unevaluated.
            if (!text || evaluator.eval_parameter_text(*text) || evaluator.text_result.not_evaluated)
                return error(93, "Error in command-line /NCL08SYNC options.");
            // A value of 0 leaves ncl08_sync as it was, while ncl08 itself stays on.
            if (evaluator.text_result.value != 0) out.ncl08_sync = evaluator.text_result.value;
            recognised = true;
        }
        if (arg == "NOSORT") {
            out.nosort = true;
            recognised = true;
        }
        if (arg == "NOSCAN") {
            out.noscan = true;
            recognised = true;
        }
        // The port switches share one number range: LPT1 to LPT8 are 1 to 8 like the bare digits,
        // PCI1 to PCI9 are 11 to 19 and USB1 to USB9 are 21 to 29. They all write the same field,
        // so the last one on the line wins.
        if (const auto n = prefixed_digit(arg, "LPT", '1', '8')) {
            out.port = static_cast<PortNumber>(*n);
            recognised = true;
        }
        if (arg == "LPTADDR") {
            const auto text = value();
            std::string t = text ? trim_blanks(*text) : std::string();
            std::uint32_t address = 0;
            // The address is hexadecimal with or without its "$": "378" becomes "$378".
            if (!t.empty() && t[0] != '$') t = "$" + t;
            if (!text || !text_to_long(t, address) || address == 0 || address > 0xFFFF)
                return error(42, "Error in lptport address on command line.(" + (text ? *text : std::string()) + ")");
            out.lpt_address = address;
            // The address goes with port 1; a port switch further right still replaces the port,
            // but lpt_address stays.
            out.port = 1;
            recognised = true;
        }
        // The script build once skipped the argument after these, so a script named after
        // them was silently replaced by the default one; every argument counts here.
        if (const auto n = prefixed_digit(arg, "PCI", '1', '9')) {
            out.port = static_cast<PortNumber>(10 + *n);
            recognised = true;
        }
        if (const auto n = prefixed_digit(arg, "PORT=PCI", '1', '9')) {
            out.port = static_cast<PortNumber>(10 + *n);
            recognised = true;
        }
        if (const auto n = prefixed_digit(arg, "USB", '1', '9')) {
            out.port = static_cast<PortNumber>(20 + *n);
            recognised = true;
        }
        if (starts_with(arg, "ACTIVATECOMMAND=")) {
            std::int32_t n = 0;
            // A number outside 1 to 35 leaves the argument unrecognised, so it falls through to
            // the rules for unknown arguments below.
            if (text_to_long(std::string_view(arg).substr(16), n) && n >= 1 && n <= 35) {
                out.activate_commands.push_back(n);
                recognised = true;
            }
        }
        if (starts_with(arg, "INTERFACE=")) {
            if (const auto kind = interface_kind(std::string_view(arg).substr(10))) {
                out.interface_kind = *kind;
                recognised = true;
            }
        }
        // PORT=PCI is kept out because it already became a number above; "PORT=PCI12" therefore
        // matches neither rule and ends up as an unknown argument. The text is kept in upper case,
        // cut to 100 characters, and interpreted later by resolve_port_arguments.
        if (starts_with(arg, "PORT=") && !starts_with(arg, "PORT=PCI")) {
            out.port_text = arg.substr(5, 100);
            recognised = true;
        }
        if (arg == "FREQ") {
            out.frequency = number(1, 0x7FFFFFFF);
            if (!out.frequency) return error(42, "Error in frequency on command line.");
            recognised = true;
        }
        if (script && arg == "HIDEAPP") {
            out.hide = true;
            recognised = true;
        }
        // Two names for one setting; only the error text tells them apart.
        if (arg == "PCI_DELAY" || arg == "BDM_SPEED") {
            out.pci_delay = number(0, 31);
            if (!out.pci_delay)
                return error(42, arg == "PCI_DELAY" ? "Error in pci_delay number on command line."
                                                    : "Error in bdm_speed number on command line.");
            recognised = true;
        }
        if (arg == "IO_DELAY_CNT") {
            out.io_delay_cnt = number(0, 0xFFFF);
            if (!out.io_delay_cnt) return error(42, "Error in io_delay_cnt number on command line.");
            recognised = true;
        }
        if (arg == "RESET_DELAY") {
            out.reset_delay = number(0, 0xFFFF);
            if (!out.reset_delay) return error(42, "Error in reset_delay number on command line.");
            recognised = true;
        }
        if (recognised) continue;
        // The windowed build takes no command file, so whatever is left over is an error here.
        if (!script) return error(43, invalid_parameter(raw));
        // Anything else names the command file, written as any file name may be (any letter
        // case, either separator): its pre-pass runs at once on the file found.
        const auto found = resolve_path(raw);
        const std::string name = found ? found->string() : raw;
        // Runs before the existence check and before the arguments further right are read. With
        // several files each gets its call, but only the last is kept as the script.
        if (on_script) on_script(name);
        // Named, as the windowed build names it: a misspelt switch is no file either.
        if (!file_exists(name)) return error(43, invalid_parameter(raw));
        out.script = name;
    }
    return std::nullopt;
}

std::optional<CommandLineError> resolve_port_arguments(const ProgrammerArguments& arguments, PortList& ports,
                                                       std::optional<PortChoice>& choice) {
    // Cleared first, so a choice from an earlier call does not survive an early return or an
    // error. An empty choice without an error means that PORT= decided nothing.
    choice.reset();
    if (!arguments.port_text) return std::nullopt;
    const std::string& text = *arguments.port_text;
    const auto bad = error(54, "Error in Port/Interface settings on commandline.");
    const auto digit = [&](std::string_view prefix, char first, char last) {
        return prefixed_digit(text, prefix, first, last);
    };
    int kind = 0;
    // A named interface takes precedence over the guess from the text's form. Without one,
    // "PORT=USB1" matches none of the forms below and leaves the choice empty.
    if (arguments.interface_kind) {
        kind = *arguments.interface_kind;
    } else if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') {
        kind = kKindParallel;
    } else if (starts_with(text, "COM")) {
        kind = kKindSerialProgrammer;
    } else if (text.find('.') != std::string::npos) {
        kind = kKindEthernetProgrammer;
    } else {
        return std::nullopt;  // the port stays as the other switches chose it
    }
    if (kind == kKindParallel) {
        // Only the bare digit is accepted here: with a parallel cable named, "PORT=LPT1" gives
        // error 54.
        if (text.size() != 1 || text[0] < '1' || text[0] > '4') return bad;
        choice = PortChoice{static_cast<PortNumber>(text[0] - '0')};
        return std::nullopt;
    }
    if (kind == kKindUsbCable) {
        const auto n = digit("USB", '1', '9');
        if (!n) return bad;
        // The same text leads to different ports by kind: "USB3" is 23 for a cable here, but 103
        // for a programmer below.
        choice = PortChoice{static_cast<PortNumber>(20 + *n)};
        return std::nullopt;
    }
    // The remaining kinds share these rules and the text's form alone decides, whichever of them
    // was named: "COM3" gives 43.
    if (const auto n = digit("COM", '1', '9')) {
        choice = PortChoice{static_cast<PortNumber>(40 + *n)};
    } else if (const auto u = digit("USB", '1', '9')) {
        choice = PortChoice{static_cast<PortNumber>(100 + *u)};
    } else if (text.find('.') != std::string::npos) {
        PortNumber n = 61;
        ports.add_ip_to_port_list(text, n, true);
        // Built after the call, so the choice carries n as add_ip_to_port_list leaves it.
        choice = PortChoice{n};
    } else {
        return bad;
    }
    return std::nullopt;
}

// Passes on the delays, the port and the LPT address only; the PORT= text and the interface kind
// take effect through resolve_port_arguments.
void apply_arguments_to_settings(const ProgrammerArguments& arguments, ConnectionSettings& settings,
                                 PortList& ports) {
    ConnectionOverrides o;
    o.io_delay_cnt = arguments.io_delay_cnt;
    o.reset_delay = arguments.reset_delay;
    o.pci_delay = arguments.pci_delay;
    o.port = arguments.port;
    o.lpt_address = arguments.lpt_address;
    apply_connection_overrides(settings, o, ports);
}

// ---- pre-pass ----------------------------------------------------------------------------------

namespace {
struct KeywordRow {
    std::string_view keywords;
    int number;
};
// The numbers are the case labels of apply_script_keyword, so a new row needs a case there. The
// range matters too: the pre-pass insists on a value for 1 to 99, while 0 and 202 may stand
// without one.
constexpr KeywordRow kScriptKeywords[] = {
    {":DUMMYCOMMAND", 0},  {":POWERDOWNDELAY", 3}, {":POWERUPDELAY", 4},
    {":DEVICEPOWER", 22},  {":POWEROFFONEXIT", 23}, {":USEPRORELAY", 202},
};
constexpr auto kScriptKeywordText =
    make_keyword_array<keyword_row_count(kScriptKeywords)>(kScriptKeywords);
// With this table a line such as ":POWERUPDELAY 5" is an unknown keyword, which ends the run in
// the pre-pass.
constexpr KeywordRow kColdFireScriptKeywords[] = {{":DUMMYCOMMAND", 0}};
constexpr auto kColdFireScriptKeywordText =
    make_keyword_array<keyword_row_count(kColdFireScriptKeywords)>(kColdFireScriptKeywords);
} // namespace

// The returned views point into constant arrays at namespace level, so they stay valid after the
// return.
ConstantArray script_keyword_table(CommandLineKeys keys) {
    if (keys == CommandLineKeys::coldfire)
        return ConstantArray{std::string_view(kColdFireScriptKeywordText.data(), kColdFireScriptKeywordText.size())};
    return ConstantArray{std::string_view(kScriptKeywordText.data(), kScriptKeywordText.size())};
}

void apply_script_keyword(ConnectionSettings& settings, int number, std::optional<std::int32_t> value,
                          const std::function<void(std::string_view)>& status) {
    // Cases 3, 4, 22 and 23 use the value unchecked, relying on the pre-pass to end the run when a
    // keyword numbered 1 to 99 has none. A caller other than the pre-pass must keep to that.
    switch (number) {
    case 3: settings.power_down_delay = *value; break;
    case 4: settings.power_up_delay = *value; break;
    case 22:
        // Each level has two accepted spellings, so 30 and 2 both store 128. Any other value
        // leaves the voltage unchanged and is only reported, when a status function is given; the
        // pre-pass goes on.
        switch (*value) {
        case 20: case 4: settings.current_voltage = 0; break;
        case 30: case 2: settings.current_voltage = 128; break;
        case 50: case 0: settings.current_voltage = 255; break;
        default:
            if (status)
                status("Error specify voltage. Allowed values are 20 (for 2.0v), 30 (for 3.0v), or 50 (for 5.0v).");
            break;
        }
        break;
    // Kept as it always was: a value of 0 switches power-off-at-exit on.
    case 23: settings.power_off_on_exit = *value == 0 ? 1 : 0; break;
    // Without a value that evaluates, the keyword alone asks for the relays.
    case 202: settings.use_relays = value.value_or(1) != 0 ? 1 : 0; break;
    default: break;
    }
}

} // namespace varnok::programmer
