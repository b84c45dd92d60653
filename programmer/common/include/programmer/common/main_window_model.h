#pragma once
// The windowed programmers' main window without a toolkit: its tool buttons and menu items,
// each with the tag that says what it does (most run a programming command), which command's
// active flag enables it, and the click rule: while a command runs every button and menu item
// only asks that command to stop.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace varnok::programmer {

enum class MainAction : std::uint8_t {
    none,            // separators, the hidden log buttons, tags nobody handles
    command,         // runs `command`
    back_to_editor,  // broadcasts "VARNOK - MAXIMIZE IDE!"
    change_colors,
    reload_desktop,
    save_desktop,
    about,
};

struct MainControl {
    int tag;
    std::string_view name;     // the form's control name
    std::string_view text;     // menu caption, or the button's hint
    std::string_view label{};  // the button's face
    MainAction action = MainAction::none;
    int command = 0;           // the command it runs and whose active flag enables it
    bool visible = true;
    std::string_view shortcut{};
};

struct MainMenu {
    std::string_view title;
    std::vector<MainControl> items;  // tag 0: a separator
};

// The tool buttons in bar order and the menus in menu-bar order of TolvanHCS08.
const std::vector<MainControl>& programmer_tool_buttons();
const std::vector<MainMenu>& programmer_menus();
// The control a button or menu tag stands for (nothing for tags no control has).
const MainControl* programmer_button(int tag);
const MainControl* programmer_menu_item(int tag);

struct MainWindowHooks {
    std::function<bool()> command_running;
    std::function<void()> break_request;  // a running command is asked to stop
    std::function<void(int command)> run_command;
    std::function<void()> back_to_editor;
    std::function<void()> change_colors;
    std::function<void()> reload_desktop;
    std::function<void()> save_desktop;
    std::function<void()> show_about;
    // "Exit Application?": true for Yes.
    std::function<bool()> ask_exit;
};

class ProgrammerMainWindowModel {
public:
    explicit ProgrammerMainWindowModel(MainWindowHooks hooks) : hooks_(std::move(hooks)) {}

    // ChooseModuleButtonClick and Exit1Click.
    void button_clicked(int tag);
    void menu_clicked(int tag);
    // FormClose: whether the window may close. A close that arrives while one is being
    // decided is refused; Yes asks a running command to stop first.
    bool close_requested();

private:
    void act(const MainControl* control);

    MainWindowHooks hooks_;
    bool closing_ = false;
};

} // namespace varnok::programmer
