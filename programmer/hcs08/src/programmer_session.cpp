/*
 * Wires the parts of a programmer run together and governs its start and end. The constructor
 * chooses between script and windowed behaviour for transfer failures, command failures and
 * answers. Both startup methods build a StartupFlow whose callbacks lead back into this object:
 * arguments are merged into the cable settings, a port is opened and its link handed to bdm_, then
 * the target is connected. Connection settings reach the cable through one method, used after the
 * arguments and after the dialog closes. At the end shutdown uses the link for the power-off
 * before it releases the link and closes the port.
 */
#include "programmer/hcs08/programmer_session.h"

#include "base/kstring.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/ini_access.h"

namespace varnok::programmer::hcs08 {

namespace {

debuginfo::DebugInformationSetup debug_setup(const ProgrammerSetup& setup) {
    debuginfo::DebugInformationSetup s;
    s.registers = debuginfo::make_hcs08_register_map();
    s.loader.ieee695_ini = setup.ieee695_ini;
    return s;
}

} // namespace

// The members form a chain: make_transfer_policy looks at dialog_ and passes on opener_, bdm_
// takes the resulting policy, and engine_ takes bdm_ and failures_. C++ builds members in the
// order of their declaration, whatever this list says, so the declarations must keep that order.
// The setup argument is moved from early on; later initialisers have to read setup_. The script
// build takes its answers from line_answers_ even when setup_.answers is given.
ProgrammerSession::ProgrammerSession(SessionState& state, ProgrammerSetup setup)
    : state_(state), setup_(std::move(setup)), cables_(programmer_stack_options(state_, setup_)), opener_(bdm_, cables_),
      dialog_(setup_.make_dialog ? setup_.make_dialog(cables_) : nullptr), transfer_policy_(make_transfer_policy()),
      bdm_(state_, *transfer_policy_), cable_probe_(bdm_.make_cable_probe([this] { return cables_.link_for_open_port(); })),
      failures_(make_failure_policy()), line_answers_(*failures_),
      objects_(state_, debug_setup(setup_)),
      engine_(std::make_unique<Hcs08ProgrammerEngine>(
          state_, bdm_, *failures_,
          setup_.build == ProgrammerBuild::script || !setup_.answers ? static_cast<Answers&>(line_answers_)
                                                                     : *setup_.answers,
          setup_.view ? *setup_.view : null_view_, objects_.reader())),
      script_(*engine_, line_answers_),
      prepass_(state_, script_keyword_table(), [this](int number, std::optional<std::int32_t> value) {
          apply_script_keyword(cables_.settings(), number, value,
                               [this](std::string_view line) { state_.write_status_line(line); });
      }) {
    if (dialog_) {
        // The dialog shows what the cable on the open port reports.
        dialog_->set_probe(cable_probe_.get());
        if (setup_.build == ProgrammerBuild::windowed) engine_->set_reconnect(dialog_.get(), &opener_);
        // What the dialog was closed with (reset delay, power control) counts from the next
        // reset on, not only from the next start.
        dialog_->closed = [this](ModalResult) { take_connection_settings(); };
    }
}

ProgrammerSession::~ProgrammerSession() {
    try {
        // An exception that left the destructor would end the program, hence the catch-all. After
        // an explicit shutdown this call returns at once.
        shutdown();
    } catch (...) {
        // The link may be gone at the end; nothing more can be done about it then.
    }
}

std::unique_ptr<bdm::TransferFailurePolicy> ProgrammerSession::make_transfer_policy() {
    // Reconnecting needs a dialog to ask with, so a windowed build without one also ends a failed
    // transfer with an exit code.
    if (setup_.build == ProgrammerBuild::windowed && dialog_)
        return std::make_unique<bdm::ReconnectPolicy>(state_, *dialog_, opener_);
    return std::make_unique<bdm::ExitCodePolicy>(exit_code::transfer_failed);
}

std::unique_ptr<FailurePolicy> ProgrammerSession::make_failure_policy() {
    if (setup_.build == ProgrammerBuild::script) return std::make_unique<ScriptFailurePolicy>(state_);
    return std::make_unique<WindowedFailurePolicy>(state_);
}

void ProgrammerSession::apply_arguments() {
    const ProgrammerArguments& a = arguments_;
    ConnectionSettings& s = cables_.settings();
    // Merging comes first because the lines below read the merged settings. Optional arguments
    // that are absent leave their value alone, while skip_range_check and nosort are overwritten
    // either way.
    apply_arguments_to_settings(a, s, cables_.ports());
    EngineOptions& o = engine_->options();
    if (a.frequency) o.bus_frequency = *a.frequency;
    o.skip_range_check = a.skip_range_check;
    o.nosort = a.nosort;
    for (int n : a.activate_commands) engine_->slots().set_default_listed(n, true);
    bdm_.cable().set_ncl08_mode(a.ncl08);
    if (a.ncl08_sync) bdm_.cable().set_ncl08_sync_value(*a.ncl08_sync);
    if (a.io_delay_cnt) bdm_.cable().set_io_delay_count(static_cast<std::uint16_t>(s.io_delay_cnt));
    take_connection_settings();
}

void ProgrammerSession::take_connection_settings() {
    const ConnectionSettings& s = cables_.settings();
    // Clamped before the cast: 70000 becomes 65535, where the cast alone would give 4464, and a
    // negative delay becomes 0.
    bdm_.extension().set_reset_delay(static_cast<std::uint16_t>(std::clamp(s.reset_delay, 0, 0xFFFF)));
    bdm_.cable().set_power(bdm::power_settings(s));
}

bool ProgrammerSession::open_chosen_port(PortNumber port) {
    CableLink link;
    // A failed open leaves bdm_ with the link it had.
    if (!opener_.open_port_number(port, link)) return false;
    bdm_.set_link(link);
    return true;
}

StartupFlow ProgrammerSession::startup_flow() {
    // The callbacks below capture this object, so the flow must not outlive the session.
    StartupFlow f(state_, setup_, cables_, *engine_, arguments_);
    f.script = &script_;
    f.prepass = &prepass_;
    f.dialog = dialog_.get();
    f.apply_arguments = [this] { apply_arguments(); };
    f.open_port = [this](int port) { return open_chosen_port(static_cast<PortNumber>(port)); };
    f.script_open_port = [this](int port) {
        try {
            const bool open = open_chosen_port(static_cast<PortNumber>(port));
            // A target that does not answer shows when the first command needs it.
            if (open) bdm_.extension().init_interface_after_open();
            return open;
        } catch (const bdm::TransferFailed& e) {
            // An exit code of 0 would look like success to the calling script, so it is replaced.
            // The lambda has no value to return after this call, so end_script_run must not come
            // back.
            end_script_run(state_, e.exit_code() != 0 ? e.exit_code() : exit_code::transfer_failed, e.what());
        }
    };
    f.connect_target = [this] {
        if (dialog_) bdm_.extension().connect_target(*dialog_, opener_);
        else bdm_.extension().init_interface_after_open();
    };
    return f;
}

void ProgrammerSession::script_startup(const std::vector<std::string>& arguments) {
    StartupFlow f = startup_flow();
    // The script build never carries an I/O delay over from the desktop.
    f.after_load = [this] { cables_.settings().io_delay_set = 0; };
    run_script_startup(f, arguments);
}

std::optional<CommandLineError> ProgrammerSession::windowed_startup(const std::vector<std::string>& arguments) {
    return run_windowed_startup(startup_flow(), arguments);
}

void ProgrammerSession::write_desktop_settings() {
    write_remembered_files(state_, *engine_, setup_.desktop_file, engine_->loader().file_name);
}

void ProgrammerSession::shutdown() {
    if (shut_down_) return;
    // Set before the work starts, so that an exception halfway does not make the destructor run
    // the steps a second time.
    shut_down_ = true;
    // Switching the supply needs an open port and a good link, so it comes before both are given
    // up below.
    if (cables_.ports().port_open() && bdm_.raw().link_good()) {
        try {
            bdm_.cable().target_power_off_at_exit();
        } catch (const CommandException&) {
            // The link went away; the supply cannot be switched any more.
        }
    }
    if (setup_.build == ProgrammerBuild::windowed) {
        cables_.save(setup_.desktop_file);
        write_desktop_settings();
    }
    bdm_.release_link();
    cables_.close_port();
}

} // namespace varnok::programmer::hcs08
