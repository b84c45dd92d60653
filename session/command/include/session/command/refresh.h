#pragma once
// Redrawing the debugger's windows after the target stops, memory changes or a map loads.
// The windows implement WindowHub; the target layer implements ReadCacheControl. A cached
// refresh lets every window read target memory through one cache that starts empty and is
// emptied again afterwards; nested refreshes share one filling.
#include "base/session_state.h"

namespace varnok {

class WindowHub {
public:
    virtual ~WindowHub() = default;
    virtual void refresh_mcu_status() {}
    // Code windows are numbered 1 and 2.
    virtual bool code_window_exists(int) const { return false; }
    virtual bool code_window_locked(int) const { return false; }
    virtual void set_current_code_window(int) {}
    virtual void rebuild_code_window(int) {}
    virtual void clear_code_window_selections() {}
    // Target memory was written under the code windows (a download): their listed rows are
    // stale and are read again at the next rebuild.
    virtual void code_memory_changed() {}
    virtual bool memory_windows_exist() const { return false; }
    virtual void redraw_memory_windows() {}
    virtual void redraw_stack_window() {}
    virtual bool variables_window_exists() const { return false; }
    virtual bool variables_window_visible() const { return false; }
    virtual void reread_variables() {}
    virtual bool cpu_window_exists() const { return false; }
    virtual void redraw_cpu_window() {}
    // HLOADDIALOG where the windows own the load dialog: shows it; false when they have none.
    virtual bool open_load_dialog() { return false; }
};

// A hub that passes every call on to another (null: nothing there); a program's hub that
// adds windows of its own overrides what it owns.
class ForwardingWindowHub : public WindowHub {
public:
    explicit ForwardingWindowHub(WindowHub* next = nullptr) : next_(next) {}
    void set_next(WindowHub* next) { next_ = next; }
    void refresh_mcu_status() override {
        if (auto* n = next()) n->refresh_mcu_status();
    }
    bool code_window_exists(int w) const override { return next() && next()->code_window_exists(w); }
    bool code_window_locked(int w) const override { return next() && next()->code_window_locked(w); }
    void set_current_code_window(int w) override {
        if (auto* n = next()) n->set_current_code_window(w);
    }
    void rebuild_code_window(int w) override {
        if (auto* n = next()) n->rebuild_code_window(w);
    }
    void clear_code_window_selections() override {
        if (auto* n = next()) n->clear_code_window_selections();
    }
    void code_memory_changed() override {
        if (auto* n = next()) n->code_memory_changed();
    }
    bool memory_windows_exist() const override { return next() && next()->memory_windows_exist(); }
    void redraw_memory_windows() override {
        if (auto* n = next()) n->redraw_memory_windows();
    }
    void redraw_stack_window() override {
        if (auto* n = next()) n->redraw_stack_window();
    }
    bool variables_window_exists() const override { return next() && next()->variables_window_exists(); }
    bool variables_window_visible() const override { return next() && next()->variables_window_visible(); }
    void reread_variables() override {
        if (auto* n = next()) n->reread_variables();
    }
    bool cpu_window_exists() const override { return next() && next()->cpu_window_exists(); }
    void redraw_cpu_window() override {
        if (auto* n = next()) n->redraw_cpu_window();
    }
    bool open_load_dialog() override { return next() && next()->open_load_dialog(); }

protected:
    // The hub calls go to; a program may decide it late (its windows come after the hub).
    virtual WindowHub* next() const { return next_; }

private:
    WindowHub* next_;
};

class ReadCacheControl {
public:
    virtual ~ReadCacheControl() = default;
    virtual bool cache_enabled() const = 0;
    virtual void set_cache_enabled(bool on) = 0;
    // Empties the cache (marks it invalid).
    virtual void invalidate_cache() = 0;
};

class RefreshFanout {
public:
    RefreshFanout(SessionState& state, WindowHub& windows, ReadCacheControl& cache)
        : state_(state), windows_(windows), cache_(cache) {}

    // MCU status, then code windows 1 and 2 in a cached refresh.
    void refresh_code_windows();
    // Code windows not locked against refresh (no cache handling, no MCU status).
    void refresh_unlocked_code_windows();
    // Code windows, memory and stack windows, watched variables (cached), then the CPU
    // window with the cache back in its former state.
    void refresh_all_windows();
    void refresh_memory_windows_cached();
    void refresh_variables_if_visible();
    // Every watched value read again, shown or hidden: after a stop or a register change the
    // window must never show a value of an earlier stop when it is shown again.
    void refresh_variables();

private:
    template <class Work>
    void cached(Work work);
    void code_windows_body();

    SessionState& state_;
    WindowHub& windows_;
    ReadCacheControl& cache_;
};

} // namespace varnok
