#pragma once
// The programmers' command line: port and interface switches, speeds and delays, the
// range-check and sorting switches; the script build adds its window flags ("!", "?",
// HIDEAPP), takes any other word as its command file and runs the file's pre-pass as soon
// as it meets it. Every error is one status line (and box text) with its exit code. The
// HCS08 family adds /NCL08; the ColdFire family adds NOSYNC, BIM_MODULE and V234 (the
// V2/V3/V4 build of the same program).
// Also the pre-pass keyword tables of the script builds and what their keywords set.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/interface/connection_settings.h"
#include "probe/interface/port_list.h"
#include "shell/constant_array.h"

namespace varnok::programmer {

enum class ProgrammerBuild : std::uint8_t { windowed, script };
// The family whose switches the command line knows.
enum class CommandLineKeys : std::uint8_t { hcs08, coldfire };

// The interface kinds the command line names (the connection dialog's item order).
inline constexpr int kKindParallel = 0;
inline constexpr int kKindUsbCable = 1;
inline constexpr int kKindSerialProgrammer = 2;
inline constexpr int kKindEthernetProgrammer = 3;
inline constexpr int kKindUsbProgrammer = 4;

struct ProgrammerArguments {
    std::optional<PortNumber> port;            // 1..8, LPTn, PCIn, USBn
    std::optional<std::uint32_t> lpt_address;  // LPTADDR
    std::optional<int> interface_kind;         // INTERFACE=
    std::optional<std::string> port_text;      // PORT=
    bool skip_range_check = false;             // V
    bool ncl08 = false;                        // /NCL08, /NCL08SYNC (HCS08)
    std::optional<std::int32_t> ncl08_sync;    // a non-zero /NCL08SYNC value
    bool nosync = false;                       // NOSYNC (ColdFire): no register tests
    bool bim_module = false;                   // BIM_MODULE (ColdFire V1)
    bool v234 = false;                         // V234 (ColdFire): the V2/V3/V4 build
    bool nosort = false;
    bool noscan = false;
    std::vector<int> activate_commands;        // ACTIVATECOMMAND=n
    std::optional<std::int32_t> frequency;     // FREQ
    std::optional<std::int32_t> pci_delay;     // PCI_DELAY, BDM_SPEED
    std::optional<std::int32_t> io_delay_cnt;  // IO_DELAY_CNT
    std::optional<std::int32_t> reset_delay;   // RESET_DELAY
    // Script build only.
    bool keep_on_failure = false;              // !
    bool keep_always = false;                  // ?
    bool hide = false;                         // HIDEAPP
    std::optional<std::string> script;         // the command file (the last one named)
};

struct CommandLineError {
    int code = 0;
    std::string status_line;
    std::string box;  // the error box's text (the status line unless the switch has its own)
};

// Whether the windows of a script run stay hidden: HIDEAPP, unless "?" asks for them.
bool script_hidden(const std::vector<std::string>& arguments);
// NOSCAN, or a PORT= value naming an Ethernet address: the network is not searched.
bool scan_network(const std::vector<std::string>& arguments);

// Reads the arguments in order. In the script build `on_script` runs for every command file
// named, as soon as it is met (its pre-pass may end the run from there). The first error
// ends the reading.
std::optional<CommandLineError> parse_programmer_arguments(const std::vector<std::string>& arguments,
                                                          ProgrammerBuild build, ProgrammerArguments& out,
                                                          const std::function<void(const std::string&)>& on_script = {},
                                                          CommandLineKeys keys = CommandLineKeys::hcs08);
// Whether V234 is among the arguments (the ColdFire programs choose their family first).
bool coldfire_v234_asked(const std::vector<std::string>& arguments);

// PORT= and INTERFACE= together: the port they name (the Ethernet address entered in the
// port list). Nothing when PORT= was not given or its text names no port without INTERFACE=.
struct PortChoice {
    PortNumber port = 0;
};
std::optional<CommandLineError> resolve_port_arguments(const ProgrammerArguments& arguments, PortList& ports,
                                                       std::optional<PortChoice>& choice);

// The switches that change the stored connection settings for this run (LPTADDR rescans).
void apply_arguments_to_settings(const ProgrammerArguments& arguments, ConnectionSettings& settings,
                                 PortList& ports);

// ---- the script build's pre-pass ----
// HCS08: :DUMMYCOMMAND 0, :POWERDOWNDELAY 3, :POWERUPDELAY 4, :DEVICEPOWER 22,
// :POWEROFFONEXIT 23, :USEPRORELAY 202. ColdFire: :DUMMYCOMMAND alone.
ConstantArray script_keyword_table(CommandLineKeys keys = CommandLineKeys::hcs08);
// Applies one pre-pass keyword to the power settings; a supply value it cannot take writes
// its message to `status` and keeps the old one.
void apply_script_keyword(ConnectionSettings& settings, int number, std::optional<std::int32_t> value,
                          const std::function<void(std::string_view)>& status);

} // namespace varnok::programmer
