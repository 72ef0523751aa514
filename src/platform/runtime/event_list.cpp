/*
 * Runs the bound entries of an event list first and its code listeners after them. A failure in
 * one call is caught and logged, so the calls after it still run. Both loops walk copies, since a
 * call may add to or clear the very list that is running it.
 */
#include "platform/runtime/event_list.h"

#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {

void EventEntry::run(const Arg& passed) const {
    SceneObject* obj = target.get();
    if (!obj) return;  // the target has gone: skipped
    const Arg& arg = argMode == ArgMode::Passed ? passed : fixed;
    if (objectOp) {
        try {
            objectOp->call(*obj, arg);
        } catch (const std::exception& e) {
            log::error("event-list entry {} on {} failed: {}", opName, obj->path(), e.what());
        } catch (...) {
            log::error("event-list entry {} on {} failed: unknown exception", opName, obj->path());
        }
        return;
    }
    Component* c = component.get();
    if (!c || !op || c->destroyed()) return;
    c->guarded([&] { op->call(*c, arg); }, opName);
}

void EventListBase::runEntries(const Arg& passed) const {
    // A snapshot: entries added by an entry wait for the next invocation.
    const auto snapshot = entries;
    for (const auto& e : snapshot) e.run(passed);
}

void EventList::invoke() const {
    runEntries(Arg{});
    // Copied only after the entries have run, so a listener added by an entry is still called in
    // this invocation, while one added by a listener waits for the next.
    const auto snapshot = listeners_;
    for (const auto& l : snapshot) {
        try {
            l();
        } catch (...) {
            reportListenerFailure(std::current_exception());
        }
    }
}

void EventListBase::reportListenerFailure(std::exception_ptr e) {
    log::error("event-list listener failed: {}", exceptionReason(e));
}

}  // namespace longshot
