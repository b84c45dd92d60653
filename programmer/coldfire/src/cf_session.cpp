/*
 * Builds and runs one programming session for a ColdFire target, V1 or V2/V3/V4, in windowed or
 * script form. The constructor stacks the layers from the bottom: a link policy, the cable layer
 * using it, the family's probe, then the engine working on that probe's target. Startup runs
 * through callbacks that apply the arguments, open a port and connect. Connection settings live in
 * the cable stack and are carried to the engine and the probe when the arguments are applied and
 * again when the dialog closes. Just one of v1_ and v234_ is built, so code shared by the families
 * branches on v1().
 */
#include "programmer/coldfire/cf_session.h"

#include <algorithm>

#include "base/kstring.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"

namespace varnok::programmer::coldfire {

namespace {

debuginfo::DebugInformationSetup debug_setup(const ProgrammerSetup& setup) {
    debuginfo::DebugInformationSetup s;
    s.registers = debuginfo::make_coldfire_register_map();
    s.loader.ieee695_ini = setup.ieee695_ini;
    return s;
}

} // namespace

// Opening a port for the layers: the stack opens it, the family's layer takes its link.
class CfProgrammerSession::Opener final : public PortOpener {
public:
    explicit Opener(CfProgrammerSession& s) : s_(s) {}
    // When the stack cannot open the port, this returns before touching the layer, which then
    // keeps the link it had.
    bool open_port_number(int port, CableLink& link) override {
        if (!s_.cables_.open_port_number(port, link)) return false;
        if (s_.v1()) s_.cable_->attach(link);
        else s_.v234_->extension().set_link(link);
        return true;
    }

private:
    CfProgrammerSession& s_;
};

// The windowed V1 build's answer to a lost link: the connection dialog, the port it names
// opened, the target brought back into background mode.
class CfProgrammerSession::V1Recovery final : public cf::ConnectionRecovery {
public:
    explicit V1Recovery(CfProgrammerSession& s) : s_(s) {}
    // Without a dialog there is nobody to ask, so the answer is abort. Otherwise the dialog starts
    // from the port in the settings, and hotsync counts as connect; any other way of closing it
    // aborts.
    Choice show_dialog() override {
        if (!s_.dialog_) return Choice::abort;
        port_ = s_.cables_.settings().port;
        const ModalResult r = s_.dialog_->run(port_);
        return r == ModalResult::connect || r == ModalResult::hotsync ? Choice::connect : Choice::abort;
    }
    bool open_chosen_port(cf::CableLayer&) override { return s_.open_chosen_port(port_); }
    bool connect_target() override { return s_.v1_->target().connect(); }
    [[noreturn]] void abort_session() override { abort_application(s_.state_); }

private:
    CfProgrammerSession& s_;
    // Carries the port from show_dialog to open_chosen_port, whose own argument names no port.
    int port_ = 0;
};

// make_engine reads dialog_, recovery_, opener_, host_, failures_, line_answers_ and objects_, so
// engine_ has to be initialised after all of them. The opener and the recovery can come before the
// cable layer because they keep just a reference to the session and look up its members when
// called.
CfProgrammerSession::CfProgrammerSession(SessionState& state, ProgrammerSetup setup, cf::CfFamily family)
    : state_(state), setup_(std::move(setup)), family_(family), cables_(programmer_stack_options(state_, setup_)),
      dialog_(setup_.make_dialog ? setup_.make_dialog(cables_) : nullptr), probe_context_(state_),
      opener_(std::make_unique<Opener>(*this)), recovery_(std::make_unique<V1Recovery>(*this)), host_(state_),
      failures_(make_failure_policy()), line_answers_(*failures_), objects_(state_, debug_setup(setup_)),
      engine_(make_engine()), script_(*engine_, line_answers_),
      prepass_(state_, script_keyword_table(CommandLineKeys::coldfire), [](int, std::optional<std::int32_t>) {}) {
    // Each family keeps its own keys and shows its own form of the dialog.
    cables_.settings() = v1() ? settings_for(ConnectionFlavour::cfv1_programmer) : cfz_programmer_settings(kConnectionCaptionPrefix);
    if (dialog_) {
        dialog_->closed = [this](ModalResult) { take_connection_settings(); };
        // The dialog shows what the cable on the open port reports.
        cable_probe_ = std::make_unique<cf::ColdFireCableProbe>(*cable_);
        // The probe needs the cable layer, which make_engine has already built by the time this
        // body runs.
        dialog_->set_probe(cable_probe_.get());
    }
}

CfProgrammerSession::~CfProgrammerSession() {
    try {
        // An exception leaving a destructor would terminate the program, so whatever shutdown
        // throws stops here.
        shutdown();
    } catch (...) {
        // The link may be gone at the end; nothing more can be done about it then.
    }
}

std::unique_ptr<FailurePolicy> CfProgrammerSession::make_failure_policy() {
    if (setup_.build == ProgrammerBuild::script) return std::make_unique<ScriptFailurePolicy>(state_);
    return std::make_unique<WindowedFailurePolicy>(state_);
}

std::unique_ptr<ColdFireProgrammerEngine> CfProgrammerSession::make_engine() {
    // A windowed build without a dialog has no way to reconnect, so it takes the script's policy
    // and a lost link ends the run with transfer_failed.
    const bool script = setup_.build == ProgrammerBuild::script || !dialog_;
    if (v1()) {
        if (script) link_policy_ = std::make_unique<cf::ExitOnLinkDown>(exit_code::transfer_failed);
        else link_policy_ = std::make_unique<cf::ReconnectOnLinkDown>(*recovery_);
        cable_ = std::make_unique<cf::CableLayer>(state_.timer(), *link_policy_, host_, cf::CableOptions::cfv1());
        v1_ = std::make_unique<cf::Cfv1Probe>(*cable_, cf::Cfv1Options::programmer(), host_);
        target_ = &v1_->programmer_target();
    } else {
        const cf::V234Options options = cf::V234Options::programmer();
        // The policy and the probe need each other: the cable layer takes the policy, the probe
        // takes the cable layer, and the policy needs the probe to reconnect. This plain pointer
        // keeps the policy reachable after link_policy_ takes ownership, until set_target closes
        // the circle.
        cf::Cfv234ReconnectOnLinkDown* reconnect = nullptr;
        if (script) {
            link_policy_ = std::make_unique<cf::ExitOnLinkDown>(exit_code::transfer_failed);
        } else {
            auto policy = std::make_unique<cf::Cfv234ReconnectOnLinkDown>(probe_context_, *dialog_, *opener_);
            reconnect = policy.get();
            link_policy_ = std::move(policy);
        }
        cable_ = std::make_unique<cf::CableLayer>(state_.timer(), *link_policy_, host_, options.cable);
        v234_ = std::make_unique<cf::Cfv234Probe>(*cable_, options, host_);
        if (reconnect) reconnect->set_target(*v234_);
        target_ = &v234_->programmer_target();
    }
    // A script build answers from its command line even when the setup supplies an Answers object;
    // a windowed build does so when none is supplied.
    Answers& answers = setup_.build == ProgrammerBuild::script || !setup_.answers ? static_cast<Answers&>(line_answers_)
                                                                                  : *setup_.answers;
    return std::make_unique<ColdFireProgrammerEngine>(state_, *target_, host_, *failures_, answers,
                                                      setup_.view ? *setup_.view : null_view_, objects_.reader());
}

void CfProgrammerSession::apply_arguments() {
    const ProgrammerArguments& a = arguments_;
    ConnectionSettings& s = cables_.settings();
    apply_arguments_to_settings(a, s, cables_.ports());
    EngineOptions& o = engine_->options();
    // A frequency of zero or less is ignored and leaves the settings as they were.
    if (a.frequency && *a.frequency > 0) {
        s.bus_frequency = static_cast<std::uint32_t>(*a.frequency);
        s.frequency_given = true;
    }
    o.skip_range_check = a.skip_range_check;
    o.nosort = a.nosort;
    for (int n : a.activate_commands) engine_->slots().set_default_listed(n, true);
    engine_->set_bim_module(a.bim_module);
    if (v1()) {
        v1_->extension().set_register_check(!a.nosync);
        v1_->extension().set_reset_delay_ms(static_cast<std::uint32_t>(std::clamp(s.reset_delay, 0, 0xFFFF)));
    } else {
        v234_->extension().set_register_test_enabled(!a.nosync);
    }
    // Comes last, so that the engine and the probe receive the settings with the arguments already
    // merged in.
    take_connection_settings();
}

void CfProgrammerSession::take_connection_settings() {
    const ConnectionSettings& s = cables_.settings();
    // Zero tells the engine that no bus frequency was given.
    engine_->options().bus_frequency = s.frequency_given ? static_cast<std::int32_t>(s.bus_frequency) : 0;
    if (v1()) {
        cf::Cfv1Extension& v1 = v1_->extension();
        // The clamp keeps the delay within 16 bits: -5 becomes 0 and 70000 becomes 65535.
        v1.set_reset_delay_ms(static_cast<std::uint32_t>(std::clamp(s.reset_delay, 0, 0xFFFF)));
        v1.set_erase_allowed(s.erase_allowed);
        v1.set_trim_reference(s.trim_reference_hz, s.trim_override);
        return;
    }
    // The layer raises the index to each interface's floor when it resets into background.
    cf::Cfv234Extension& v234 = v234_->extension();
    v234.set_speed_setting(get_pci_delay(s));
    v234.set_reset_delay_ms(static_cast<std::uint16_t>(std::clamp(s.reset_delay, 0, 0xFFFF)));
    // A count of zero or below leaves the layer's own delay in force.
    if (s.io_delay_cnt > 0) v234.set_io_delay_count(static_cast<std::uint16_t>(s.io_delay_cnt));
}

bool CfProgrammerSession::open_chosen_port(int port) {
    CableLink link;
    return opener_->open_port_number(port, link);
}

// The callbacks capture this session and the flow points at its members, so a flow must not
// outlive the session.
StartupFlow CfProgrammerSession::startup_flow() {
    StartupFlow f(state_, setup_, cables_, *engine_, arguments_, CommandLineKeys::coldfire);
    f.script = &script_;
    f.prepass = &prepass_;
    f.dialog = dialog_.get();
    f.apply_arguments = [this] { apply_arguments(); };
    f.open_port = [this](int port) { return open_chosen_port(port); };
    f.script_open_port = [this](int port) {
        try {
            const bool open = open_chosen_port(port);
            // A target that does not answer shows when the first command needs it.
            if (open) cable_->cable_detect_interface();
            return open;
        } catch (const cf::CableLinkLost& e) {
            // The exception's own exit code wins; transfer_failed stands in when that code is 0.
            end_script_run(state_, e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, e.what());
        }
    };
    f.connect_target = [this] {
        // V1 takes the recovery object even without a dialog, in which case its show_dialog
        // answers abort. The other families have a separate connect call for each case.
        if (v1()) v1_->open_port_and_connect(*recovery_);
        else if (dialog_) v234_->extension().cfz_connect(probe_context_, *dialog_, *opener_);
        else v234_->extension().cfz_connect_port();
    };
    return f;
}

void CfProgrammerSession::script_startup(const std::vector<std::string>& arguments) {
    run_script_startup(startup_flow(), arguments);
}

std::optional<CommandLineError> CfProgrammerSession::windowed_startup(const std::vector<std::string>& arguments) {
    return run_windowed_startup(startup_flow(), arguments);
}

void CfProgrammerSession::shutdown() {
    if (shut_down_) return;
    // Set before the work starts, so the destructor's call does nothing after an explicit
    // shutdown, even one that threw partway.
    shut_down_ = true;
    // Switching the supply off needs the link, so it happens while the port is still open; closing
    // the port is the last step.
    if (v1() && cables_.ports().port_open()) {
        try {
            v1_->extension().cfv1_power_off_on_exit();
        } catch (const CommandException&) {
            // The link went away; the supply cannot be switched any more.
        }
    }
    // Only the windowed build writes its settings and file names back to the desktop file; a
    // script run leaves that file alone.
    if (setup_.build == ProgrammerBuild::windowed) {
        cables_.save(setup_.desktop_file);
        write_remembered_files(state_, *engine_, setup_.desktop_file, engine_->reader().file().file_name);
    }
    cables_.close_port();
}

} // namespace varnok::programmer::coldfire
