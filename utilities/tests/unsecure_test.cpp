// Rudmere's flows against the stand-in target-interface libraries (libraries/client/tests):
// a secured part unsecured only after Yes, refusals for an unsecure part, a silent cable, a
// port that does not open and a clock the flash cannot run at; the settings file; the port
// list; missing libraries and entries.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <deque>

#include "platform/dynamic_library.h"
#include "platform/ini_file.h"
#include "testing/temp_dir.h"
#include "utilities/unsecure.h"

namespace varnok::utilities {
namespace {

// Answers come from the front of a queue, and every call is recorded, so a test can check what was
// asked as well as what followed from it.
struct ScriptedPrompts final : UnsecurePrompts {
    std::deque<bool> answers;  // none left: No
    bool power_switched = false;
    std::vector<std::string> asked, power_cycles, warnings;
    bool ask_yes_no(std::string_view text) override {
        asked.emplace_back(text);
        // An unplanned question gets No, so a test that forgets an answer cannot agree to an erase
        // by accident.
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    bool power_cycle(std::string_view caption, std::string_view text) override {
        power_cycles.push_back(std::string(caption) + ": " + std::string(text));
        return power_switched;
    }
    void warning(std::string_view text) override { warnings.emplace_back(text); }
};

// The libraries find the program's question functions as the dynamic loader shows them.
using HostPrompt = int (*)(int, const char*, const char*);
// RTLD_DEFAULT searches the symbols visible to the whole process. It gives null if the program
// does not export the function, which the test checks before it calls one.
HostPrompt exported_prompt(const char* name) { return reinterpret_cast<HostPrompt>(dlsym(RTLD_DEFAULT, name)); }

// A stand-in library kept loaded by the test, so its part and its record survive the
// utility unloading and loading it.
struct Fake {
    // The dynamic loader gives one shared image for a file opened twice, so what is set up through
    // this handle is what the model meets when it loads the same file. The failure is only
    // recorded, because gtest's fatal checks cannot return from a constructor.
    explicit Fake(const char* file) {
        if (!library.open(file)) ADD_FAILURE() << library.last_error();
    }
    // `ports` has the form of kPorts. `target` is a list of words separated by spaces, such as
    // "secure silent" or "secure bdc=0", which sets how the part behaves.
    void setup(const char* ports, const char* target) {
        library.function<void (*)(const char*)>("fake_setup")(ports);
        library.function<void (*)(const char*)>("fake_target")(target);
    }
    // Returned as a std::string, so the caller holds a copy that later calls into the library
    // cannot change.
    std::string log() { return library.function<const char* (*)()>("fake_log")(); }
    bool secured() { return library.function<int (*)()>("fake_secured")() != 0; }
    DynamicLibrary library;
};

// Entries are separated by "|", each an interface type, a colon and the name shown. Type 3 gives
// two USB ports and type 6 one Ethernet programmer. Port index 1 is the "FAIL cable", which tests
// use as the port that does not open.
constexpr const char* kPorts = "3:USB1 : VNK Orvane|3:USB2 : FAIL cable|6:192.168.0.9 : Vortra Pro";

struct Rig {
    // The two targets set up the part behind each library. The two files choose what the model
    // loads, so a test can name a missing or incomplete library while the fakes below stay the
    // full ones.
    explicit Rig(const char* hcs08_target = "unsecure", const char* cf_target = "unsecure",
                 std::string hcs08_file = FAKE_HCS08_FULL, std::string cf_file = FAKE_TARGET_FULL) {
        hcs08.setup(kPorts, hcs08_target);
        coldfire.setup(kPorts, cf_target);
        UnsecureModel::Options o;
        o.hcs08_library = std::move(hcs08_file);
        o.coldfire_library = std::move(cf_file);
        o.settings_file = dir / "cfg" / "Unsecure_CF.ini";
        o.prompts = &prompts;
        o.clock = &clock;
        // Built last, after both fakes have their ports and targets.
        model = std::make_unique<UnsecureModel>(o);
        model->repaint = [this] { ++repaints; };
    }
    // Starts the window, chooses the architecture and runs one unsecure.
    std::vector<std::string> unsecure(int architecture, int port = 0) {
        // The order matters: form_show loads the ColdFire library and fills the port list, the
        // choice of architecture frees the button, without which the click does nothing, and the
        // port must be chosen before the click. The lines returned are those of this run, without
        // the greeting that form_show puts up.
        model->form_show();
        model->architecture_change(architecture);
        model->select_port(port);
        model->unsecure_click();
        return model->messages;
    }
    test::TempDir dir;
    // Declared before the model and so destroyed after it: the libraries stay loaded, and the
    // prompts and the clock that the model points to stay alive, until the model is gone.
    Fake hcs08{FAKE_HCS08_FULL};
    Fake coldfire{FAKE_TARGET_FULL};
    ScriptedPrompts prompts;
    VirtualClock clock;
    std::unique_ptr<UnsecureModel> model;
    int repaints = 0;
};

const std::string kHcs08Version = "HCS08 BDM Interface Libraries Version 1.22 (fake)";
const std::string kNotErased = "Nothing was erased. The device stays secured.";

// The rows agree with d = f / 175000, rounded down. For small d the result is d - 1: 4000000 gives
// d = 22 and 21, 11000000 gives 62 and 61. From d = 64 it is 0x40 plus (d - 1) / 8: 11200000 gives
// 64 and 0x47, 20000000 gives 114 and 0x4E.
TEST(Unsecure, FlashClockDividerFollowsTheClockAndRefusesWhatItCannotServe) {
    struct Row {
        std::int32_t f;
        std::optional<std::uint8_t> divider;
    };
    // The limits are tested on both sides. 175000 gives d = 1 and is the lowest clock served, one
    // hertz less is refused. 89600000 gives d = 512 and the highest value, 0x7F, while 89775000
    // gives 513 and is refused, as are zero and negative clocks.
    for (const Row& r : {Row{4000000, 21}, Row{20000000, 0x4E}, Row{11000000, 61}, Row{11200000, 0x47},
                         Row{175000, 0}, Row{89600000, 0x7F}, Row{0, std::nullopt}, Row{174999, std::nullopt},
                         Row{89775000, std::nullopt}, Row{-8000000, std::nullopt}}) {
        EXPECT_EQ(compute_fcdiv(r.f), r.divider) << r.f;
    }
}

TEST(Unsecure, SecuredHcs08PartIsErasedOnlyAfterYes) {
    Rig rig("secure");
    // Exactly one Yes is queued, so a second question would be answered No and the erase would not
    // go through as expected.
    rig.prompts.answers = {true};
    const auto lines = rig.unsecure(0);
    EXPECT_EQ(lines, (std::vector<std::string>{kHcs08Version, "Device is secured. Erasing ...", " Done.",
                                               "Device has been Unsecured."}));
    EXPECT_EQ(rig.prompts.asked, std::vector<std::string>{"Device is secure. Erase?"});
    EXPECT_FALSE(rig.hcs08.secured());
    // 8 MHz: d = 45, divider 44; mass erase, blank check, then the option byte. Writing FSTAT
    // back with its error flags set also sets the launch bit before any command is given
    // (an access error the first command's FSTAT := 0x30 clears).
    const std::string log = rig.hcs08.log();
    // The steps are searched for as one unbroken piece, so a step left out, added or moved fails
    // the test. "open 3 1" shows that index 0 in the port list is port 1 for the library, and 2C
    // is the divider 44 in hex.
    EXPECT_NE(log.find("open 3 1;reset_cable;force_background_mode;read_bdc_frequency;access error;fcdiv 2C;"
                       "mass erase;blank check: blank;program FFBF FE;force_background_mode;close;"),
              std::string::npos)
        << log;
    // The ColdFire library is back for the port list, the HCS08 one gone; the button is free.
    EXPECT_TRUE(rig.model->coldfire().load_result());
    EXPECT_FALSE(rig.model->hcs08().loaded());
    EXPECT_TRUE(rig.model->button_enabled);
    EXPECT_GE(rig.repaints, 5) << "each line is shown as it comes";
}

// Each row stops the flow at a different point. In all of them the log must show neither a flash
// clock being set nor an erase, and the port must still be closed.
TEST(Unsecure, Hcs08RefusalsEraseNothing) {
    struct Case {
        const char* name;
        const char* target;
        int port;
        // Most rows queue a Yes although the flow should stop by itself, so the refusal must come
        // from the flow and not from the answer.
        std::deque<bool> answers;
        std::vector<std::string> lines;
        bool asked;
        bool power_cycle = false;  // the library asked for the power to be switched off and on
    };
    // In the two clock rows the question is asked before the clock is judged, so they expect a
    // refusal after a Yes. 100000 Hz lies below the 175000 Hz the divider needs at least, and the
    // message names the value measured.
    const Case cases[] = {
        {"the answer is No", "secure", 0, {false}, {kHcs08Version, kNotErased}, true},
        {"already unsecure", "unsecure", 0, {true}, {kHcs08Version, "Device is already unsecure."}, false},
        {"the cable does not answer", "secure silent", 0, {true}, {kHcs08Version, "Unable to reset device."}, false},
        {"no background mode", "secure no-background", 0, {true}, {kHcs08Version, "Unable to reset device."}, false,
         true},
        {"the port does not open", "secure", 1, {true}, {kHcs08Version, "Error opening port."}, false},
        {"no clock measured", "secure bdc=0", 0, {true},
         {kHcs08Version, "Unable to measure the device's clock. " + kNotErased}, true},
        {"a clock below the flash clock", "secure bdc=100000", 0, {true},
         {kHcs08Version, "The device's clock (100000 Hz) is outside the range the flash clock can be set for. " +
                             kNotErased},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.target);
        rig.prompts.answers = c.answers;
        EXPECT_EQ(rig.unsecure(0, c.port), c.lines);
        EXPECT_EQ(rig.prompts.asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(rig.prompts.power_cycles.size(), c.power_cycle ? 1u : 0u);
        const std::string log = rig.hcs08.log();
        EXPECT_EQ(log.find("mass erase"), std::string::npos) << log;
        EXPECT_EQ(log.find("fcdiv"), std::string::npos) << "no flash clock set: " << log;
        // Searched with its semicolon, as every step in the log ends in one.
        EXPECT_NE(log.find("close;"), std::string::npos) << "the port is closed on every way out";
        EXPECT_TRUE(rig.model->coldfire().load_result());
    }
}

// " Done." only says that the erase step is over and appears here although the erase failed. The
// verdict is the line after it, which follows the part's security state.
TEST(Unsecure, AFailedEraseIsJudgedByTheSecurityBits) {
    Rig rig("secure erase-fails");
    rig.prompts.answers = {true};
    EXPECT_EQ(rig.unsecure(0), (std::vector<std::string>{kHcs08Version, "Device is secured. Erasing ...", " Done.",
                                                         "Failed to unsecure device."}));
    EXPECT_TRUE(rig.hcs08.secured());
}

// Here the library itself asks, in the middle of force_background_mode, and the program only
// passes the answer on. The HCS08 flow puts the same question itself and then carries out the
// erase step by step.
TEST(Unsecure, SecuredColdFirePartIsErasedByTheLibraryOnlyAfterYes) {
    Rig rig("unsecure", "secure");
    rig.prompts.answers = {true};
    EXPECT_EQ(rig.unsecure(1), (std::vector<std::string>{"Interface Cable Detected.", "Device is Secure.",
                                                         "Device is secured. Erasing ...", "Device is Unsecure."}));
    EXPECT_EQ(rig.prompts.asked, std::vector<std::string>{"Device is secure. Erase?"});
    EXPECT_FALSE(rig.coldfire.secured());
    EXPECT_NE(rig.coldfire.log().find("init_interface;reenumerate;"), std::string::npos)
        << "the host routine is given as the library is loaded: " << rig.coldfire.log();
    // "question" stands between entering background mode and the erase, which shows that the
    // library waits for the answer before it erases.
    EXPECT_NE(rig.coldfire.log().find("open 3 1;reset;force_background_mode;question;mass erase;close;"),
              std::string::npos)
        << rig.coldfire.log();
}

// No answers are queued in this test, so any question is answered No and the mass erase must be
// missing from every log.
TEST(Unsecure, ColdFireRefusals) {
    struct Case {
        const char* name;
        const char* target;
        int port;
        std::vector<std::string> lines;
        bool asked = false;
        bool power_cycle = false;
    };
    // Expected only in the row where the port does not open. In the others the lines begin with
    // what was found out about the cable.
    const std::string version = "ColdFire Interface Libraries Version 1.01 (fake)";
    const Case cases[] = {
        {"the answer is No", "secure", 0, {"Interface Cable Detected.", "Device is Secure.", kNotErased}, true},
        {"already unsecure: no question", "unsecure", 0, {"Interface Cable Detected.", "Device is Unsecure."}},
        {"the cable does not answer", "secure silent", 0,
         {"ERROR - Trying to contact interface CABLE.", "  Check LPT/USB port, POWER, and Connections."}},
        {"no background mode", "secure no-background", 0, {"Interface Cable Detected.", "Unable to reset device."},
         false, true},
        {"the port does not open", "secure", 1, {version, "Error opening port."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig("unsecure", c.target);
        EXPECT_EQ(rig.unsecure(1, c.port), c.lines);
        // Compares the full list of questions, so a second one, or one in a row that expects none,
        // fails.
        EXPECT_EQ(rig.prompts.asked, c.asked ? std::vector<std::string>{"Device is secure. Erase?"}
                                             : std::vector<std::string>{});
        EXPECT_EQ(rig.prompts.power_cycles.size(), c.power_cycle ? 1u : 0u);
        EXPECT_EQ(rig.coldfire.log().find("mass erase"), std::string::npos);
        EXPECT_TRUE(rig.model->button_enabled);
    }
    // A blank secured part leaves the secure state at the library's blank check: no question.
    Rig blank("unsecure", "secure blank");
    EXPECT_EQ(blank.unsecure(1), (std::vector<std::string>{"Interface Cable Detected.", "Device is Unsecure."}));
    EXPECT_TRUE(blank.prompts.asked.empty());
}

// Calls the exported functions directly, as a library would. Kind 2 is a question with Yes or No
// and kind 1 a request to switch the power. Both return 1 for agreement and 0 for anything else.
TEST(Unsecure, TheLibrariesQuestionsReachTheUsersBoxes) {
    const HostPrompt cfz = exported_prompt("tavrin_cfz_host_prompt");
    const HostPrompt hcs08 = exported_prompt("tavrin_hcs08z_host_prompt");
    ASSERT_NE(cfz, nullptr) << "the program exports the ColdFire library's question function";
    ASSERT_NE(hcs08, nullptr) << "the program exports the HCS08 library's question function";
    {
        Rig rig;
        rig.model->form_show();
        // Both functions lead to the same prompts, so the records are cleared before the second
        // round.
        for (const HostPrompt ask : {cfz, hcs08}) {
            rig.prompts.asked.clear();
            rig.prompts.power_cycles.clear();
            rig.prompts.answers = {true, false};
            EXPECT_EQ(ask(2, "Confirm", "Take over the programmer?"), 1);
            EXPECT_EQ(ask(2, "Confirm", "Take over the programmer?"), 0);
            // A null text must be turned into an empty string before it reaches the prompts,
            // because a string_view cannot be built from a null pointer. The list below holds it
            // as "".
            EXPECT_EQ(ask(2, nullptr, nullptr), 0) << "none left: No";
            EXPECT_EQ(rig.prompts.asked,
                      (std::vector<std::string>{"Take over the programmer?", "Take over the programmer?", ""}));
            rig.prompts.power_switched = true;
            EXPECT_EQ(ask(1, "Power Cycle Dialog", "Switch the power off and on."), 1);
            rig.prompts.power_switched = false;
            EXPECT_EQ(ask(1, "Power Cycle Dialog", "Switch the power off and on."), 0);
            EXPECT_EQ(rig.prompts.power_cycles.size(), 2u);
            EXPECT_EQ(rig.prompts.power_cycles[0], "Power Cycle Dialog: Switch the power off and on.");
            // The connection dialog (never opened by Rudmere) and kinds it does not know: cancel,
            // nobody asked.
            for (const int kind : {3, 0, 99}) EXPECT_EQ(ask(kind, "Connection", "Select an interface"), 0) << kind;
            EXPECT_EQ(rig.prompts.asked.size(), 3u);
            EXPECT_EQ(rig.prompts.power_cycles.size(), 2u);
        }
        // The one line is the greeting from form_show.
        EXPECT_TRUE(rig.model->messages.size() == 1u) << "questions are not message lines";
    }
    // Without a window there is nobody to ask: No.
    EXPECT_EQ(cfz(2, "Confirm", "Device is secure. Erase?"), 0);
    // The Rig and its prompts were destroyed at the end of the block above, so by now neither
    // function may still use a pointer to them.
    EXPECT_EQ(hcs08(1, "Power Cycle Dialog", "text"), 0);
}

TEST(Unsecure, MissingLibrariesAndEntriesRefuseTheFlowWithTheReason) {
    {
        SCOPED_TRACE("no ColdFire library");
        // Only the ColdFire path is wrong. The port list comes from that library, so the HCS08
        // flow suffers as well, although its own library loads.
        Rig rig("secure", "secure", FAKE_HCS08_FULL, "/nonexistent/libKelvanecf.so");
        rig.model->form_show();
        ASSERT_EQ(rig.model->messages.size(), 2u);
        EXPECT_EQ(rig.model->messages[0], "Varnok - CFV1/HCS08 Unsecure - Version 1.00");
        EXPECT_EQ(rig.model->messages[1].rfind("Cannot load library /nonexistent/libKelvanecf.so: ", 0), 0u)
            << rig.model->messages[1];
        EXPECT_TRUE(rig.model->ports.empty());
        ASSERT_EQ(rig.prompts.warnings.size(), 1u) << "the binder's box";
        rig.model->architecture_change(1);
        rig.model->unsecure_click();
        // The click leaves just the reason: the earlier lines are cleared, and the load error
        // takes the place of a flow.
        ASSERT_EQ(rig.model->messages.size(), 1u);
        EXPECT_EQ(rig.model->messages[0].rfind("Cannot load library", 0), 0u);
        // HCS08: no port list to choose from, so no port opens.
        rig.model->architecture_change(0);
        rig.model->unsecure_click();
        EXPECT_EQ(rig.model->messages, (std::vector<std::string>{kHcs08Version, "Error opening port."}));
    }
    {
        SCOPED_TRACE("a ColdFire library that lacks entries");
        // The HCS08 library is given as the ColdFire one: it exists and loads, but lacks some of
        // the entries the utility looks up. This tests the step after a successful load.
        Rig rig("secure", "secure", FAKE_HCS08_FULL, FAKE_HCS08_FULL);
        rig.model->form_show();
        const std::string problem =
            "Cannot use library " + std::string(FAKE_HCS08_FULL) + ": entries the utility needs are missing.";
        EXPECT_EQ(rig.model->messages.back(), problem);
        EXPECT_GT(rig.prompts.warnings.size(), 1u) << "one box per missing entry";
        rig.model->architecture_change(1);
        rig.model->unsecure_click();
        EXPECT_EQ(rig.model->messages, std::vector<std::string>{problem});
        // The log of the HCS08 fake serves here because the model loaded that same file in the
        // ColdFire role, so a call made in spite of the missing entries would be recorded in it.
        EXPECT_EQ(rig.hcs08.log().find("force_background_mode"), std::string::npos) << "nothing was called";
    }
    {
        SCOPED_TRACE("an HCS08 library without read_bdc_frequency");
        // Opened by the test itself, because the Rig holds and sets up only the full libraries.
        // Without this handle there would be no ports, no target and no log for the incomplete
        // one.
        Fake incomplete(FAKE_HCS08_NO_BDC);
        incomplete.setup(kPorts, "secure");
        Rig rig("secure", "unsecure", FAKE_HCS08_NO_BDC);
        // With a secured part and a Yes waiting, only the check for the missing entry keeps the
        // flow from going ahead.
        rig.prompts.answers = {true};
        EXPECT_EQ(rig.unsecure(0), std::vector<std::string>{"Cannot use library " + std::string(FAKE_HCS08_NO_BDC) +
                                                             ": read_bdc_frequency is missing."});
        EXPECT_EQ(incomplete.log().find("open"), std::string::npos) << "nothing was called";
        EXPECT_TRUE(rig.model->coldfire().load_result()) << "the ColdFire library is back";
    }
}

TEST(Unsecure, SettingsFileAndPortList) {
    Rig rig;
    rig.model->form_show();
    EXPECT_EQ(rig.model->messages, std::vector<std::string>{"Varnok - CFV1/HCS08 Unsecure - Version 1.00"});
    EXPECT_EQ(rig.model->interface_index, 0);
    // Only the two entries of type 3 are listed. The Ethernet programmer in kPorts belongs to type
    // 6 and stays out until that type is chosen.
    EXPECT_EQ(rig.model->ports, (std::vector<std::string>{"USB1 : VNK Orvane", "USB2 : FAIL cable"}));
    EXPECT_EQ(rig.model->port_index, 0);
    EXPECT_FALSE(rig.model->button_enabled);
    // The button's state alone does not protect the flow: the click handler is called directly
    // here and must itself refuse while no architecture is chosen.
    rig.model->unsecure_click();
    EXPECT_EQ(rig.model->messages.size(), 1u) << "no architecture chosen: nothing runs";
    rig.model->architecture_change(0);
    EXPECT_EQ(rig.model->button_caption, "Perform Unsecure (by Erasing) HCS08 Device");
    rig.model->architecture_change(1);
    EXPECT_EQ(rig.model->button_caption, "Perform Unsecure (by Erasing) ColdFire V1 Device");
    EXPECT_TRUE(rig.model->button_enabled);
    // The Ethernet programmers the library enumerates for type 6.
    rig.model->interface_type_change(3);
    // The 3 given above is a place in the list of interface types, not the type 6 the library is
    // asked for. The settings file stores the place in the list, as the check below shows.
    EXPECT_EQ(rig.model->ports, std::vector<std::string>{"192.168.0.9 : Vortra Pro"});
    ASSERT_TRUE(rig.model->form_close());
    const IniFile written = IniFile::load(rig.dir / "cfg" / "Unsecure_CF.ini");
    // The default -9 is a value the program does not write here, so a missing key cannot pass for
    // a stored one.
    EXPECT_EQ(written.read_int("COMMUNICATIONS", "DEBUGINTERFACETYPE", -9), 3);
    EXPECT_EQ(written.read_int("COMMUNICATIONS", "PCPORT", -9), 0);
    EXPECT_EQ(written.read_int("CPU_SPEED", "FREQUENCY", -9), 48000000) << "absent: the default is written";

    // Read back at the next start; a stored port beyond the list is ignored, the frequency kept.
    rig.model = nullptr;
    // Port 1 is within the list of two USB ports, so it must be restored. The first model is
    // destroyed before this, so only one at a time uses the shared prompts.
    rig.dir.write("cfg/Unsecure_CF.ini", "[COMMUNICATIONS]\nDEBUGINTERFACETYPE=0\nPCPORT=1\n[CPU_SPEED]\nFREQUENCY=12345\n");
    UnsecureModel::Options o;
    o.hcs08_library = FAKE_HCS08_FULL;
    o.coldfire_library = FAKE_TARGET_FULL;
    o.settings_file = rig.dir / "cfg" / "Unsecure_CF.ini";
    o.prompts = &rig.prompts;
    o.clock = &rig.clock;
    {
        // Lives in a block of its own, so it is gone before the next model is made from the same
        // options.
        UnsecureModel model(o);
        model.form_show();
        EXPECT_EQ(model.interface_index, 0);
        EXPECT_EQ(model.port_index, 1);
        EXPECT_EQ(model.frequency, 12345);
    }
    // Type 7 and port 5 both lie beyond their lists, and the CPU_SPEED section is left out to
    // bring the default frequency back.
    rig.dir.write("cfg/Unsecure_CF.ini", "[COMMUNICATIONS]\nDEBUGINTERFACETYPE=7\nPCPORT=5\n");
    UnsecureModel model(o);
    model.form_show();
    EXPECT_EQ(model.interface_index, 0) << "a type beyond the list keeps the first";
    EXPECT_EQ(model.port_index, 0) << "a port beyond the list keeps the first";
    model.form_close();
    // The 12345 of the earlier file must not carry over: with the key absent, closing writes the
    // default 48000000.
    EXPECT_EQ(IniFile::load(o.settings_file).read_int("CPU_SPEED", "FREQUENCY", -9), 48000000);
}

TEST(Unsecure, ASettingsFileThatCannotBeWrittenIsSaid) {
    Rig rig;
    // The Rig only names the path under cfg and creates nothing there, so a plain file can still
    // take the folder's name. The settings then cannot be written whatever rights the user has.
    rig.dir.write("cfg", "a file where the folder should be");
    rig.model->form_show();
    // The result tells the caller that the settings were not saved, and the single warning tells
    // the user. Starting with no readable settings gives no warning, as the count of one shows.
    EXPECT_FALSE(rig.model->form_close());
    ASSERT_EQ(rig.prompts.warnings.size(), 1u);
    EXPECT_EQ(rig.prompts.warnings[0].rfind("The settings could not be saved to ", 0), 0u) << rig.prompts.warnings[0];
}

}  // namespace
}  // namespace varnok::utilities
