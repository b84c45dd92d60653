#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace varnok {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previous_int{};
struct sigaction g_previous_term{};
struct sigaction g_previous_alarm{};
volatile sig_atomic_t g_received = 0;
volatile sig_atomic_t g_exit_code = 0;
volatile sig_atomic_t g_starting = 0;
volatile sig_atomic_t g_first_signal = 0;
void (*volatile g_last_words)() = nullptr;

// The second signal's deadline passed: the program did not end by itself.
void on_deadline(int) {
    static const char kEnding[] = "Asked to stop and still busy a second later - ending now.\n";
    if (g_last_words) g_last_words();
    (void)!::write(2, kEnding, sizeof kEnding - 1);
    ::_exit(g_exit_code);
}

// Only async-signal-safe calls here: the number goes into the pipe. A second signal, or one
// during the start-up (which has nothing to put back yet), also sets a deadline of a second:
// a program busy where it does not look at the pipe (retrying a dead cable) is ended then.
void on_signal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &byte, 1);
    if ((g_received != 0 || g_starting != 0) && g_exit_code == 0) {
        g_exit_code = 128 + signal;
        ::alarm(1);
    }
    if (g_received == 0) g_first_signal = signal;
    g_received = 1;
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    if (g_pipe[0] >= 0) return;  // another one is installed
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_received = 0;
    g_exit_code = 0;
    g_starting = 0;
    g_first_signal = 0;
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction deadline{};
    deadline.sa_handler = on_deadline;
    sigemptyset(&deadline.sa_mask);
    if (::sigaction(SIGINT, &action, &g_previous_int) != 0 || ::sigaction(SIGTERM, &action, &g_previous_term) != 0 ||
        ::sigaction(SIGALRM, &deadline, &g_previous_alarm) != 0) {
        ::sigaction(SIGINT, &g_previous_int, nullptr);
        ::sigaction(SIGTERM, &g_previous_term, nullptr);
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    installed_ = true;
}

StopSignals::~StopSignals() {
    if (!installed_) return;
    // The program is ending on its own: no deadline any more.
    ::alarm(0);
    ::sigaction(SIGINT, &g_previous_int, nullptr);
    ::sigaction(SIGTERM, &g_previous_term, nullptr);
    ::sigaction(SIGALRM, &g_previous_alarm, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void StopSignals::set_starting(bool starting) {
    g_starting = starting ? 1 : 0;
    // A signal that came after the handlers were set up and before the start is one during
    // the start too: it sets the deadline now, or a start that retries a dead cable would
    // hear it only once it gave up.
    if (starting && g_received != 0 && g_exit_code == 0) {
        g_exit_code = 128 + g_first_signal;
        ::alarm(1);
    }
}

void StopSignals::set_last_words(void (*last_words)()) { g_last_words = last_words; }

int StopSignals::fd() const { return installed_ ? g_pipe[0] : -1; }

std::optional<int> StopSignals::take() {
    if (!installed_) return std::nullopt;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n == 1) return static_cast<int>(byte);
        if (n < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

std::string StopSignals::name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

}  // namespace varnok
