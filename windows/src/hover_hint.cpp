/*
 * Shows a text for the spot under a resting mouse, in a popup, the status panel or the window
 * caption as the settings allow. request stores a text function and starts the delay timer;
 * delay_elapsed checks the cursor and fetches the text; show puts it up and starts the refresh
 * timer; refresh_elapsed renews it while the cursor stays and otherwise takes it down. active_
 * tells whether a hint is up, and the saved caption is kept until the hint in the caption is
 * cleared.
 */
#include "windows/hover_hint.h"

#include "base/kstring.h"

namespace varnok::ui {

namespace {
constexpr std::string_view kSection = "POPHINT";
constexpr int kCaptionStrip = 20;
}  // namespace

void HintSettings::load(IniAccess& ini, const std::string& desktop) {
    disabled = ini.ini_read_bool(desktop, kSection, "DISABLE_HINT_OPERATION", disabled);
    in_status = ini.ini_read_bool(desktop, kSection, "show_hint_in_status1_bar", in_status);
    as_popup = ini.ini_read_bool(desktop, kSection, "show_hint_as_a_popup", as_popup);
    in_caption = ini.ini_read_bool(desktop, kSection, "show_hint_object_windows_caption_bar", in_caption);
}

// Section and keys must stay the same as in load, or a saved switch would not be found again.
void HintSettings::save(IniAccess& ini, const std::string& desktop) const {
    ini.ini_write_bool(desktop, kSection, "DISABLE_HINT_OPERATION", disabled);
    ini.ini_write_bool(desktop, kSection, "show_hint_in_status1_bar", in_status);
    ini.ini_write_bool(desktop, kSection, "show_hint_as_a_popup", as_popup);
    ini.ini_write_bool(desktop, kSection, "show_hint_object_windows_caption_bar", in_caption);
}

// Drops one leading \x05 and then doubles an ampersand that comes first: "\x05&buf" becomes "&buf"
// and then "&&buf". Use it once on raw text, as a second pass would add another ampersand.
std::string HoverHint::display_text(std::string text) {
    if (!text.empty() && text.front() == '\x05') text.erase(0, 1);
    // An ampersand shows as itself in a caption only when doubled.
    if (!text.empty() && text.front() == '&') text = "&" + text;
    return text;
}

void HoverHint::set_caption_hint(const std::string& text) {
    if (closing()) return;
    if (!trim_blanks(text).empty()) {
        // The caption is saved for the first hint only. A refresh comes here with the hint already
        // in the caption, and saving again would lose the real title.
        if (!caption_saved_) {
            saved_caption_ = display_.caption(window_);
            caption_window_ = window_;
            caption_saved_ = true;
        }
        display_.set_caption(window_, text);
    } else if (caption_saved_) {
        // The title goes back to the window it was taken from, even if window_ has changed since.
        display_.set_caption(caption_window_, saved_caption_);
        caption_saved_ = false;
        saved_caption_.clear();
    }
}

void HoverHint::show_in_status_and_caption(const std::string& text) {
    if (closing()) return;
    if (settings.in_status) display_.set_status_panel(text);
    if (settings.in_caption) set_caption_hint(text);
}

// Empty text blanks the status panel and makes set_caption_hint restore the title.
void HoverHint::clear_hint() { show_in_status_and_caption(""); }

void HoverHint::request(TextFunction text, int source, int caller, int window, int delay_ms, HintPoint at) {
    if (closing() || settings.disabled) return;
    // The same request while its hint is up changes nothing, so the hint does not flicker or start
    // its delay again.
    if (active_ && source == source_ && window == window_ && caller == caller_ && at == request_at_) return;
    if (settings.as_popup) display_.hide_popup();
    clear_hint();
    active_ = false;
    display_.stop_refresh_timer();
    text_ = std::move(text);
    source_ = source;
    caller_ = caller;
    window_ = window;
    request_at_ = at;
    display_.start_delay_timer(delay_ms);
}

void HoverHint::cancel() {
    if (closing()) return;
    display_.stop_delay_timer();
    display_.stop_refresh_timer();
    if (settings.as_popup) display_.hide_popup();
    clear_hint();
    active_ = false;
}

void HoverHint::delay_elapsed(HintPoint cursor, const HintRect& w) {
    // A running command returns before the timer calls, which leaves the delay timer as it is.
    if (closing() || state_.command_running) return;
    display_.stop_delay_timer();
    display_.stop_refresh_timer();
    display_.hide_popup();
    clear_hint();
    active_ = false;
    if (settings.disabled || !text_) return;
    // The edges do not count, nor does the strip at the top. For a window with top 100 and height
    // 200, y must lie from 121 to 299.
    const bool inside = w.left < cursor.x && cursor.x < w.left + w.width && w.top + kCaptionStrip < cursor.y &&
                        cursor.y < w.top + w.height;
    if (!inside) return;
    // Stored so that refresh_elapsed asks for the text at the same point again.
    hint_point_ = {cursor.x - 4, cursor.y};
    const std::string text = text_(hint_point_, caller_);
    if (!trim_blanks(text).empty()) {
        shown_cursor_ = cursor;
        show({cursor.x + 8, cursor.y}, 1000, text);
    }
}

// Sizes the box to the text plus a margin and keeps it on the screen. On an 800 by 600 screen, a
// 100 by 30 box asked for at 750,580 is first raised to top 570, then moved left to 700 and down
// to 580. That passes the bottom again, so it goes up by 43 to 537 and ends above the point asked
// for.
HintRect HoverHint::place(HintPoint at, const std::string& text) {
    const HintPoint size = display_.text_size(text);
    const HintPoint screen = display_.screen_size();
    HintRect r{at.x, at.y, size.x + 12, size.y + 10};
    if (r.top + r.height > screen.y) r.top = screen.y - r.height;
    if (r.left + r.width > screen.x) {
        r.left = screen.x - r.width;
        r.top += 10;
        if (r.top + r.height > screen.y) r.top -= 43;
    }
    return r;
}

void HoverHint::show(HintPoint at, int interval, std::string text) {
    if (state_.target_running || closing() || settings.disabled) return;
    text = display_text(std::move(text));
    // The old hint is taken down before the new text is tested, so a blank text works as a clear.
    display_.stop_refresh_timer();
    display_.hide_popup();
    clear_hint();
    active_ = false;
    if (trim_blanks(text).empty()) return;
    show_in_status_and_caption(text);
    popup_at_ = at;
    if (settings.as_popup) display_.show_popup(place(at, text), text);
    active_ = true;
    display_.start_refresh_timer(interval);
}

void HoverHint::refresh_elapsed(HintPoint cursor) {
    // The cursor must be exactly where delay_elapsed saw it; one pixel of movement removes the
    // hint. The text is fetched anew each time, so a changing value is followed.
    if (cursor == shown_cursor_ && !state_.target_running && !settings.disabled && text_ && !closing()) {
        const std::string text = display_text(text_(hint_point_, caller_));
        if (!trim_blanks(text).empty()) {
            show_in_status_and_caption(text);
            if (settings.as_popup) display_.show_popup(place(popup_at_, text), text);
            return;
        }
    }
    display_.hide_popup();
    display_.stop_refresh_timer();
    clear_hint();
    active_ = false;
}

// Takes the hint down as cancel does, but leaves the delay timer alone.
void HoverHint::key_in_popup() {
    display_.hide_popup();
    display_.stop_refresh_timer();
    clear_hint();
    active_ = false;
}

}  // namespace varnok::ui
