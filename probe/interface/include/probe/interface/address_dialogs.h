#pragma once
// The two small dialogs that extend the port list by hand: base addresses of parallel ports
// the kernel does not list (`Tlptaddrform`), and IP addresses of stand-alone programmers the
// broadcast does not find (`TIPForm1`). Both keep their values in registry.ini.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/interface/port_list.h"
#include "probe/interface/user_prompt.h"

namespace varnok {

struct LptSlotView {
    bool visible = true;
    std::string group_caption;     // "LPT1 (Parallel Port 1)"
    std::string detect_label;
    bool disabled_checked = true;
    bool use_hex_checked = false;
    bool radios_enabled = true;
    bool field_enabled = false;
    std::string address_text;      // up to four characters 0-9, A-F or the pad X
};

// Where the parallel-port dialog's addresses come from and go to: the whole port list of a
// connection dialog, or the parallel ports alone (the stand-alone address utility).
class LptAddressSource {
public:
    virtual ~LptAddressSource() = default;
    // Scans again (every show and every OK does).
    virtual void rescan() = 0;
    // LPTn's address (n 1 to 5; 0 for none) and whether it came from the shared settings.
    virtual std::uint32_t lpt_address(int n) const = 0;
    virtual bool lpt_from_registry(int n) const = 0;
    virtual PortRegistry& registry() = 0;
};

// The port list as the source (its full scan also refreshes the connection dialog's box).
class PortListLptSource final : public LptAddressSource {
public:
    explicit PortListLptSource(PortList& ports) : ports_(ports) {}
    void rescan() override;
    std::uint32_t lpt_address(int n) const override { return ports_.port_address(n); }
    bool lpt_from_registry(int n) const override { return ports_.from_registry(n); }
    PortRegistry& registry() override { return ports_.registry(); }

private:
    PortList& ports_;
};

// The parallel ports alone: `scan_lpt_ports` over a port provider and the shared settings.
class ParallelPortsLptSource final : public LptAddressSource {
public:
    ParallelPortsLptSource(PortIoProvider& ports, PortRegistry& registry) : ports_(ports), registry_(registry) {}
    void rescan() override { scan_ = scan_lpt_ports(ports_, registry_); }
    std::uint32_t lpt_address(int n) const override;
    bool lpt_from_registry(int n) const override;
    PortRegistry& registry() override { return registry_; }

private:
    PortIoProvider& ports_;
    PortRegistry& registry_;
    LptScan scan_;
};

class ParallelAddressDialogModel {
public:
    static constexpr std::string_view caption = "Specify Parallel Port by Address";

    // The connection layer's dialog: LPT1 to LPT3 shown.
    explicit ParallelAddressDialogModel(PortList& ports) : own_source_(std::in_place, ports), source_(*own_source_) {}
    // Any source, with the first `shown_slots` of the five groups shown.
    ParallelAddressDialogModel(LptAddressSource& source, int shown_slots, std::string explanation)
        : explanation(std::move(explanation)), source_(source), shown_slots_(shown_slots) {}

    void form_show();
    void disabled_click(int n);
    void use_hex_address_click(int n);
    // What the field keeps of typed text: upper case, hex digits and X, four at most.
    void set_address_text(int n, std::string_view text);
    // OK: stores the values, rescans, then asks the program to end (the addresses are
    // taken from the next start on) through `request_terminate`.
    void ok_click();

    std::array<LptSlotView, 5> lpt_slots;
    std::function<void()> request_terminate;
    // The text at the top of the dialog.
    std::string explanation =
        "The parallel port must be set to a standard or output-only mode. Addresses given here are kept in the "
        "shared settings and used by all the programs.";

private:
    std::optional<PortListLptSource> own_source_;
    LptAddressSource& source_;
    int shown_slots_ = 3;
};

// Four decimal numbers 0 to 255 joined by "."; blanks around the text are ignored.
bool valid_ip_address(std::string_view text);

class EthernetAddressDialogModel {
public:
    static constexpr std::string_view caption = "Specify Vortra PRO IP Address";

    EthernetAddressDialogModel(PortRegistry& registry, UserPrompt& prompt) : registry_(registry), prompt_(prompt) {}

    void form_show();
    void add_ip_click();
    void remove_ip_click();

    std::string entry;                 // the entry field, 15 characters
    std::vector<std::string> list;     // the stored addresses
    int list_index = -1;

private:
    void fill_list();
    PortRegistry& registry_;
    UserPrompt& prompt_;
};

} // namespace varnok
