#pragma once
// The two small dialogs that extend the port list by hand: base addresses of parallel ports
// the kernel does not list (`Tlptaddrform`), and IP addresses of stand-alone programmers the
// broadcast does not find (`TIPForm1`). Both keep their values in registry.ini.
#include <array>
#include <cstdint>
#include <functional>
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

class ParallelAddressDialogModel {
public:
    static constexpr std::string_view caption = "Specify Parallel Port by Address";

    explicit ParallelAddressDialogModel(PortList& ports) : ports_(ports) {}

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

private:
    PortList& ports_;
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
