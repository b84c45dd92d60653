#pragma once
// What the debug-information layer needs of the session around it, and no more: its status
// output, the folder that relative names start in, the width addresses are printed with and
// the session's table of source files (which the code windows read as well).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_messages.h"
#include "base/session_state.h"
#include "debuginfo/source_files.h"

namespace varnok::debuginfo {

class DebugInfoContext {
public:
    virtual ~DebugInfoContext() = default;
    virtual void status_line(std::string_view text) = 0;
    // Text on the open status line (progress marks).
    virtual void status_text(std::string_view text) = 0;
    virtual void report_error(ErrorMessage message) = 0;
    virtual std::string working_directory() const = 0;
    // Hex digits of a printed address, and the mask addresses typed by the user get.
    virtual int address_digits() const = 0;
    virtual std::uint32_t parameter_mask() const = 0;
    virtual SourceFileTable& source_files() = 0;
};

// The context a debugger's session state gives; it keeps the session's source-file table.
class SessionDebugContext final : public DebugInfoContext {
public:
    explicit SessionDebugContext(SessionState& state) : state_(state) {}
    void status_line(std::string_view text) override { state_.write_status_line(text); }
    void status_text(std::string_view text) override { state_.write_status_text(text); }
    void report_error(ErrorMessage message) override { state_.report_error(message); }
    std::string working_directory() const override { return state_.working_directory; }
    int address_digits() const override { return state_.address_digits(); }
    std::uint32_t parameter_mask() const override { return state_.parameter_mask(); }
    SourceFileTable& source_files() override { return source_files_; }

private:
    SessionState& state_;
    SourceFileTable source_files_;
};

}  // namespace varnok::debuginfo
