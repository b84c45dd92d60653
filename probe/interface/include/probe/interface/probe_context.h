#pragma once
// What the interface layer needs of the session it works for, and no more: its status lines,
// whether the program is ending, and ending the session when the user chooses Abort.
#include <string_view>

namespace varnok {

class ProbeContext {
public:
    virtual ~ProbeContext() = default;
    virtual void write_status_line(std::string_view text) = 0;
    virtual bool terminating() const = 0;
    // The user chose to end the session (Abort, or closing the connection dialog): does not
    // return.
    [[noreturn]] virtual void end_session() = 0;
    // The link to a working target was lost and is about to be brought back.
    virtual void link_lost() {}
};

} // namespace varnok
