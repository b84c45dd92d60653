// TolvanHCS08 as a user meets it, offscreen, on a simulated board in this process: a scripted
// user answers the connection dialog, the file choosers and input boxes while the test clicks
// Choose Module, Erase, Program and Verify; the status window, the configuration window and
// the memory window show the results; the desktop file keeps the files, the connection and
// the window layout for the next start. Also a click while a command runs, the command-line
// errors, and damaged or missing desktop files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ini_file.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/interface/ui/connection_dialog.h"
#include "programmer/hcs08/programmer_session.h"
#include "programmer/hcs08/ui/program_family.h"
#include "sim/cable/simulator.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::programmer::hcs08::ui {

using namespace programmer::ui;
namespace {

namespace fs = std::filesystem;
namespace pui = programmer::ui;

using test::source_dir;
fs::path demo_file() { return source_dir() / "programmer" / "hcs08" / "tests" / "fixtures" / "flash_demo.s19"; }
fs::path algorithm_file() { return source_dir() / "data" / "FLAT60K.S8P"; }

using test::TempDir;

// Each test makes one as its first local, so the application exists before any widget and is
// destroyed after them. QApplication keeps references to argc and argv, so they are members
// declared ahead of app and live as long as it does.
struct QtApp {
    int argc = 1;
    // A writable array, because argv needs char* and a string literal is const.
    char name[24] = "windowed_program_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

using test::read_file;

// Answers the modal dialogs as they come up, in order; a dialog nobody expected is recorded
// and closed, so a test never hangs in it.
class ScriptedUser {
public:
    using Step = std::function<bool(QWidget*)>;  // true: handled this dialog

    // A modal dialog runs its own event loop inside the call that opened it, so the test's code
    // stands still until the dialog closes. The timer still fires in that loop, and this is how
    // the dialogs get answered. The user must therefore exist before the program starts or a
    // button is clicked.
    ScriptedUser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    // Steps are answered strictly in the order queued, and each has to be queued before the action
    // that opens its dialog. A step returns false for a dialog that is not its own and must leave
    // that dialog untouched, since it is offered the same one again at the next poll.
    void then(std::string what, Step step) { steps_.push_back({std::move(what), std::move(step)}); }

    void connect() {
        then("Connect", [](QWidget* w) {
            auto* d = qobject_cast<ConnectionDialog*>(w);
            if (!d) return false;
            EXPECT_FALSE(d->hotsync_button()->isVisible());  // the programmers' dialog has no Hotsync
            d->connect_button()->click();
            return true;
        });
    }
    void file(fs::path path) {
        then("file " + path.string(), [path](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return false;
            d->selectFile(QString::fromStdString(path.string()));
            // QFileDialog::accept is protected, so it is reached by name through the meta-object.
            QMetaObject::invokeMethod(d, "accept");
            return true;
        });
    }
    void cancel_file() {
        then("cancel the file chooser", [](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return false;
            d->reject();
            return true;
        });
    }
    void type(std::string text) {
        then("type " + text, [text](QWidget* w) {
            auto* d = qobject_cast<QInputDialog*>(w);
            if (!d) return false;
            // Replaces the whole text at once, whatever the field held; the mistyped-address test
            // sends real keys instead.
            d->setTextValue(QString::fromStdString(text));
            d->accept();
            return true;
        });
    }
    void answer(QMessageBox::StandardButton button) {
        then("message box", [button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A message box without the wanted button does not count as this step's dialog, so it
            // stays open and is later recorded as unexpected.
            if (!box || !box->button(button)) return false;
            box->button(button)->click();
            return true;
        });
    }

    // True once every queued step has found its dialog. A step whose dialog never came stays at
    // the front and keeps this false.
    bool done() const { return steps_.empty(); }
    std::vector<std::string> unexpected;

private:
    // Looks at the topmost modal window every 10 ms and offers it to the front step. A handled
    // step is removed; a dialog the step does not recognise is left open for a while, then
    // recorded and dismissed. With no steps queued, a visible dialog is dismissed at the first
    // poll.
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (!steps_.empty() && steps_.front().second(w)) {
            steps_.pop_front();
            return;
        }
        // 200 polls of 10 ms give about two seconds of patience before the dialog on screen is
        // taken for a wrong one.
        if (!steps_.empty() && busy_ < 200) {  // the expected dialog may still be coming
            ++busy_;
            return;
        }
        busy_ = 0;
        // Recorded before it is dismissed, while the object name and title can still be read. The
        // waiting step is kept, so done() also shows that it was never served.
        unexpected.push_back(w->objectName().toStdString() + " " + w->windowTitle().toStdString());
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
    }

    // Fires poll() through a lambda that holds this object's address; as a member, the timer ends
    // with the object and cannot call it afterwards.
    QTimer timer_;
    std::deque<std::pair<std::string, Step>> steps_;
    int busy_ = 0;
};

// One board for the whole test (the flash keeps what the first start programmed).
struct Board {
    Board() {
        sim::cable::SimulatorConfig config;
        // USB is the single interface switched on, which is why the tests connect through USB1.
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        sim = std::make_unique<sim::cable::Simulator>(config, clock);
    }
    // Declared before the simulator that is built on it, so it is destroyed after it.
    VirtualClock clock;
    std::unique_ptr<sim::cable::Simulator> sim;
};

// The options point into `board` and name paths under `dir`, so both must outlive the program. The
// cfg directory is named here but not created; tests that put a file there or read one back create
// it first.
WindowedProgramOptions options(const TempDir& dir, Board& board, std::vector<std::string> args, bool headless = false) {
    WindowedProgramOptions o;
    o.family = program_family();
    o.arguments = std::move(args);
    o.program_path = "/opt/varnok/bin/TolvanHCS08";
    o.config_dir = dir.path() / "cfg";
    o.data_dir = source_dir() / "data";
    o.headless = headless;
    o.clock = &board.clock;
    o.devices = board.sim->devices();
    return o;
}

// Colour markers are removed so that tests can search for plain text. Each line ends in a newline,
// so a search text without one cannot match across two lines.
std::string status_text(WindowedProgram& p) {
    std::string t;
    for (const auto& l : p.status().lines()) t += strip_color_markers(l) + "\n";
    return t;
}

// Runs the events until `done` holds; the bound (a minute) is only reached by a hang.
template <class F>
bool wait_until(F done) {
    // 12000 rounds of 5 ms make the 60 seconds. qWait runs the event loop, so the program's timers
    // and the scripted user's polls go on meanwhile.
    for (int i = 0; i < 12000 && !done(); ++i) QTest::qWait(5);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts.
    return done();
}

// The click is delivered directly, and the tests read the results as soon as it returns. A dialog
// that the command opens must have its answer queued beforehand.
void click(WindowedProgram& p, int tag) { QTest::mouseClick(p.window()->button(tag), Qt::LeftButton); }

TEST(WindowedProgram, ProgramAndVerifyByHandAndTheNextStart) {
    QtApp qt;
    TempDir dir;
    Board board;
    fs::create_directories(dir.path() / "cfg");
    // Outside both blocks, because the second start is compared with the layout the first one
    // left.
    QRect pick_geometry;
    {
        // Declared before the program so that its timer already runs when start() brings up the
        // connection dialog. The three steps follow the order of the dialogs: connection,
        // algorithm file, base address.
        ScriptedUser user;
        user.connect();
        user.file(algorithm_file());
        user.type("1080");
        WindowedProgram program(options(dir, board, {"PORT=USB1", "INTERFACE=USBORVANE"}));
        // An empty result means the program started; a value is the exit code of a start that
        // failed.
        const auto code = program.start();
        ASSERT_FALSE(code) << *code << status_text(program) << user.unexpected.size();
        // The start-up timer runs Choose Module at once.
        ASSERT_TRUE(wait_until([&] { return status_text(program).find("Done.(FCDIV=") != std::string::npos; }))
            << status_text(program);
        EXPECT_TRUE(user.done());
        EXPECT_EQ(program.status_window()->state_panel()->text(), "Ready");
        EXPECT_NE(program.configuration()->label("Windows_Prg_File_name")->text().toStdString().find("FLAT60K.S8P"),
                  std::string::npos);
        EXPECT_TRUE(program.window()->button(7)->isEnabled());  // Program Module, now active

        click(program, 5);  // Erase Module
        click(program, 6);  // Blank Check Module
        // Queued before the click, because the chooser holds up click() until it is answered.
        user.file(demo_file());
        click(program, 3);  // Specify Object File
        EXPECT_EQ(program.configuration()->label("Windows_Srec_File_Name")->text().toStdString(),
                  "Object File = " + demo_file().string());
        click(program, 7);  // Program Module
        click(program, 8);  // Verify Module
        const std::string text = status_text(program);
        // Each search begins where the previous text was found, so the lines must appear in this
        // order. The search minds case: the lower-case "erased." in "Module has been erased."
        // cannot stand in for the later "Erased.".
        std::size_t at = 0;
        for (const char* line : {"Initialized.", "Module has been erased.", "Erased.", "Checking range of S records.",
                                 "Programmed.", "Verified."}) {
            at = text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        }
        EXPECT_EQ(text.find("not active"), std::string::npos) << text;

        // The main window after a program-and-verify, for anyone to look at.
        program.window()->resize(1020, 720);
        // Lets the new size take effect in the window's layout before the picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(test::save_screenshot(program.window()->grab().toImage(), SCREENSHOT_FILE));

        // View Module Data at $1870: the memory window shows the programmed bytes.
        std::string first_row;
        // One click opens two dialogs in turn, the address question and then the memory window, so
        // both steps are queued first. The second copies the top row out before it closes the
        // window, as the model is read through that window.
        user.type("1870");
        user.then("the memory window", [&](QWidget* w) {
            auto* m = qobject_cast<pui::MemoryWindow*>(w);
            if (!m) return false;
            first_row = m->model().rows().empty() ? "" : m->model().rows().front();
            m->accept();
            return true;
        });
        click(program, 20);
        // rfind with position 0 can only match at the very start, so this is a prefix test; the
        // rest of the row is free. An empty model leaves first_row empty and fails here.
        EXPECT_EQ(first_row.rfind(" 01870  45 10 80 94 CD 19 52 27 03 CC 18 91 45", 0), 0u) << first_row;

        // The window layout is kept by Save Desktop; the files and the connection at the end.
        QMdiSubWindow* pick_frame = qobject_cast<QMdiSubWindow*>(program.pick_list()->parentWidget());
        ASSERT_NE(pick_frame, nullptr);
        pick_frame->setGeometry(10, 20, 300, 333);
        // Read back instead of reusing the numbers above, since a window's minimum size may change
        // what setGeometry asked for.
        pick_geometry = pick_frame->geometry();
        program.window()->menu_action(63)->trigger();
        // Queued before close(), which asks the question modally. Here the real question is
        // answered; the other tests set closing_confirmed instead.
        user.answer(QMessageBox::Yes);  // "Exit Application?"
        program.window()->close();
        EXPECT_TRUE(user.done());
        EXPECT_TRUE(user.unexpected.empty()) << user.unexpected.front();
    }
    // Loaded after the block has ended, so the first program is closed and destroyed and its last
    // settings are in the file.
    const IniFile desk = IniFile::load(dir.path() / "cfg" / "TolvanHCS08.DSK");
    EXPECT_EQ(desk.read_string("SAVESETTINGS", "S19FILENAME", ""), demo_file().string());
    EXPECT_EQ(desk.read_string("SAVESETTINGS", "PRGFILENAME", ""), algorithm_file().string());
    // The words PORT=USB1 and INTERFACE=USBORVANE come back as the numbers 21 and 1. The fallbacks
    // differ from the expected values, so a missing key fails the test.
    EXPECT_EQ(desk.read_int("STARTUP", "PORT", 0), 21);
    EXPECT_EQ(desk.read_int("STARTUP", "INTERFACE_SELECTION", 0), 1);
    // The address typed as 1870 was taken as hexadecimal.
    EXPECT_EQ(desk.read_int("SETTINGS", "MEMORYSTART1", -1), 0x1870);

    // The next start: the remembered object file, the algorithm file offered again, the layout.
    {
        ScriptedUser user;
        user.connect();
        user.cancel_file();  // the remembered algorithm file is taken
        user.type("1080");
        // No port or interface words this time: the second start has the desktop file in the same
        // directory to go by. The board is the same too, so its flash still holds the program.
        WindowedProgram program(options(dir, board, {}));
        const auto code = program.start();
        ASSERT_FALSE(code) << *code << status_text(program);
        // Checked before Choose Module has been waited for, and no step chose an object file, so
        // the name can only have been remembered.
        EXPECT_EQ(program.configuration()->label("Windows_Srec_File_Name")->text().toStdString(),
                  "Object File = " + demo_file().string());
        EXPECT_EQ(program.pick_list()->parentWidget()->geometry(), pick_geometry);
        ASSERT_TRUE(wait_until([&] { return status_text(program).find("Done.(FCDIV=") != std::string::npos; }))
            << status_text(program);
        click(program, 8);  // Verify Module: the flash kept the program
        EXPECT_NE(status_text(program).find("Verified."), std::string::npos) << status_text(program);
        // Stands for a Yes to "Exit Application?", so no answer is queued; without it the question
        // would turn up as an unexpected dialog.
        program.window()->closing_confirmed = true;
        program.window()->close();
        EXPECT_TRUE(user.unexpected.empty()) << user.unexpected.front();
    }
}

// "Delay after Reset ..." ticked and 150 typed in the dialog at the start: the connection uses
// it at once, and the desktop keeps it.
TEST(WindowedProgram, TheResetDelayTypedInTheDialogIsUsedAtOnceAndKept) {
    QtApp qt;
    TempDir dir;
    Board board;
    fs::create_directories(dir.path() / "cfg");
    {
        ScriptedUser user;
        user.then("Connect with a reset delay", [](QWidget* w) {
            auto* d = qobject_cast<ConnectionDialog*>(w);
            if (!d) return false;
            QCheckBox* box = d->reset_delay_box();
            // A check box reacts to clicks on its indicator and label, not on the empty space to
            // the right of them. A point 6 pixels from the left edge hits the indicator however
            // wide the box is.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            d->reset_delay_field()->setFocus();
            // With the old text selected, the typed digits replace it; otherwise 150 would be
            // added to what was there.
            d->reset_delay_field()->selectAll();
            QTest::keyClicks(d->reset_delay_field(), "150");
            QTest::mouseClick(d->connect_button(), Qt::LeftButton);
            return true;
        });
        // The delay belongs to the connection, so the test needs no algorithm and turns the file
        // chooser down.
        user.cancel_file();
        WindowedProgram program(options(dir, board, {"PORT=USB1", "INTERFACE=USBORVANE"}));
        const auto code = program.start();
        ASSERT_FALSE(code) << *code << status_text(program);
        // start() returns before the start-up timer has opened the file chooser, so the test waits
        // for that last step as well.
        ASSERT_TRUE(wait_until([&] { return user.done(); })) << status_text(program);
        // The window hands out a general session; the cast reaches the HCS08 one, whose connection
        // holds the delay in use.
        auto* session = dynamic_cast<ProgrammerSession*>(program.session());
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->bdm().parts().connection().reset_delay(), 150);
        program.window()->closing_confirmed = true;
        program.window()->close();
        EXPECT_TRUE(user.unexpected.empty()) << user.unexpected.front();
    }
    // The fallback -1 tells a key that was never written from a delay of 0.
    EXPECT_EQ(IniFile::load(dir.path() / "cfg" / "TolvanHCS08.DSK").read_int("STARTUP", "RESET_DELAY", -1), 150);
}

TEST(WindowedProgram, AClickWhileACommandRunsOnlyAsksItToStop) {
    QtApp qt;
    TempDir dir;
    Board board;
    ScriptedUser user;
    user.connect();
    user.file(algorithm_file());
    user.type("1080");
    WindowedProgram program(options(dir, board, {"USB1"}));
    ASSERT_FALSE(program.start()) << (user.unexpected.empty() ? "" : user.unexpected.front()) << status_text(program);
    ASSERT_TRUE(wait_until([&] { return status_text(program).find("Done.(FCDIV=") != std::string::npos; }));
    user.file(demo_file());
    click(program, 3);
    click(program, 5);
    // Lines up to here include the earlier erase. Counting from this point keeps its "Erasing."
    // out of the search below.
    const std::size_t before = program.status().lines().size();
    // Erase Module is clicked as soon as Program Module lets the window handle its events.
    bool clicked = false;
    // A zero timer fires at the first chance the event loop gets. It is set before the click on
    // Program Module, so it goes off while that command is handling events.
    QTimer::singleShot(0, [&] {
        clicked = true;
        EXPECT_TRUE(program.session()->engine().busy());
        QTest::mouseClick(program.window()->button(5), Qt::LeftButton);
    });
    click(program, 7);
    // Holding directly after click() returns, this shows that events were handled during the
    // command; without it the checks below could pass with no second click made.
    EXPECT_TRUE(clicked);
    std::string after;
    for (std::size_t i = before; i < program.status().lines().size(); ++i) after += program.status().lines()[i] + "\n";
    EXPECT_NE(after.find("Canceled by user."), std::string::npos) << after;
    EXPECT_EQ(after.find("Erasing."), std::string::npos) << after;  // no second command started
    EXPECT_FALSE(program.session()->engine().busy());
    program.window()->closing_confirmed = true;
    program.window()->close();
}

// A mistyped base address is asked for again with the typo still in the field: the user
// mends it with the keys instead of typing the address again.
TEST(WindowedProgram, AMistypedAddressStaysInTheFieldToBeMended) {
    QtApp qt;
    TempDir dir;
    Board board;
    ScriptedUser user;
    user.connect();
    user.file(algorithm_file());
    // Makes a step that notes what the field held and then types `keys`. A field that already has
    // text first loses its last two characters: 10G0 becomes 10, and typing 80 gives 1080. `shown`
    // is written when the step runs, so the string must still exist then.
    auto typed = [](const char* keys, std::string* shown) {
        return [keys, shown](QWidget* w) {
            auto* d = qobject_cast<QInputDialog*>(w);
            // Another kind of dialog and an input dialog without a line edit both end up as null
            // here, so one test turns both away.
            auto* edit = d ? d->findChild<QLineEdit*>() : nullptr;
            if (!edit) return false;
            *shown = edit->text().toStdString();
            edit->setFocus();
            if (!shown->empty()) {
                QTest::keyClick(edit, Qt::Key_End);
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClick(edit, Qt::Key_Backspace);
            }
            QTest::keyClicks(edit, keys);
            // Return confirms the dialog as a person would, without a call to accept().
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        };
    };
    std::string first, second;
    user.then("type 10G0", typed("10G0", &first));
    user.then("mend it to 1080", typed("80", &second));
    WindowedProgram program(options(dir, board, {"USB1"}));
    ASSERT_FALSE(program.start()) << status_text(program);
    ASSERT_TRUE(wait_until([&] { return status_text(program).find("Done.(FCDIV=") != std::string::npos; }))
        << status_text(program);
    EXPECT_TRUE(user.done());
    // The first question comes with an empty field, so the 10G0 seen by the second can only be the
    // rejected typing.
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "10G0");
    EXPECT_NE(program.configuration()->label("Windows_Module_Base")->text().toStdString().find("1080"),
              std::string::npos)
        << program.configuration()->label("Windows_Module_Base")->text().toStdString();
    EXPECT_TRUE(user.unexpected.empty()) << user.unexpected.front();
    program.window()->closing_confirmed = true;
    program.window()->close();
}

TEST(WindowedProgram, CommandLineAndDesktopFileProblems) {
    QtApp qt;
    // One start of the program: its arguments, the exit code expected, and a text that must
    // appear. `setup` may prepare the cfg directory beforehand, and `no_data` takes the shipped
    // data files away.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<int> code;  // nothing: the program starts
        const char* line;
        // The empty defaults here and on no_data let most rows stop after the text.
        std::function<void(const fs::path&)> setup{};
        bool no_data = false;
    };
    const std::vector<Case> cases = {
        {"LPT9 is no switch", {"LPT9"}, 43, "Error - Invalid command line parameter(LPT9)."},
        {"a lone 9", {"9"}, 43, "Error - Invalid command line parameter."},
        {"FREQ without its value", {"FREQ"}, 42, "Error in frequency on command line."},
        {"ACTIVATECOMMAND out of range", {"ACTIVATECOMMAND=36"}, 43,
         "Error - Invalid command line parameter(ACTIVATECOMMAND=36)."},
        {"PORT= that suits no interface", {"PORT=2", "INTERFACE=USBORVANE"}, 54,
         "Error in Port/Interface settings on commandline."},
        {"ACTIVATECOMMAND=25 lists DE", {"ACTIVATECOMMAND=25", "USB1"}, std::nullopt, "DE Delay N Msecs"},
        {"a damaged desktop file is set aside", {"USB1"}, std::nullopt, "could not be read - default desktop loaded",
         [](const fs::path& cfg) { std::ofstream(cfg / "TolvanHCS08.DSK") << "\x01\x02\x03garbage"; }},
        {"the chooser file missing", {}, 99, "TolvanHCS08 Programmer Error - Can't find default desktop files. Halting.",
         {}, true},
    };
    // Each case gets its own directory and board, so no desktop file or flash content carries
    // over. The application object is shared, since Qt allows one at a time.
    for (const auto& c : cases) {
        // Adds the case's name to every failure reported inside the loop.
        SCOPED_TRACE(c.name);
        TempDir dir;
        Board board;
        fs::create_directories(dir.path() / "cfg");
        // A row without a setup holds an empty function, which tests false and must not be called.
        if (c.setup) c.setup(dir.path() / "cfg");
        std::ostringstream out, err;
        // Headless, because no scripted user is present here to answer a dialog.
        WindowedProgramOptions o = options(dir, board, c.args, true);
        o.out = &out;
        o.err = &err;
        // This directory is never created, so none of the default files can be found in it.
        if (c.no_data) o.data_dir = dir.path() / "empty";
        WindowedProgram program(o);
        const auto code = program.start();
        // Two optionals are compared: an expected nullopt matches only a start that gave no exit
        // code, so both kinds of row share this check.
        EXPECT_EQ(code, c.code) << out.str() << err.str();
        // The message may come out in the status window or on either stream, so the three are
        // searched as one text.
        const std::string text = status_text(program) + out.str() + err.str();
        if (c.code == std::nullopt) {
            // Started: the pick list offers its rows.
            std::string rows;
            // The row for ACTIVATECOMMAND=25 looks for its text in the pick list, not in a
            // message, so the list's rows join the search.
            for (int i = 0; i < program.pick_list()->list()->count(); ++i)
                rows += program.pick_list()->list()->item(i)->text().toStdString() + "\n";
            EXPECT_NE((text + rows).find(c.line), std::string::npos) << text << rows;
            program.window()->closing_confirmed = true;
            program.window()->close();
        } else {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        }
        if (std::string(c.name).find("damaged") != std::string::npos) {
            // The damaged file is kept under a new name, and the file in its place must be a fresh
            // one: none of the old bytes, and a [MAINWIN] section.
            EXPECT_TRUE(fs::exists(dir.path() / "cfg" / "TolvanHCS08.DSK.bad"));
            const std::string desk = read_file(dir.path() / "cfg" / "TolvanHCS08.DSK");
            EXPECT_EQ(desk.find("garbage"), std::string::npos);
            EXPECT_NE(desk.find("[MAINWIN]"), std::string::npos);
        }
    }
}

} // namespace
} // namespace varnok::programmer::hcs08::ui
