#pragma once
// Hover hints (Tpophint1) as a model: when the mouse rests over a code or memory window, the
// window's text function names what is under the cursor; the text shows in a popup, in the
// status window's hint panel and in the hovered window's caption, as three switches say, and
// is computed again about once a second while the mouse stays still. The view supplies the
// timers, the popup and the captions through HintDisplay.
#include <cstdint>
#include <functional>
#include <string>

#include "base/session_state.h"
#include "shell/ini_access.h"

namespace varnok::ui {

struct HintPoint {
    int x = 0;
    int y = 0;
    bool operator==(const HintPoint&) const = default;
};

struct HintRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// What the hint needs of the screen.
class HintDisplay {
public:
    virtual ~HintDisplay() = default;
    virtual void start_delay_timer(int ms) = 0;   // Timer1
    virtual void stop_delay_timer() = 0;
    virtual void start_refresh_timer(int ms) = 0; // Timer2
    virtual void stop_refresh_timer() = 0;
    virtual void show_popup(const HintRect& where, const std::string& text) = 0;
    virtual void hide_popup() = 0;
    // The size of a text in the popup's font.
    virtual HintPoint text_size(const std::string& text) = 0;
    virtual HintPoint screen_size() = 0;
    virtual void set_status_panel(const std::string& text) = 0;
    // The caption of the window a hint was asked for (its id), read and written.
    virtual std::string caption(int window) = 0;
    virtual void set_caption(int window, const std::string& text) = 0;
};

struct HintSettings {
    bool disabled = false;
    bool in_status = false;
    bool as_popup = false;
    bool in_caption = true;
    // Section "POPHINT" of the desktop file.
    void load(IniAccess& ini, const std::string& desktop);
    void save(IniAccess& ini, const std::string& desktop) const;
};

class HoverHint {
public:
    // (hint point in screen coordinates, caller number) -> text; empty or blank: no hint.
    using TextFunction = std::function<std::string(HintPoint, int)>;

    HoverHint(SessionState& state, HintDisplay& display) : state_(state), display_(display) {}

    HintSettings settings;
    bool active() const { return active_; }
    // The window of the last request (-1: none).
    int window() const { return window_; }

    // pophint_request: a window's mouse moved to (x, y) (screen); `source` tells the text
    // functions apart (a request repeating the active one is ignored).
    void request(TextFunction text, int source, int caller, int window, int delay_ms, HintPoint at);
    // pophint_cancel: a window's popup menu opens.
    void cancel();
    // Timer1: the mouse rested for the delay; `cursor` and the hovered window's rectangle.
    void delay_elapsed(HintPoint cursor, const HintRect& window);
    // Timer2: about once a second while a hint shows.
    void refresh_elapsed(HintPoint cursor);
    // A key pressed in the popup.
    void key_in_popup();
    // Tpophint1.sethintsize: where a popup of this text goes near (x, y).
    HintRect place(HintPoint at, const std::string& text);

private:
    void show(HintPoint at, int interval, std::string text);
    void clear_hint();
    void show_in_status_and_caption(const std::string& text);
    void set_caption_hint(const std::string& text);
    static std::string display_text(std::string text);
    bool closing() const { return state_.terminating() || state_.abort_requested; }

    SessionState& state_;
    HintDisplay& display_;
    TextFunction text_;
    int source_ = -1;
    int caller_ = 0;
    int window_ = -1;
    HintPoint request_at_;
    HintPoint hint_point_;
    HintPoint shown_cursor_;
    HintPoint popup_at_;
    bool active_ = false;
    std::string saved_caption_;
    int caption_window_ = -1;
    bool caption_saved_ = false;
};

}  // namespace varnok::ui
