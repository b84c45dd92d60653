#pragma once
// Diagnostic trace of the store and the lookups (the debug trace of the session, or a
// string in tests). Routine levels indent their lines.
#include <string>
#include <string_view>
#include <vector>

namespace varnok::debuginfo {

class DebugTrace {
public:
    virtual ~DebugTrace() = default;
    virtual bool enabled() const = 0;
    virtual void begin(std::string_view title) = 0;
    virtual void line(std::string_view text) = 0;
    virtual void end() = 0;
};

// Collects trace lines, two blanks of indent per open level.
class StringTrace final : public DebugTrace {
public:
    bool enabled() const override { return on; }
    void begin(std::string_view title) override {
        line(title);
        ++depth_;
    }
    void line(std::string_view text) override {
        lines.push_back(std::string(static_cast<std::size_t>(depth_) * 2, ' ') + std::string(text));
    }
    void end() override {
        if (depth_ > 0) --depth_;
    }
    bool on = true;
    std::vector<std::string> lines;

private:
    int depth_ = 0;
};

}  // namespace varnok::debuginfo
