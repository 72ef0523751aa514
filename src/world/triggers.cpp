/*
 * Turns physics contacts, enabling and delays into event lists that other objects can hook into.
 * The trigger and collision components filter bodies by tag and layer, remember one of them in
 * `other`, and fire their lists from the enter and exit notices. The remaining components need no
 * physics: they fire lists after a wait or on enabling, or switch a referenced object.
 * OneTimeEvent is the one with state shared between instances, a flag per category.
 */
#include "world/triggers.h"

#include <algorithm>

#include "platform/physics/volume.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "shared/qx_attributes.h"
#include "world/world_util.h"

namespace longshot {

namespace {

constexpr float kWithoutColliderDelay = 0.5f;

// Tags must match exactly, and an empty list matches nothing.
bool tagListed(const std::vector<std::string>& tags, const SceneObject& o) {
    return std::find(tags.begin(), tags.end(), o.tag) != tags.end();
}

}  // namespace

// ---- QX_SimpleTrigger -----------------------------------------------------------------------

void QX_SimpleTrigger::awake() { world::require<BoxVolume>(object()); }

void QX_SimpleTrigger::start() {
    inCollision = false;
    // Forced on whatever the scene has set, since a solid volume would report contacts instead of
    // trigger notices.
    world::require<BoxVolume>(object()).setTrigger(true);
}

bool QX_SimpleTrigger::accepted(const SceneObject& o) const {
    return tagListed(tagsToDetect, o) && world::passesLayerTest(layerToDetect, o.layer);
}

void QX_SimpleTrigger::triggerEntered(Volume& v) {
    // With the filter on, only one body is tracked at a time: while one is recorded, a second
    // accepted body is ignored and fires nothing. With it off, every entry fires and replaces the
    // record.
    if (useFilter && (!accepted(v.object()) || other)) return;
    inCollision = true;
    // Recorded before the list runs, so its operations can read the body that entered.
    other.reset(&v);
    onTriggerEnter.invoke(&v);
}

void QX_SimpleTrigger::triggerLeft(Volume& v) {
    if (useFilter) {
        if (!accepted(v.object())) return;
        // Only the recorded body (or any, when none is recorded) counts as leaving.
        if (Volume* recorded = other.get(); recorded && &recorded->object() != &v.object()) return;
    }
    inCollision = false;
    onTriggerExit.invoke(&v);
    // After the list, so that its operations still see the record.
    other.reset();
}

// Fires the enter list without any body having entered, skipping the filter and leaving
// inCollision alone. Func() passes whatever is recorded when the delay ends, which is null if
// nothing is inside.
void QX_SimpleTrigger::TriggerEventWithoutCollider() { invoke(&QX_SimpleTrigger::Func, kWithoutColliderDelay); }

void QX_SimpleTrigger::Func() { onTriggerEnter.invoke(other.get()); }

// ---- QX_SimpleCollision ---------------------------------------------------------------------

void QX_SimpleCollision::awake() { world::require<BoxVolume>(object()); }

void QX_SimpleCollision::start() {
    inCollision = false;
    // The counterpart of the trigger's setting: the volume must be solid for contacts to be
    // reported.
    world::require<BoxVolume>(object()).setTrigger(false);
}

// A contact whose object no longer exists is not accepted.
bool QX_SimpleCollision::accepted(const SceneObject* o) const {
    return o && tagListed(tagsToDetect, *o) && world::passesLayerTest(layerToDetect, o->layer);
}

void QX_SimpleCollision::onContactStart(const Contact& c) {
    SceneObject* o = c.object.get();
    if (Debug) log::info("{} Collision Enter", o ? o->name : std::string());
    if (!useFilter || (accepted(o) && !other)) {
        inCollision = true;
        other = c;
        // Starts and ends both use up the count. With HitPoints 3 and one accepted body, touching
        // gives 2, leaving gives 1 and touching again gives 0, which fires the enter list. With
        // the default 0 the first touch already fires.
        --HitPoints;
    }
    // Once the count is used up every start fires, accepted or not.
    if (HitPoints <= 0 && !onCollisionEnter.empty()) onCollisionEnter.invoke(c);
}

void QX_SimpleCollision::onContactEnd(const Contact& c) {
    SceneObject* o = c.object.get();
    if (Debug) log::info("{} Collision Exit", o ? o->name : std::string());
    // With nothing recorded, any accepted body's end counts. Otherwise it must be the recorded
    // object, so another body leaving does not clear the record.
    const bool sameAsRecorded = !other || other->object.raw() == c.object.raw();
    if (!useFilter || (accepted(o) && sameAsRecorded)) {
        inCollision = false;
        // Cleared before the exit list runs, so operations must use the contact passed to them
        // rather than `other`.
        other.reset();
        --HitPoints;
    }
    if (HitPoints <= 0 && !onCollisionExit.empty()) onCollisionExit.invoke(c);
}

// ---- QX_EventWithDelay ----------------------------------------------------------------------

void QX_EventWithDelay::DoEvents() {
    // Every sequence starts now, so each delay counts from this call.
    for (std::size_t i = 0; i < events.size(); ++i) startSequence("DoEvent", delayed(i));
}

void QX_EventWithDelay::DoEvent(int index) {
    // An index outside the list is ignored. The sign is tested first because a negative value
    // would turn into a huge one in the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= events.size()) return;
    startSequence("DoEvent", delayed(static_cast<std::size_t>(index)));
}

// Holds an index rather than a reference, because the list may be changed and its elements moved
// during the wait. The delay is read before waiting, while the event list to fire is looked up
// afterwards.
Sequence QX_EventWithDelay::delayed(std::size_t index) {
    co_await waitSeconds(events[index].delay);
    // The designer may have shortened the list meanwhile.
    if (index < events.size()) events[index].onDoEvent.invoke();
}

// ---- OnEnableEvent --------------------------------------------------------------------------

void OnEnableEvent::onEnable() { Enable.invoke(); }
void OnEnableEvent::onDisable() { Disable.invoke(); }
// Switches the object off after the given time; that in turn runs onDisable(), so the Disable list
// fires then too.
void OnEnableEvent::AfterEffect(float time) { invoke(&OnEnableEvent::UnActive, time); }
void OnEnableEvent::UnActive() { object().setActive(false); }

// ---- OneTimeEvent ---------------------------------------------------------------------------

bool OneTimeEvent::shown(Type t) {
    const auto i = static_cast<std::size_t>(t);
    return i < flags_.size() && flags_[i];
}

// The first enabling in a category shows Obj and sets the flag; every later one hides its Obj. If
// two instances both use Second, the one enabled first shows its object and the other hides its
// own, as does the first when enabled again.
void OneTimeEvent::onEnable() {
    const auto i = static_cast<std::size_t>(Typename);
    // Typename may hold a number outside the enum, and this stops it from indexing past the flags.
    if (i >= flags_.size()) throw MissingReference("no category " + std::to_string(i) + " (0 to 3)");
    if (flags_[i]) {
        world::setActive(Obj, false);
        return;
    }
    world::setActive(Obj, true);
    flags_[i] = true;
}

// ---- Enable ---------------------------------------------------------------------------------

void Enable::onEnable() {
    if (!UpperOn) world::setActive(UpperBar, false);
}

// Mirrors onEnable(): the bar comes back when this component goes. With UpperOn set, both leave
// the bar untouched.
void Enable::onDisable() {
    if (!UpperOn) world::setActive(UpperBar, true);
}

// ---- registration ---------------------------------------------------------------------------

LONGSHOT_REGISTER(WorldTriggers) {
    // The recorded body is not registered as a field; it is filled only while running.
    registerComponent<QX_SimpleTrigger, QX_Behaviour>("QX_SimpleTrigger")
        .annotate(qxClassHeader("Simple Trigger"))
        .field("useFilter", &QX_SimpleTrigger::useFilter)
        .field("tagsToDetect", &QX_SimpleTrigger::tagsToDetect)
        .field("layerToDetect", &QX_SimpleTrigger::layerToDetect)
        .field("onTriggerEnter", &QX_SimpleTrigger::onTriggerEnter)
        .field("onTriggerExit", &QX_SimpleTrigger::onTriggerExit)
        .field("inCollision", &QX_SimpleTrigger::inCollision).hidden()
        .op("TriggerEventWithoutCollider", &QX_SimpleTrigger::TriggerEventWithoutCollider)
        .op("Func", &QX_SimpleTrigger::Func);

    registerComponent<QX_SimpleCollision, QX_Behaviour>("QX_SimpleCollision")
        .annotate(qxClassHeader("Simple Collision"))
        .field("useFilter", &QX_SimpleCollision::useFilter)
        .field("tagsToDetect", &QX_SimpleCollision::tagsToDetect)
        .field("layerToDetect", &QX_SimpleCollision::layerToDetect)
        .field("onCollisionEnter", &QX_SimpleCollision::onCollisionEnter)
        .field("onCollisionExit", &QX_SimpleCollision::onCollisionExit)
        .field("inCollision", &QX_SimpleCollision::inCollision).hidden()
        .field("HitPoints", &QX_SimpleCollision::HitPoints)
        .field("Debug", &QX_SimpleCollision::Debug);

    registerRecord<QX_EventWithDelayObject>("QX_EventWithDelayObject")
        .field("delay", &QX_EventWithDelayObject::delay)
        .field("onDoEvent", &QX_EventWithDelayObject::onDoEvent);
    registerComponent<QX_EventWithDelay, QX_Behaviour>("QX_EventWithDelay")
        .annotate(qxClassHeader("Event With Delay"))
        .field("events", &QX_EventWithDelay::events)
        .op("DoEvents", &QX_EventWithDelay::DoEvents)
        .op("DoEvent", &QX_EventWithDelay::DoEvent);

    registerComponent<OnEnableEvent, QX_Behaviour>("OnEnableEvent")
        .annotate(qxClassHeader("On Enable Event"))
        .field("Enable", &OnEnableEvent::Enable)
        .field("Disable", &OnEnableEvent::Disable)
        .op("AfterEffect", &OnEnableEvent::AfterEffect)
        .op("UnActive", &OnEnableEvent::UnActive);

    // The numbers index the flag array, so a new category needs an entry here, one in the enum and
    // a larger array.
    registerEnum<OneTimeEvent::Type>("OneTimeEvent.Type",
                                     {{"First", 0}, {"Second", 1}, {"Third", 2}, {"Fourth", 3}});
    registerComponent<OneTimeEvent, Behaviour>("OneTimeEvent")
        .field("Typename", &OneTimeEvent::Typename)
        .field("Obj", &OneTimeEvent::Obj);

    registerComponent<Enable, Behaviour>("Enable")
        .field("UpperBar", &Enable::UpperBar)
        .field("UpperOn", &Enable::UpperOn);
}

}  // namespace longshot
