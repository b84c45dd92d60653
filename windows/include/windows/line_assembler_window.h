#pragma once
// The line assembler window ("Assembly Window") of every debugger and the ASM command: the
// texts the window shows, what Enter, "." and Exit do, and the macro playback that feeds lines
// to the same assembler without the window. A family derives its model over its own line
// assembler (status echo, macro line and target writes are the family's); the one Qt window
// (asm_window.h) shows any of them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnok {
class CommandLoop;
struct CommandContext;
}  // namespace varnok

namespace varnok::ui {

inline constexpr std::string_view kAsmWindowCaption = "Assembly Window";
inline constexpr std::string_view kAsmErrorText = "Error in Instruction";

class LineAssemblerWindowModel {
public:
    virtual ~LineAssemblerWindowModel() = default;

    std::string_view caption() const { return kAsmWindowCaption; }

    // The ASM command's address (already within the parameter mask).
    virtual void set_address(std::uint32_t address) = 0;
    // TAsmWin.AssembleString: echo, macro line, write. True when assembled or empty.
    virtual bool assemble_string(std::string_view input) = 0;
    // The Exit button or Escape: the echo of "." (the window then closes).
    virtual void exit() = 0;
    // The edit box's length limit; 0: none.
    virtual std::size_t edit_max_length() const { return 0; }

    // On show: the texts are taken from the current address and the error label hidden.
    void show();
    const std::string& address_text() const { return address_text_; }
    const std::string& current_instruction() const { return current_; }
    // The edit box: pre-filled with the current instruction.
    const std::string& edit_text() const { return current_; }
    bool edit_read_only() const { return read_only_; }
    bool error_visible() const { return error_visible_; }

    // Enter in the window; true when the window closes (the input was "."). Otherwise the
    // error label shows whether the line was refused, and the texts follow the address.
    bool enter(std::string_view input);

protected:
    struct Texts {
        std::string address;
        std::string instruction;
        bool read_only = false;  // nothing can be written here (unimplemented memory)
    };
    virtual Texts current_texts() = 0;

    struct Entered {
        bool accepted = false;
        bool close = false;
    };
    // What Enter does with the line; by default assemble_string, and "." closes.
    virtual Entered enter_line(std::string_view input);

private:
    void read_texts();

    std::string address_text_;
    std::string current_;
    bool read_only_ = false;
    bool error_visible_ = false;
};

// The ASM command: address handling, macro playback or the window (shown by `show_window`),
// then the read cache is emptied and every window refreshed (`refresh_all`).
class AsmCommand {
public:
    AsmCommand(LineAssemblerWindowModel& window, std::function<void()> show_window, std::function<void()> refresh_all)
        : window_(window), show_window_(std::move(show_window)), refresh_all_(std::move(refresh_all)) {}
    void run(CommandContext& context);

private:
    void play_macro_lines(CommandLoop& loop);

    LineAssemblerWindowModel& window_;
    std::function<void()> show_window_;
    std::function<void()> refresh_all_;
    bool started_ = false;
};

}  // namespace varnok::ui
