/*
 * Describes the main window's buttons and menus as data and sends a click on either to a hook.
 * button_clicked and menu_clicked find the control by its tag, each in its own table, and act then
 * carries out its action or, while a command runs, turns the click into a break request. An action
 * whose hook is not set does nothing. close_requested is separate from the tables and guards
 * itself against being entered twice.
 */
#include "programmer/common/main_window_model.h"

#include "programmer/common/command_slots.h"

namespace varnok::programmer {

namespace {

using A = MainAction;
namespace c = command;

// Tags are looked up in this table only and may repeat those of the menus: 31 is Program Trim here
// but Program Bytes there. The two entries with tag 1 share one action, so it does not matter that
// the lookup finds just the first.
const std::vector<MainControl> kButtons = {
    {1, "BackToEditorButton", "Back to Editor", "Editor", A::back_to_editor},
    {1, "BacktoMetrowerks", "Return to Debugger", "Debugger", A::back_to_editor, 0, false},
    {2, "ChooseModuleButton", "Choose Module (Algorithm)", "Module", A::command, c::CM},
    {3, "SpecifySrecButton", "Specify Object File", "Object", A::command, c::SS},
    {4, "ResetProcessorButton", "Reset Processor", "Reset", A::command, c::RE},
    {5, "EraseModuleButton", "Erase Module", "Erase", A::command, c::EM},
    {6, "BlankCheckModuleButton", "Blank Check Module", "Blank", A::command, c::BM},
    {7, "ProgramModuleButton", "Program Module", "Program", A::command, c::PM},
    {8, "VerifyModuleButton", "Verify Module", "Verify", A::command, c::VM},
    {9, "UploadModuleButton", "Upload Module", "Upload", A::command, c::UM},
    {10, "SpeedButton10", "Record Logfile", "Log", A::none, 0, false},
    {11, "SpeedButton15", "Stop Recording Logfile", "Stop log", A::none, 0, false},
    {12, "HelpButton", "Help", "Help", A::command, c::HE},
    {20, "ShowModuleButton", "View Module Data", "View", A::command, c::SM},
    {28, "ShowSourceButton", "Show Algorithm Source", "Source", A::command, c::SA},
    {29, "SpecifySerialButton", "Specify Serial File", "Serial", A::command, c::CS},
    {30, "ProgramSerialbutton", "Program Serial Num.", "Serial #", A::command, c::PS},
    // Shown by the engine when the chosen module has trim values.
    {31, "ProgramTrimButton", "Program Trim", "Trim", A::command, c::PT, false},
};

// The tens digit of a tag follows the menu's place in the bar, 1 for File up to 7 for Help, and
// separators have tag 0. Tag 18 appears twice to give Exit a second shortcut; both entries run QU.
const std::vector<MainMenu> kMenus = {
    {"&File",
     {{11, "LoadS19File1", "&Specify Object File", {}, A::command, c::SS},
      {12, "ShowAlgorithmMenuItem", "Show Algorithm Source", {}, A::command, c::SA},
      {16, "Openlogfile1", "&Open Logfile", {}, A::none, 0, false},
      {17, "Closelogfile1", "&Close Logfile", {}, A::none, 0, false},
      {0, "N1", "-"},
      {18, "Exit1", "E&xit", {}, A::command, c::QU, true, "Alt+X"},
      {18, "Exit21", "Exit2", {}, A::command, c::QU, false, "Ctrl+X"}}},
    {"&Device",
     {{21, "ChooseModule1", "Choose Module (Algorithm)", {}, A::command, c::CM},
      {22, "ViewModuleData1", "&Show Module Data", {}, A::command, c::SM},
      {23, "ResetProcessor1", "&Reset Processor", {}, A::command, c::RE}}},
    {"&Program",
     {{31, "ProgramBytes1", "Program &Bytes", {}, A::command, c::PB},
      {32, "ProgramWords1", "Program &Words", {}, A::command, c::PW},
      {33, "ProgramModule1", "Program &Module", {}, A::command, c::PM},
      {37, "ProgramTrim", "Program &Trim", {}, A::command, c::PT, false},
      {0, "N2", "-"},
      {34, "EraseBytes1", "Erase Byte Range", {}, A::command, c::EB},
      {35, "EraseWordRange1", "Erase Word Range", {}, A::command, c::EW},
      {36, "EraseModule1", "Erase Module", {}, A::command, c::EM}}},
    {"&Verify",
     {{41, "VerifyRange1", "Verify &Range", {}, A::command, c::VR},
      {42, "VerifyModule1", "Verify &Module", {}, A::command, c::VM},
      {0, "N3", "-"},
      {43, "BlankCheckRange1", "Blank Check Range", {}, A::command, c::BR},
      {44, "BlankCheckModule1", "Blank Check Module", {}, A::command, c::BM}}},
    {"&Upload",
     {{51, "UploadRange1", "Upload &Range", {}, A::command, c::UR},
      {52, "UploadModule1", "Upload &Module", {}, A::command, c::UM}}},
    {"&Windows",
     {{61, "ChangeColors1", "&Change Colors ...", {}, A::change_colors},
      {62, "ReloadDesktop1", "&Reload Desktop", {}, A::reload_desktop},
      {63, "SaveDesktop1", "&Save Desktop", {}, A::save_desktop}}},
    {"&Help",
     {{71, "Contents1", "&Contents", {}, A::command, c::HE, true, "F1"},
      {72, "About1", "&About", {}, A::about}}},
};

} // namespace

// The tables live until the program ends, so references and pointers into them can be kept. They
// are built during static initialisation, so a global object in another source file must not ask
// for them in its constructor.
const std::vector<MainControl>& programmer_tool_buttons() { return kButtons; }
const std::vector<MainMenu>& programmer_menus() { return kMenus; }

// An unknown tag gives null, which act accepts.
const MainControl* programmer_button(int tag) {
    for (const auto& b : kButtons)
        if (b.tag == tag) return &b;
    return nullptr;
}

const MainControl* programmer_menu_item(int tag) {
    // Separators share tag 0, so without this test the search would return the first of them as if
    // it were an item.
    if (tag == 0) return nullptr;
    for (const auto& m : kMenus)
        for (const auto& i : m.items)
            if (i.tag == tag) return &i;
    return nullptr;
}

void ProgrammerMainWindowModel::act(const MainControl* control) {
    // While a command runs every button and menu item is a stop button.
    if (hooks_.command_running && hooks_.command_running()) {
        // Comes before the null test, so even a click with an unknown tag stops a running command.
        if (hooks_.break_request) hooks_.break_request();
        return;
    }
    if (!control) return;
    switch (control->action) {
    case MainAction::command:
        // Passes the command number on without looking at whether its slot is active.
        if (hooks_.run_command) hooks_.run_command(control->command);
        break;
    case MainAction::back_to_editor:
        if (hooks_.back_to_editor) hooks_.back_to_editor();
        break;
    case MainAction::change_colors:
        if (hooks_.change_colors) hooks_.change_colors();
        break;
    case MainAction::reload_desktop:
        if (hooks_.reload_desktop) hooks_.reload_desktop();
        break;
    case MainAction::save_desktop:
        if (hooks_.save_desktop) hooks_.save_desktop();
        break;
    case MainAction::about:
        if (hooks_.show_about) hooks_.show_about();
        break;
    case MainAction::none: break;
    }
}

void ProgrammerMainWindowModel::button_clicked(int tag) { act(programmer_button(tag)); }

void ProgrammerMainWindowModel::menu_clicked(int tag) { act(programmer_menu_item(tag)); }

// Returns whether the window may close. While the question is open, a further request coming from
// inside ask_exit is refused rather than asked a second time.
bool ProgrammerMainWindowModel::close_requested() {
    if (closing_) return false;
    closing_ = true;
    // Without an ask_exit hook the answer counts as yes.
    const bool yes = !hooks_.ask_exit || hooks_.ask_exit();
    closing_ = false;
    // Sent on every yes without asking whether a command is running, so one that is gets told to
    // stop before the window goes.
    if (yes && hooks_.break_request) hooks_.break_request();
    return yes;
}

} // namespace varnok::programmer
