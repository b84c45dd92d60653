/*
 * Passes one refresh request on to the code, memory, stack, variables and CPU windows, skipping
 * windows that do not exist where the code asks. Most paths run their redraws through cached(),
 * which keeps the read cache on for the span of the work and then restores the earlier setting.
 * The code-window and all-window entry points return at once when an abort is requested; the
 * memory and variables ones do not look at that flag.
 */
#include "session/command/refresh.h"

namespace varnok {

// Calls may nest: when refresh_all_windows reaches refresh_code_windows, the inner call finds the
// cache already on, so it neither empties it nor switches it off.
template <class Work>
void RefreshFanout::cached(Work work) {
    const bool was_enabled = cache_.cache_enabled();
    if (!was_enabled) cache_.invalidate_cache();
    cache_.set_cache_enabled(true);
    // The cache state is put back even when a window's redraw throws.
    struct Restore {
        ReadCacheControl& cache;
        bool was_enabled;
        ~Restore() {
            // Only the call that turned the cache on empties it, so values read during this
            // refresh are not kept for a later one.
            if (!was_enabled) cache.invalidate_cache();
            cache.set_cache_enabled(was_enabled);
        }
    } restore{cache_, was_enabled};
    work();
}

void RefreshFanout::code_windows_body() {
    for (int n = 1; n <= 2; ++n) {
        if (!windows_.code_window_exists(n)) continue;
        windows_.set_current_code_window(n);
        windows_.rebuild_code_window(n);
    }
}

void RefreshFanout::refresh_code_windows() {
    if (state_.abort_requested) return;
    windows_.refresh_mcu_status();
    cached([this] { code_windows_body(); });
}

void RefreshFanout::refresh_unlocked_code_windows() {
    if (state_.abort_requested) return;
    for (int n = 1; n <= 2; ++n) {
        // Locked windows keep their content here, unlike in code_windows_body, and this path does
        // not turn the cache on.
        if (!windows_.code_window_exists(n) || windows_.code_window_locked(n)) continue;
        windows_.set_current_code_window(n);
        windows_.rebuild_code_window(n);
    }
}

void RefreshFanout::refresh_all_windows() {
    if (state_.abort_requested) return;
    cached([this] {
        refresh_code_windows();
        if (windows_.memory_windows_exist()) {
            windows_.redraw_memory_windows();
            windows_.redraw_stack_window();
        }
        if (windows_.variables_window_exists()) windows_.reread_variables();
    });
    // Runs after the cached block, when the cache has its earlier setting back.
    if (windows_.cpu_window_exists()) windows_.redraw_cpu_window();
}

void RefreshFanout::refresh_memory_windows_cached() {
    cached([this] {
        windows_.redraw_memory_windows();
        windows_.redraw_stack_window();
    });
}

void RefreshFanout::refresh_variables_if_visible() {
    // Watched variables often share lines of target memory: one read per line per refresh.
    if (windows_.variables_window_exists() && windows_.variables_window_visible())
        cached([this] { windows_.reread_variables(); });
}

void RefreshFanout::refresh_variables() {
    if (windows_.variables_window_exists()) cached([this] { windows_.reread_variables(); });
}

} // namespace varnok
