#pragma once
// Whether a windowed program has a display to open its windows on, and what it does about
// the offscreen platform's reports when it has none.

namespace varnok::ui {

// True when the process has no display to open windows on (neither DISPLAY nor
// WAYLAND_DISPLAY is set, or the Qt platform chosen is offscreen or minimal).
bool running_without_display();
// Drops the offscreen platform's reports about window features it cannot show.
void quiet_offscreen_messages();

} // namespace varnok::ui
