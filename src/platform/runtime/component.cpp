/*
 * Implements what components and behaviours do for themselves: look up their type, go away, switch
 * on and off, and queue delayed calls and sequences. Scheduling and deferred destruction are
 * passed to the engine, found through the owning object or else the current one. A behaviour's
 * enabledNotified_ flag ties the switching together, so that onEnable and onDisable alternate
 * whichever of the object, the switch or destruction causes the change. Named operations are
 * resolved through the registry.
 */
#include "platform/runtime/component.h"

#include <algorithm>
#include <cstdio>

#include "platform/runtime/behaviour_tasks.h"
#include "platform/runtime/delayed_calls.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

Component::Component() = default;
Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

Engine* Component::engineIfAny() const {
    Engine* e = object_ ? object_->engine() : nullptr;
    return e ? e : Engine::current();
}

Engine& Component::engine() const {
    Engine* e = engineIfAny();
    if (!e) throw std::logic_error("no engine is running");
    return *e;
}

// typeid on the object gives the most derived class, except during construction and destruction,
// when it gives the class whose constructor or destructor is running.
const TypeInfo* Component::type() const { return Registry::instance().find(std::type_index(typeid(*this))); }

std::string Component::typeName() const {
    const TypeInfo* t = type();
    return t ? t->name : std::string(typeid(*this).name());
}

std::string Component::describe() const {
    return typeName() + " on " + (object_ ? object_->path() : std::string("(no object)"));
}

void Component::destroy() {
    // A second call, also one made from within onDisable of a queued component, changes nothing
    // once either flag is set.
    if (destroyPending_ || gone_ || !object_) return;
    if (Engine* e = object_->engine()) {
        // With an engine the component stays in its object's list for now; the queue finishes the
        // job.
        destroyPending_ = true;
        e->queueDestroy(*this);
        return;
    }
    if (object_->inDyingTree()) return;  // it goes with its object
    // Outside a running scene there is no frame end to wait for, as for objects.
    Lifecycle::disableIfEnabled(*this);
    if (awakened_) Lifecycle::destroyed(*this);
    // Set after the callbacks and before removal; from here on enableIfReady refuses the
    // component.
    gone_ = true;
    retire();
    auto& list = object_->components_;
    // Looked up only now, because the callbacks above may have changed the list.
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    // Taken out of the list before it is destroyed, so the destructor runs when self goes out of
    // scope, with the list already consistent. No member may be used after that.
    std::unique_ptr<Component> self = std::move(*it);
    list.erase(it);
}

// Rethrows to reach the message, as an exception_ptr cannot be inspected directly. It must not be
// null. Anything not derived from std::exception gets the fixed text.
std::string exceptionReason(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
    }
    return "unknown exception";
}

void Component::reportFailure(std::string_view what, std::exception_ptr e) const {
    log::error("{} failed in {}: {}", describe(), what, exceptionReason(e));
}

void Lifecycle::enableIfReady(Component& c) {
    if (!c.isBehaviour() || c.gone_) return;
    auto& b = static_cast<Behaviour&>(c);
    // All conditions must hold at once, so this can be called after any one of them changes:
    // switched on, not yet notified, on an active object, and awakened.
    if (!b.enabled_ || b.enabledNotified_ || !c.object_ || !c.object_->activeInHierarchy() || !c.awakened_) return;
    // Set before the callback, so toggling from within onEnable neither repeats it nor loses the
    // matching onDisable.
    b.enabledNotified_ = true;
    if (Engine* e = c.object_->engine()) e->behaviourEnabled(b);
    call(c, "onEnable", [&] { b.onEnable(); });
}

void Lifecycle::disableIfEnabled(Component& c) {
    if (!c.isBehaviour()) return;
    auto& b = static_cast<Behaviour&>(c);
    // Without an earlier onEnable there is nothing to undo, so a behaviour that never became
    // active gets no onDisable.
    if (!b.enabledNotified_) return;
    b.enabledNotified_ = false;
    if (Engine* e = c.object_->engine()) e->behaviourDisabled(b);
    call(c, "onDisable", [&] { b.onDisable(); });
}

// ---- Behaviour -------------------------------------------------------------------------------

Behaviour::Behaviour() = default;
Behaviour::~Behaviour() = default;

// Made on first use, so a behaviour that queues nothing carries just a null pointer.
BehaviourTasks& Behaviour::tasks() {
    if (!tasks_) tasks_ = std::make_unique<BehaviourTasks>();
    return *tasks_;
}

void Behaviour::setEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (value) Lifecycle::enableIfReady(*this);
    else Lifecycle::disableIfEnabled(*this);
}

// Tells what has been notified, not what the switch says: already true inside onEnable and already
// false inside onDisable.
bool Behaviour::isActiveAndEnabled() const { return enabledNotified_; }

std::string Behaviour::opName(const std::type_info& type, const void* memberPtr, std::size_t size) {
    // The raw bytes of the member pointer serve as the lookup key, as member pointers have no
    // order or hash of their own.
    std::string key(static_cast<const char*>(memberPtr), size);
    if (const OpInfo* op = Registry::instance().findOpByMember(std::type_index(type), key)) return op->name;
    // Unregistered operations still work; they are named by their bytes.
    std::string hex = "op#";
    // Two hex digits per byte, with room for the terminator: bytes 1f and 00 give op#1f00.
    for (unsigned char ch : key) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", ch);
        hex += buf;
    }
    return hex;
}

void Behaviour::scheduleCall(std::string name, std::function<void()> fn, float delay) {
    engine().scheduleCall(*this, std::move(name), std::move(fn), delay);
}

void Behaviour::invoke(std::string_view name, float delay) {
    const TypeInfo* t = type();
    const OpInfo* op = t ? t->findOp(name) : nullptr;
    // Checked now rather than when the delay ends, so a wrong name fails at the caller.
    if (!op) throw std::invalid_argument(describe() + " has no operation \"" + std::string(name) + "\"");
    if (op->arg) throw std::invalid_argument("operation \"" + std::string(name) + "\" takes an argument");
    // Captures the behaviour and the operation as plain pointers, so both must outlive the pending
    // call.
    scheduleCall(std::string(name), [this, op] { op->call(*this, Arg{}); }, delay);
}

bool Behaviour::isInvoking(std::string_view name) const {
    if (!tasks_) return false;
    for (const DelayedCall* c : tasks_->calls)
        if (c->name == name) return true;
    return false;
}

bool Behaviour::isInvoking() const { return tasks_ && !tasks_->calls.empty(); }

void Behaviour::cancelInvoke(std::string_view name) {
    // Without an engine this does nothing, whereas scheduling throws.
    if (Engine* e = engineIfAny()) e->cancelCalls(*this, name);
}

void Behaviour::cancelInvoke() { cancelInvoke(std::string_view()); }

void Behaviour::startSequence(std::string name, Sequence sequence) {
    engine().startSequence(*this, std::move(name), std::move(sequence));
}

void Behaviour::stopSequence(std::string_view name) {
    if (Engine* e = engineIfAny()) e->stopSequences(*this, name, false);
}

void Behaviour::stopAllSequences() {
    if (Engine* e = engineIfAny()) e->stopSequences(*this, {}, true);
}

bool Behaviour::sequenceRunning(std::string_view name) const {
    Engine* e = engineIfAny();
    return e && e->sequenceRunning(*this, name);
}

int sendMessage(SceneObject& target, std::string_view opName) {
    int count = 0;
    // Components added by an operation during the loop are not called, since the count is fixed
    // here; the second bound covers removals. Indexing afresh each time tolerates the list moving
    // in memory.
    const auto n = target.components().size();
    for (std::size_t i = 0; i < n && i < target.components().size(); ++i) {
        Component& c = *target.components()[i];
        if (c.destroyed()) continue;
        const TypeInfo* t = c.type();
        const OpInfo* op = t ? t->findOp(opName) : nullptr;
        if (!op || op->arg) continue;
        // Counted before the call, so an operation that fails is included in the result.
        ++count;
        c.guarded([&] { op->call(c, Arg{}); }, opName);
    }
    return count;
}

}  // namespace longshot
