#pragma once
// The run's view when no window can or should be shown: the status goes to the console.
#include <cstdio>
#include <string>

#include "assembler/hcs08/progress_view.h"

namespace varnok::asm08 {

class ConsoleView final : public ProgressView {
public:
    void show_status(std::string_view text, bool error) override;
    void show_status_detail(std::string_view text) override { detail_ = text; }
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// The description window's text for the console.
void print_description(std::FILE* out);

// True when the run must not open a window: VARNOK_HEADLESS set (not "0"), or no display.
bool headless_wanted();

}  // namespace varnok::asm08
