#pragma once
// The question the ELF reader asks when program headers give a physical address (p_paddr)
// that differs from the virtual one (p_vaddr). The debugger answers with its dialog;
// tools and tests with a scripted answer. The program-run choices live here too.
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace varnok::debuginfo {

struct LoadAddressAnswer {
    bool use_physical = true;  // Yes: p_paddr; No: p_vaddr
    bool dont_ask_again = false;
};

class LoadAddressQuestion {
public:
    virtual ~LoadAddressQuestion() = default;
    // Shows the question and waits for Yes or No.
    virtual LoadAddressAnswer ask() = 0;
};

// The dialog's texts, for whichever toolkit shows it.
namespace load_address_text {
inline constexpr std::string_view kCaption = "Warning";
inline constexpr std::string_view kLines[] = {
    "This file may utilize the p_paddr field in the ELF program header(s) ",
    "to describe how code is to be loaded.",
    "Use of this field is not standard. ",
    "Do you want to use the p_paddr field or the standard p_vaddr field?",
    "Click \"Yes\" to use the nonstandard p_paddr field.",
    "Click \"No\" to use the standard p_vaddr field.",
    "If you are using the GNU compiler, GCC, click \"Yes\"",
};
inline constexpr std::string_view kYes = "Yes";
inline constexpr std::string_view kNo = "No";
inline constexpr std::string_view kHelp = "Help";
inline constexpr std::string_view kDontAsk = "Don't ask again";
}  // namespace load_address_text

// The help message shown by the Help button (the dialog stays open).
std::string load_address_help_text();

// The state of one showing of the question, for whichever toolkit draws it. The question
// ends only through Yes or No: there is no close box and no Cancel key.
class LoadAddressDialogModel {
public:
    std::string_view caption() const { return load_address_text::kCaption; }
    std::span<const std::string_view> lines() const { return load_address_text::kLines; }
    std::string_view yes_text() const { return load_address_text::kYes; }
    std::string_view no_text() const { return load_address_text::kNo; }
    std::string_view help_text() const { return load_address_text::kHelp; }
    std::string_view dont_ask_text() const { return load_address_text::kDontAsk; }

    bool dont_ask() const { return dont_ask_; }
    void set_dont_ask(bool on) { dont_ask_ = on; }
    void yes_click() { answer(true); }
    void no_click() { answer(false); }
    // The message the Help button shows; the question stays open and unanswered.
    std::string help_click() const { return load_address_help_text(); }

    bool answered() const { return answered_; }
    // Whether the window may go away (close box, Escape): only once Yes or No was pressed.
    bool may_close() const { return answered_; }
    // The answer and the "Don't ask again" tick as the window closed. Unanswered (the
    // window could not be shown): Yes, and the question stays on.
    LoadAddressAnswer result() const {
        return answered_ ? LoadAddressAnswer{physical_, dont_ask_} : LoadAddressAnswer{};
    }

private:
    void answer(bool physical) {
        physical_ = physical;
        answered_ = true;
    }
    bool dont_ask_ = false;  // unchecked whenever the question is shown anew
    bool answered_ = false;
    bool physical_ = true;
};

// What the ELF reader keeps for the rest of the program run.
class LoadAddressChoice {
public:
    explicit LoadAddressChoice(LoadAddressQuestion* question = nullptr) : question_(question) {}
    void set_question(LoadAddressQuestion* q) { question_ = q; }

    // Whether to load at p_paddr for a file whose addresses differ. Asks unless an earlier
    // answer said "Don't ask again". Without a way to ask, or when asking fails, the
    // answer is Yes (p_paddr) and the question stays on for later loads.
    bool use_physical_address();
    bool ask_load_address() const { return ask_; }
    bool remembered_physical() const { return physical_; }

private:
    LoadAddressQuestion* question_;
    bool ask_ = true;
    bool physical_ = false;
};

}  // namespace varnok::debuginfo
