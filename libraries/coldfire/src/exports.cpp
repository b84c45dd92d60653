// The library's C functions. Each runs its body in one of four frames, and none lets a
// failure out: whatever is thrown becomes the function's failure value.
//   locked     the library lock (re-entrant for its owner), the first-call initialisation,
//              the body; the values the unlocked functions read are published on the way out;
//   unlocked   the same without the lock, for functions that read or set one library value;
//   reporting  locked; a failure also reaches the host as two warning lines;
//   raw        locked; a failure of the cable clears the link-good flag (the raw background-
//              debug functions, reset_hardware_interface); any failure does for the port
//              enumeration and opening functions.
// The port-list functions take the lock as well: they scan and open devices that a call on
// another thread may be using.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/session_state.h"
#include "image_loader.h"
#include "libraries/common/export_guard.h"
#include "libraries/common/text_result.h"
#include "library.h"
#include "register_codes.h"
#include "tavrin_cfz.h"

namespace varnok::tavrin_cfz {

namespace {

// Function-local statics are built on first use, so an export called during another module's
// static initialisation still finds a finished lock. It is recursive so that code running inside a
// body, such as a host routine, can call an export again on the same thread without deadlock.
std::recursive_mutex& library_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Owns the library, while g_current is a plain pointer to the same object. Both are changed only
// with library_lock held, in locked_library and replace_library, and must change together.
std::unique_ptr<CfzLibrary>& library_slot() {
    static std::unique_ptr<CfzLibrary> library;
    return library;
}

// The library as the unlocked functions see it.
std::atomic<CfzLibrary*> g_current{nullptr};

// Under the lock: the library, made on first use, initialised unless told otherwise.
CfzLibrary& locked_library(bool initialise = true) {
    // If from_environment throws, the slot stays empty and the next export tries again. g_current
    // is set before the initialisation has run, which is why unlocked_library also asks
    // initialised().
    auto& slot = library_slot();
    if (!slot) {
        slot = CfzLibrary::from_environment();
        g_current = slot.get();
    }
    if (initialise && !slot->initialised())
        slot->first_call_init();
    return *slot;
}

// The usual path costs one atomic load and takes no lock. Otherwise locked_library looks at the
// slot again under the lock, so two threads arriving together still make one library. The lock is
// released on return, so the caller uses the reference without it.
CfzLibrary& unlocked_library() {
    CfzLibrary* library = g_current.load();
    if (library && library->initialised())
        return *library;
    // The first call of all: made and initialised once, under the lock.
    const std::lock_guard<std::recursive_mutex> held(library_lock());
    return locked_library();
}

// Rethrowing is the way to get at the type behind an exception_ptr. Something not derived from
// std::exception has no text, so the host's message line then ends after its "Exception Message :
// " prefix.
std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

// Types derived from CommandException count too, since the handler catches by reference to the
// base.
bool is_command_exception(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CommandException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What run has to know about an export. The defaults describe the plain locked frame, so each
// constant below names only its differences. any_failure has an effect only together with
// clears_link, and an empty warning means that nothing is reported to the host.
struct Frame {
    bool lock = true;
    bool clears_link = false;      // raw: a CommandException clears the link-good flag ...
    bool any_failure = false;      // ... or any failure does (port enumeration and opening)
    std::string_view warning = {}; // reporting: the export's warning line
};
constexpr Frame kLocked{};
// With this frame run never sets its library pointer, so the link and warning settings would have
// no effect if they were added here.
constexpr Frame kUnlocked{.lock = false};
constexpr Frame kRaw{.clears_link = true};
constexpr Frame kPortOpening{.clears_link = true, .any_failure = true};
constexpr Frame reporting(std::string_view warning) { return Frame{.warning = warning}; }

// Carries every body through its frame. The type of the failure argument fixes R, and the body's
// result is converted to it, which is why callers spell out values such as uint8_t{0}. Bodies
// report trouble by throwing; a body that returns normally counts as a success here, even if it
// returns 0.
template <class R, class Body>
R run(const Frame& frame, R failure, Body&& body) noexcept {
    // Declared outside the guarded body but locked inside it. An exception from lock() itself thus
    // becomes the failure value, and the failure handler still holds the lock while it works on
    // the library. The lock is given back when run returns.
    std::unique_lock<std::recursive_mutex> held(library_lock(), std::defer_lock);
    CfzLibrary* library = nullptr;
    return libraries::call_guarded(
        failure,
        [&]() -> R {
            // The library pointer stays null on this path, so nothing is published and a failure
            // gives the failure value and no more.
            if (!frame.lock)
                return body(unlocked_library());
            held.lock();
            // Assigned only once the library is made and initialised. If either step throws, the
            // pointer is still null and the handler leaves the library alone.
            library = &locked_library();
            R result = body(*library);
            // Done after the body and before the lock is released, so a thread that gets the lock
            // next starts from published values. A body that throws skips this line, and the
            // handler publishes instead.
            library->publish();
            return result;
        },
        [&](const std::exception_ptr& e) {
            // Null after an unlocked call, a failed lock, or a library that could not be made or
            // initialised. There is then nothing to record the failure in.
            if (!library)
                return;
            library->note_failure(e);
            // For example, a std::bad_alloc leaves the flag as it was under kRaw, but clears it
            // under kPortOpening.
            if (frame.clears_link && (frame.any_failure || is_command_exception(e)))
                library->cable().set_link_good(false);
            // The trace line is written only when a trace file is open, while the two host
            // messages go out either way. They are sent with the lock held.
            if (!frame.warning.empty()) {
                if (library->trace().is_open())
                    library->trace().line("EXCEPTION OCCURED!!!!!");
                library->show_interface_message(std::string(frame.warning));
                library->show_interface_message("Exception Message : " + failure_text(e));
            }
            // The body may have changed library values before it threw, and note_failure has run
            // since. Without this the unlocked functions would go on showing the state from before
            // the call.
            library->publish();
        });
}

// Gives the body a dummy int result, so that void exports share run and its failure handling
// instead of needing a second copy. The caller of such an export gets no sign of a failure from
// the call itself.
template <class Body>
void run_void(const Frame& frame, Body&& body) noexcept {
    run(frame, 0, [&](CfzLibrary& library) {
        body(library);
        return 0;
    });
}

// Must be called inside a body given to run: the exception is what turns a bad argument into the
// export's failure value. Checks come before the target is touched, so a refused call has sent
// nothing.
void refuse_unless(bool ok, const char* why) {
    if (!ok)
        throw ArgumentRefused(why);
}

// Blocks: a buffer, and 1 byte to the whole 24-bit address space.
// Target addresses are 24 bits wide: a block that would run past 0xFFFFFF (and wrap to 0)
// is refused, not cut or wrapped.
void check_block(std::uint32_t address, std::uint32_t count, const void* data) {
    refuse_unless(data != nullptr, "No data buffer.");
    // The top address byte is ignored. At 0xFFFFF0 the room left is 0x10, so 16 bytes pass and 17
    // are refused. Comparing with the room left avoids the 32-bit sum, which could wrap: 0x10 +
    // 0xFFFFFFF8 would come out as 8 and look harmless.
    refuse_unless(count >= 1 && count <= 0x1000000 - (address & 0xFFFFFF), "Block length out of range.");
}

// Callers cast the size to AccessSize or hand it to the layer afterwards, so other numbers have to
// be stopped here.
void check_size(std::uint32_t size) { refuse_unless(size == 1 || size == 2 || size == 4, "Invalid access size."); }

// The result is added to the table number of D0 or A0, so 8 would reach past the bank. The test
// comes before the cast because -1 would turn into a huge unsigned number.
unsigned register_number(std::int32_t n) {
    refuse_unless(n >= 0 && n <= 7, "Register number out of range.");
    return static_cast<unsigned>(n);
}

// Null is tested first, as the second test reads the first character.
void check_text(const char* text) { refuse_unless(text != nullptr && *text != '\0', "No text given."); }

// A target call: the layer with an open, good link, and a result only when the link was
// still good at the end (the layer reads 0 once it is lost).
template <class F>
auto on_target(CfzLibrary& library, F&& f) {
    coldfire::ColdFireOperations& target = library.target();
    // A void result cannot be kept in a variable, hence two branches with the same steps: get the
    // layer, run the call, check the link.
    if constexpr (std::is_void_v<decltype(f(target))>) {
        f(target);
        library.require_link_up();
    } else {
        // Held back until the link check has passed. If that check throws, the result is dropped
        // and the export returns its failure value.
        auto result = f(target);
        library.require_link_up();
        return result;
    }
}

// One access through the target table. A bus error still gives the value the cable
// answered, as the export has always returned it (buss_error_value tells the error).
std::uint32_t read_memory(CfzLibrary& library, std::uint32_t address, AccessSize size) {
    return on_target(library, [&](coldfire::ColdFireOperations& t) {
        const auto v = t.read_memory(address, size);
        return v ? *v : library.layer().last_value();
    });
}

void write_memory(CfzLibrary& library, std::uint32_t address, AccessSize size, std::uint32_t value) {
    on_target(library, [&](coldfire::ColdFireOperations& t) { t.write_memory(address, size, value); });
}

// A CPU register by the table's number.
std::uint32_t read_cpu_register(CfzLibrary& library, unsigned number) {
    // A read without an answer becomes 0, the same number the register getters return on failure.
    // A host cannot tell either from a register that really holds 0.
    return on_target(library, [&](coldfire::ColdFireOperations& t) { return t.read_register(number).value_or(0); });
}

void write_cpu_register(CfzLibrary& library, unsigned number, std::uint32_t value) {
    on_target(library, [&](coldfire::ColdFireOperations& t) { t.write_register(number, value); });
}

std::uint8_t as_bool(bool b) { return b ? 1 : 0; }

// The two port descriptor functions share one text per thread: a type outside 1 to 6 gives
// back what the buffer holds.
const char* descriptor_text(const std::string* text) {
    // Empty on each thread until its first descriptor. Being per thread, it can be read without
    // the library lock, as port_descriptor does after run has returned.
    thread_local std::string last;
    if (text)
        last = *text;
    return libraries::text_result<0>(last);
}

// Null from run stands for a failure, and the last text is then used instead. An exception before
// the new text is stored leaves the old one in place, so a failed call repeats the thread's
// previous descriptor.
const char* port_descriptor(std::int32_t type, std::uint8_t index, bool line) {
    const char* text = run(kLocked, static_cast<const char*>(nullptr), [&](CfzLibrary& library) {
        // Tested before the enumeration, so a wrong type does not start a port scan.
        if (type < TAVRIN_CFZ_PARALLEL_PORT || type > TAVRIN_CFZ_ETHERNET_PROGRAMMER)
            return descriptor_text(nullptr);
        library.ensure_port_enumeration();
        const PortNumber port = CfzLibrary::port_number(type, index);
        const std::string t = line ? library.port_line(port) : library.port_description_text(port);
        return descriptor_text(&t);
    });
    return text ? text : descriptor_text(nullptr);
}

// inp and outp: the lock taken and given back, nothing else.
void run_lock_only() noexcept {
    try {
        const std::lock_guard<std::recursive_mutex> held(library_lock());
    } catch (...) {
    }
}

} // namespace

// Returns the previous library, or null if there was none, and the caller then owns it. A null
// argument empties the slot, so the next export that goes through a frame makes a new library.
// Unlocked functions use their pointer without the lock, so keep the old object until none of them
// can still be running. Do not call this from inside a body either: the re-entrant lock would
// allow it, and that body would go on using the old object.
std::unique_ptr<CfzLibrary> replace_library(std::unique_ptr<CfzLibrary> next) {
    const std::lock_guard<std::recursive_mutex> held(library_lock());
    auto& slot = library_slot();
    std::swap(slot, next);
    g_current = slot.get();
    return next;
}

} // namespace varnok::tavrin_cfz

using namespace varnok::tavrin_cfz;
using varnok::PortNumber;
using varnok::AccessSize;
using varnok::coldfire::ColdFireOperations;
namespace cf_register = varnok::coldfire::cf_register;

extern "C" {

// ---------------------------------------------------------------- start, settings and trace

uint8_t init_interface(const tavrin_cfz_host_routines* routines) {
    // The frame has already done the first-call initialisation when this body starts. The result 1
    // means that nothing was thrown.
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        library.init_interface(routines);
        return uint8_t{1};
    });
}

// The object stays in the slot, so later exports work on the same library. As the very first call,
// this makes and initialises the library before closing it.
void close_interface(void) {
    run_void(kLocked, [](CfzLibrary& library) { library.close_interface(); });
}

uint8_t show_communication_dialog(uint8_t force, int32_t, int32_t* code) {
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        refuse_unless(code != nullptr, "No code pointer.");
        // A local takes the code, so the host's variable keeps its old value if the dialog call
        // throws.
        int32_t result = 0;
        const bool connected = library.show_communication_dialog(force != 0, result);
        *code = result;
        return as_bool(connected);
    });
}

void load_connection_information_from_ini(void) {
    run_void(kLocked, [](CfzLibrary& library) { library.load_settings(); });
}

void save_connection_information_to_ini(void) {
    run_void(kLocked, [](CfzLibrary& library) { library.save_settings(); });
}

void open_debug_file(const char* path) {
    run_void(kLocked, [&](CfzLibrary& library) {
        check_text(path);
        library.open_debug_file(path);
    });
}

void close_debug_file(void) {
    run_void(kLocked, [](CfzLibrary& library) { library.close_debug_file(); });
}

// The number is a constant, but the unlocked frame still makes and initialises the library when
// this is the first call.
uint16_t get_dll_version(void) {
    return run(kUnlocked, uint16_t{0}, [](CfzLibrary&) { return CfzLibrary::kDllVersion; });
}

const char* version(void) {
    return run(kUnlocked, static_cast<const char*>(nullptr),
               [](CfzLibrary&) { return CfzLibrary::kVersionText.data(); });
}

uint16_t get_cable_version(void) {
    // No initialisation: before the library exists no cable was found.
    const CfzLibrary* library = g_current.load();
    // A library that exists but has not been initialised yet is asked as well, unlike in the
    // unlocked frame.
    return library ? library->cable_version() : 0;
}

// ---------------------------------------------------------------- ports and interface

int32_t get_enumerated_number_of_ports(int32_t type) {
    return run(kPortOpening, int32_t{0}, [&](CfzLibrary& library) { return library.port_count(type); });
}

const char* get_port_descriptor_short(int32_t type, uint8_t index) { return port_descriptor(type, index, false); }

const char* get_port_descriptor(int32_t type, uint8_t index) { return port_descriptor(type, index, true); }

uint8_t open_port(int32_t type, uint16_t index) {
    return run(kPortOpening, uint8_t{0}, [&](CfzLibrary& library) {
        const bool open = library.open_port(type, index);
        // The frame clears the flag only for exceptions. An open that reports its failure by
        // returning false has to clear it here.
        if (!open)
            library.cable().set_link_good(false);
        return as_bool(open);
    });
}

uint8_t reenumerate_all_port_types(void) {
    return run(kLocked, uint8_t{0}, [](CfzLibrary& library) { return as_bool(library.reenumerate()); });
}

int32_t query_number_of_parallel_ports(void) {
    return run(kLocked, int32_t{0}, [](CfzLibrary& library) { return library.query_parallel_ports(); });
}

int32_t query_number_of_brintle_ports(void) {
    return run(kLocked, int32_t{0}, [](CfzLibrary& library) { return library.query_pci_ports(); });
}

void init_port(uint16_t port_number) {
    run_void(kLocked, [&](CfzLibrary& library) { library.init_port(port_number); });
}

void init_brintle_port(uint16_t n) {
    run_void(kLocked, [&](CfzLibrary& library) {
        refuse_unless(n <= varnok::kMaxPortNumber, "No such PCI card channel.");
        // Card channels share one numbering with the other ports and start at 10, so n = 1 gives
        // port number 11.
        library.init_port(static_cast<PortNumber>(10 + n));
    });
}

void close_port(void) {
    run_void(kLocked, [](CfzLibrary& library) { library.close_port(); });
}

void reset_hardware_interface(void) {
    run_void(kRaw, [](CfzLibrary& library) { library.reset_hardware_interface(); });
}

void set_local_machine_ip_number(const char* ip_address) {
    run_void(kLocked, [&](CfzLibrary& library) {
        check_text(ip_address);
        library.set_local_ip(ip_address);
    });
}

void set_bdm_brintle_speed(int32_t speed) {
    run_void(kLocked, [&](CfzLibrary& library) { library.set_pci_card_speed(speed); });
}

// Sets the delay count and the card speed from one divider. set_io_delay_cnt_value changes only
// the first of them, and does so without the lock.
void set_bdm_shift_speed(uint16_t divider) {
    run_void(kLocked, [&](CfzLibrary& library) {
        library.set_io_delay_cnt(divider);
        library.set_pci_card_speed(divider);
    });
}

void set_io_delay_cnt_value(uint16_t divider) {
    // Being unlocked, this does not wait for a call in progress on another thread, except when the
    // library still has to be made or initialised.
    run_void(kUnlocked, [&](CfzLibrary& library) { library.set_io_delay_cnt(divider); });
}

uint16_t check_io_delay_cnt_value(void) {
    return run(kUnlocked, uint16_t{0}, [](CfzLibrary& library) { return library.io_delay_cnt(); });
}

uint8_t check_critical_error(void) {
    return run(kUnlocked, uint8_t{0}, [](CfzLibrary& library) { return library.take_error_bits(); });
}

// ---------------------------------------------------------------- registers

uint8_t get_register(uint32_t type, uint32_t* value) {
    return run(reporting("Warning - Exception Occured. (VNK.12)"), uint8_t{0}, [&](CfzLibrary& library) {
        refuse_unless(value != nullptr, "No value pointer.");
        // An unknown code ends here, before the link is needed, and *value stays as it was.
        if (classify_register_code(type).kind == RegisterKind::none)
            return uint8_t{0};
        // Starts from the host's own number, so *value must be initialised by the caller. If the
        // read does not store anything, that number goes back unchanged; if it throws, the
        // write-back is skipped.
        uint32_t v = *value;
        const bool ok = on_target(library, [&](ColdFireOperations& t) { return read_register(t, library.layer(), type, v); });
        *value = v;
        return as_bool(ok);
    });
}

uint8_t set_register(uint32_t type, uint32_t value) {
    return run(reporting("Warning - Exception Occured. (VNK.13)"), uint8_t{0}, [&](CfzLibrary& library) {
        const RegisterKind kind = classify_register_code(type).kind;
        // The raw kind can be read through get_register but not written here. Both refusals come
        // before the target is reached and are plain returns, so the host gets no warning lines.
        if (kind == RegisterKind::none || kind == RegisterKind::raw)
            return uint8_t{0};
        return as_bool(
            on_target(library, [&](ColdFireOperations& t) { return write_register(t, library.layer(), type, value); }));
    });
}

uint32_t get_data_reg(int32_t n) {
    return run(kLocked, uint32_t{0}, [&](CfzLibrary& library) {
        const unsigned r = register_number(n);
        return read_cpu_register(library, cf_register::kD0 + r);
    });
}

void put_data_reg(int32_t n, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        const unsigned r = register_number(n);
        write_cpu_register(library, cf_register::kD0 + r, value);
    });
}

uint32_t get_add_reg(int32_t n) {
    return run(kLocked, uint32_t{0}, [&](CfzLibrary& library) {
        const unsigned r = register_number(n);
        // The eight address registers follow each other in the table, so n = 7 reads A7, the stack
        // pointer.
        return read_cpu_register(library, cf_register::kA0 + r);
    });
}

void put_add_reg(int32_t n, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        const unsigned r = register_number(n);
        write_cpu_register(library, cf_register::kA0 + r, value);
    });
}

uint32_t get_pc_value(void) {
    return run(kLocked, uint32_t{0},
               [](CfzLibrary& library) { return read_cpu_register(library, cf_register::kPc); });
}

void put_pc_value(uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        write_cpu_register(library, cf_register::kPc, value);
    });
}

// Returns the whole 16-bit status register, not just the condition codes in its low byte.
uint16_t get_ccr_value(void) {
    return run(kLocked, uint16_t{0},
               [](CfzLibrary& library) { return static_cast<uint16_t>(read_cpu_register(library, cf_register::kSr)); });
}

// Writes the whole status register. A host that wants to change only the condition codes must pass
// the current upper byte along with them.
void put_ccr_value(uint16_t value) {
    run_void(kLocked,
             [&](CfzLibrary& library) { write_cpu_register(library, cf_register::kSr, value); });
}

uint32_t get_vbr_value(void) {
    return run(kLocked, uint32_t{0},
               [](CfzLibrary& library) { return read_cpu_register(library, cf_register::kVbr); });
}

void put_vbr_value(uint32_t value) {
    run_void(kLocked,
             [&](CfzLibrary& library) { write_cpu_register(library, cf_register::kVbr, value); });
}

uint32_t get_control(uint32_t reg) {
    return run(kLocked, uint32_t{0}, [&](CfzLibrary& library) {
        // The register number is passed on without a range check here, and a read without an
        // answer gives 0.
        return on_target(library, [&](ColdFireOperations& t) { return t.read_control_register(reg).value_or(0); });
    });
}

void put_control(uint32_t reg, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        on_target(library, [&](ColdFireOperations& t) { t.write_control_register(reg, value); });
    });
}

void get_register_block(uint32_t* a7, uint32_t* a6, uint32_t* a5, uint32_t* a4, uint32_t* a3, uint32_t* a2,
                        uint32_t* a1, uint32_t* a0, uint32_t* d7, uint32_t* d6, uint32_t* d5, uint32_t* d4,
                        uint32_t* d3, uint32_t* d2, uint32_t* d1, uint32_t* d0, uint32_t* pc, uint32_t* vbr,
                        uint32_t* sr) {
    run_void(kLocked, [&](CfzLibrary& library) {
        // The parameters run downwards from A7 and D7. These tables turn them round, so that index
        // n means An or Dn.
        uint32_t* const a[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
        uint32_t* const d[8] = {d0, d1, d2, d3, d4, d5, d6, d7};
        // All pointers are checked before the target is read, so a missing one cannot leave the
        // others half filled.
        for (int n = 0; n < 8; ++n)
            refuse_unless(a[n] && d[n], "A register pointer is missing.");
        refuse_unless(pc && vbr && sr, "A register pointer is missing.");
        // Read into a local first. If the link is lost, on_target throws and none of the host's 19
        // variables has been changed.
        std::array<uint32_t, cf_register::kCount> r{};
        on_target(library, [&](ColdFireOperations& t) { t.read_all_registers(r); });
        for (unsigned n = 0; n < 8; ++n) {
            *a[n] = r[cf_register::kA0 + n];
            *d[n] = r[cf_register::kD0 + n];
        }
        *pc = r[cf_register::kPc];
        *vbr = r[cf_register::kVbr];
        *sr = r[cf_register::kSr];
    });
}

uint32_t read_debug_module(uint32_t reg) {
    return run(kLocked, uint32_t{0}, [&](CfzLibrary& library) {
        // The number is unsigned, so this one test keeps it within 0 to 31.
        refuse_unless(reg <= 31, "No such debug-module register.");
        return on_target(library, [&](ColdFireOperations& t) { return t.read_debug_register(reg).value_or(0); });
    });
}

void write_debug_module(uint32_t reg, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        refuse_unless(reg <= 31, "No such debug-module register.");
        on_target(library, [&](ColdFireOperations& t) { t.write_debug_register(reg, value); });
    });
}

// ---------------------------------------------------------------- memory and files

uint8_t read_data_byte(uint32_t address) {
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        return static_cast<uint8_t>(read_memory(library, address, AccessSize::byte));
    });
}

uint16_t read_data_word(uint32_t address) {
    return run(kLocked, uint16_t{0}, [&](CfzLibrary& library) {
        return static_cast<uint16_t>(read_memory(library, address, AccessSize::word));
    });
}

uint32_t read_data_long(uint32_t address) {
    return run(kLocked, uint32_t{0}, [&](CfzLibrary& library) {
        return read_memory(library, address, AccessSize::longword);
    });
}

void write_data_byte(uint32_t address, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        // The cast drops the upper bits: 0x1234 is written as the byte 0x34.
        write_memory(library, address, AccessSize::byte, static_cast<uint8_t>(value));
    });
}

void write_data_word(uint32_t address, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        write_memory(library, address, AccessSize::word, static_cast<uint16_t>(value));
    });
}

void write_data_long(uint32_t address, uint32_t value) {
    run_void(kLocked, [&](CfzLibrary& library) {
        write_memory(library, address, AccessSize::longword, value);
    });
}

uint8_t get_data_block(uint32_t address, uint32_t count, uint32_t size, uint8_t* data, uint8_t* status) {
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        // Checked before the marks are allocated, which limits the export's own buffer to
        // 0x1000000 bytes.
        check_block(address, count, data);
        check_size(size);
        // Without a status buffer the marks go to one of the export's own.
        std::vector<uint8_t> own_status(status ? 0 : count);
        // There is one mark for each data byte, so a status buffer from the host must hold count
        // bytes, not one per access.
        const std::span<uint8_t> marks = status ? std::span<uint8_t>(status, count) : std::span<uint8_t>(own_status);
        return as_bool(on_target(library, [&](ColdFireOperations& t) {
            return t.read_block_marked(address, static_cast<AccessSize>(size), std::span<uint8_t>(data, count), marks);
        }));
    });
}

uint8_t put_data_block(uint32_t address, uint32_t count, uint32_t size, const uint8_t* data) {
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        check_block(address, count, data);
        check_size(size);
        // The write goes through the layer's own block routine, not the target table, so the
        // lambda ignores its argument. on_target is still used for its link checks before and
        // after.
        return as_bool(on_target(library, [&](ColdFireOperations&) {
            return library.layer().cfv1_put_data_block(address, std::span<const uint8_t>(data, count), size);
        }));
    });
}

void get_data_byte_block(uint32_t address, uint32_t count, uint8_t* data) {
    run_void(kLocked, [&](CfzLibrary& library) {
        check_block(address, count, data);
        on_target(library, [&](ColdFireOperations& t) { t.read_block(address, std::span<uint8_t>(data, count)); });
    });
}

void get_data_byte_block_with_errors(uint32_t address, uint32_t count, uint8_t* data, uint8_t* status) {
    run_void(kLocked, [&](CfzLibrary& library) {
        check_block(address, count, data);
        // Here the status buffer is required, whereas get_data_block accepts null. The access size
        // is fixed at longword.
        refuse_unless(status != nullptr, "No status buffer.");
        on_target(library, [&](ColdFireOperations& t) {
            t.read_block_marked(address, AccessSize::longword, std::span<uint8_t>(data, count),
                                std::span<uint8_t>(status, count));
        });
    });
}

void put_data_byte_block(uint32_t address, uint32_t count, const uint8_t* data) {
    run_void(kLocked, [&](CfzLibrary& library) {
        check_block(address, count, data);
        on_target(library, [&](ColdFireOperations& t) { t.write_block(address, std::span<const uint8_t>(data, count)); });
    });
}

uint8_t buss_error_value(void) {
    // Shows what was published when the last locked call ended, on whichever thread that was. Ask
    // right after the access in question, before another call replaces the value.
    return run(kUnlocked, uint8_t{0}, [](CfzLibrary& library) { return as_bool(library.bus_error_value()); });
}

uint32_t data_from_cpu_value(void) {
    return run(kUnlocked, uint32_t{0}, [](CfzLibrary& library) { return library.data_from_cpu_value(); });
}

uint8_t load_srec_file(const char* path, uint32_t offset) {
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        check_text(path);
        std::string error;
        // The link is checked before the file is opened and again after the last write. If it is
        // lost, on_target throws, so the message below is sent only for faults the loader itself
        // reports.
        const bool ok = on_target(
            library, [&](ColdFireOperations&) { return load_srec_image(library.image_writer(), path, offset, error); });
        if (!ok)
            library.show_interface_message(error);
        return as_bool(ok);
    });
}

uint8_t load_bin_file(const char* path, uint32_t address) {
    return run(kLocked, uint8_t{0}, [&](CfzLibrary& library) {
        check_text(path);
        std::string error;
        const bool ok = on_target(
            library, [&](ColdFireOperations&) { return load_bin_image(library.image_writer(), path, address, error); });
        if (!ok)
            library.show_interface_message(error);
        return as_bool(ok);
    });
}

// ---------------------------------------------------------------- run control

uint8_t force_background_mode(void) {
    return run(kLocked, uint8_t{0}, [](CfzLibrary& library) { return as_bool(library.force_background_mode()); });
}

uint8_t go_to_background(void) {
    return run(kLocked, uint8_t{0}, [](CfzLibrary& library) { return as_bool(library.go_to_background()); });
}

uint8_t test_for_freeze(void) {
    return run(kLocked, uint8_t{0}, [](CfzLibrary& library) {
        // A 1 means halted. A 0 covers every other state as well as a failed query, so it does not
        // prove that the target is running.
        return as_bool(on_target(library, [](ColdFireOperations& t) { return t.status() == varnok::TargetState::halted; }));
    });
}

void resume(void) {
    run_void(kLocked, [](CfzLibrary& library) { on_target(library, [](ColdFireOperations& t) { t.resume(); }); });
}

void single_step(void) {
    run_void(kLocked, [](CfzLibrary& library) { on_target(library, [](ColdFireOperations& t) { t.step(); }); });
}

uint8_t get_target_state(uint32_t* state) {
    return run(reporting("Warning - Exception Occured. (VNK.34)"), uint8_t{0}, [&](CfzLibrary& library) {
        // After this check the state is preset to TAVRIN_CFZ_NO_CLOCK, so a query that throws
        // returns 0 and still leaves the host a defined state.
        refuse_unless(state != nullptr, "No state pointer.");
        *state = TAVRIN_CFZ_NO_CLOCK;
        *state = library.get_target_state();
        return uint8_t{1};
    });
}

uint8_t special_features(uint32_t selector, uint8_t set, uint32_t* value) {
    return run(reporting("Warning - Exception Occured. (VNK.438)"), uint8_t{0}, [&](CfzLibrary& library) {
        refuse_unless(value != nullptr, "No value pointer.");
        switch (selector) {
        // The preset replaces whatever the host passed in, so trim_clock does not depend on the
        // caller's number.
        case TAVRIN_CFZ_TRIM_CLOCK:
            *value = 256;
            return as_bool(library.trim_clock(*value));
        case TAVRIN_CFZ_TRIM_MULTIPLIER:
            // A nonzero set stores *value as the multiplier; zero reads the current one back into
            // it.
            if (set)
                library.layer().set_trim_multiplier(*value);
            else
                *value = library.layer().trim_multiplier();
            return uint8_t{1};
        // An unknown selector returns 0 without a warning and leaves *value alone.
        default: return uint8_t{0};
        }
    });
}

void do_dsack(void) {
    run_void(kLocked, [](CfzLibrary& library) { library.layer().cfv1_do_dsack(); });
}

void before_step(void) {
    // The body is empty, but the frame still takes the lock, makes and initialises the library if
    // needed, and publishes its values.
    run_void(kLocked, [](CfzLibrary&) {});
}

void after_step(void) {
    run_void(kLocked, [](CfzLibrary&) {});
}

// ---------------------------------------------------------------- raw background-debug access

void send8(uint8_t byte) {
    run_void(kRaw, [&](CfzLibrary& library) { library.cable().cable_put_byte(byte); });
}

void send_cmd(uint8_t byte) {
    run_void(kRaw, [&](CfzLibrary& library) { library.cable().cable_send_last_byte_long(byte); });
}

void recv16(void) {
    // Returns nothing to the host: the received word is kept as the layer's last value.
    run_void(kRaw, [](CfzLibrary& library) { library.layer().set_last_value(library.cable().cable_receive_word()); });
}

uint8_t hs_good(void) {
    // Returns 0 both when the check says no and when it throws. The frame clears the link-good
    // flag only in the second case, and only for a CommandException.
    return run(kRaw, uint8_t{0}, [](CfzLibrary& library) { return as_bool(library.cable().cable_check_link()); });
}

// ---------------------------------------------------------------- kept for older hosts

uint8_t data_xchng(uint8_t) { return 0; }

uint8_t inp(uint16_t) {
    // No port is read. The call only waits its turn behind a call running on another thread.
    run_lock_only();
    return 0;
}

void outp(uint16_t, uint8_t) { run_lock_only(); }

void force_ta(void) {}

void init_port_address(uint16_t) {}

} // extern "C"
