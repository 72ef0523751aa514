#pragma once
// How the runtime sends lifecycle notifications: each at most once per change, inside a guard.
#include <exception>

#include "platform/runtime/component.h"

namespace longshot {

struct Lifecycle {
    template <class F>
    static void call(Component& c, const char* what, F&& f) {
        try {
            f();
        } catch (...) {
            c.reportFailure(what, std::current_exception());
        }
    }

    // Creation: once per component, the first time its object is active.
    static void awake(Component& c) {
        if (c.awakened_ || c.gone_) return;
        c.awakened_ = true;
        call(c, "awake", [&] { c.awake(); });
    }
    // Enabled: when the behaviour is enabled and its object active, and it was not already told.
    static void enableIfReady(Component& c);
    static void disableIfEnabled(Component& c);
    static void destroyed(Component& c) {
        call(c, "onDestroy", [&] { c.onDestroy(); });
    }

    static void fixedUpdate(Behaviour& b) { call(b, "fixedUpdate", [&] { b.fixedUpdate(); }); }
    static void triggerEnter(Component& c, Volume& v) { call(c, "onTriggerEnter", [&] { c.onTriggerEnter(v); }); }
    static void triggerExit(Component& c, Volume& v) { call(c, "onTriggerExit", [&] { c.onTriggerExit(v); }); }
    static void contactStart(Component& c, const Contact& k) { call(c, "onContactStart", [&] { c.onContactStart(k); }); }
    static void contactEnd(Component& c, const Contact& k) { call(c, "onContactEnd", [&] { c.onContactEnd(k); }); }
};

}  // namespace longshot
