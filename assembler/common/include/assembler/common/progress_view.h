#pragma once
// What an assembler run shows while it works: the progress window in the program, nothing
// (or the console) when it runs headless. A run only talks to this interface.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::assembler {

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void set_captions(std::string_view /*progress*/, std::string_view /*description*/) {}
    virtual void show_main_file(std::string_view /*name*/) {}
    virtual void show_current_file(std::string_view /*name*/) {}
    virtual void show_status(std::string_view /*text*/, bool /*error*/) {}
    virtual void show_status_detail(std::string_view /*text*/) {}
    virtual void show_current_line(std::uint32_t /*line*/) {}
    virtual void show_total_lines(std::uint32_t /*total*/) {}
    virtual void enable_ok_button() {}
    // Place the window on screen at its run position; visible or kept hidden.
    virtual void place_window(bool /*visible*/) {}
    // Let the window handle pending input; called between source lines.
    virtual void process_events() {}
    // The user asked to abort (Cancel).
    virtual bool abort_requested() const { return false; }
};

// A path of up to 24 characters whole; a longer one as "..." and its tail.
std::string shorten_path(std::string_view path);

// Padded number as the window shows line counts.
std::string pad_count(std::uint32_t value);

// Texts of the description window (shown when a program starts without arguments). The
// two assemblers lay it out alike except for the option list: one text box, or one
// label per option with the note before the example.
struct DescriptionTexts {
    std::string caption;
    std::string version_line;
    std::string maker;
    std::string intro;
    std::string usage;
    std::string where;
    std::vector<std::string> options;
    std::string example;
    std::string note;
    bool options_in_box = true;
};

}  // namespace varnok::assembler
