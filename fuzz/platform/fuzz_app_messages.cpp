// Messages from other program instances arrive as datagrams any local program of the user
// can send. Each input is a run of datagrams (two length bytes, then that many bytes,
// lengths up to 600 so over-long ones come too): only whole registered names are
// delivered, each as its registered spelling, and nothing else.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_messages.h"
#include "fuzz_input.h"
#include "scratch_dir.h"

namespace {

const char* const kNames[] = {"VARNOK - MAXIMIZE IDE!", "BrevikHCS08 instance", "x"};

struct Receiver {
    varnok::fuzz::ScratchDir dir{"app_messages"};
    varnok::AppMessages messages{dir.path()};
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un to{};
    Receiver() {
        if (!messages.open() || sender < 0) std::abort();
        for (const char* n : kNames) messages.register_message(n);
        to.sun_family = AF_UNIX;
        const std::string p = messages.socket_path().string();
        std::memcpy(to.sun_path, p.c_str(), p.size() + 1);
    }
    ~Receiver() { ::close(sender); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Receiver r;
    std::string_view in = varnok::fuzz::as_text(data, size);
    std::vector<std::string> expected, delivered;
    const auto poll = [&] { r.messages.poll([&](const std::string& name) { delivered.push_back(name); }); };
    for (int sent = 0; in.size() >= 2 && sent < 32; ++sent) {
        const std::size_t want = (static_cast<std::uint8_t>(in[0]) | static_cast<std::uint8_t>(in[1]) << 8) % 601;
        in.remove_prefix(2);
        const std::string_view message = in.substr(0, want);
        in.remove_prefix(message.size());
        if (::sendto(r.sender, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&r.to),
                     sizeof r.to) != static_cast<ssize_t>(message.size()))
            std::abort();
        for (const char* n : kNames)
            if (varnok::fuzz::same_name(n, message)) expected.emplace_back(n);
        // The socket queue holds only a few datagrams; read them as a program would.
        if (sent % 4 == 3) poll();
    }
    poll();
    if (delivered != expected) std::abort();
    // The rest of the input as a name is registered exactly when it is one of the names.
    bool known = false;
    for (const char* n : kNames) known = known || varnok::fuzz::same_name(in, n);
    if (r.messages.is_registered(in) != known) std::abort();
    return 0;
}
