#pragma once
// The generic event sources of mission scripting: trigger and solid volumes that report what
// enters or touches them, event lists fired after delays or on enabling, a once-per-launch gate
// and a bar hidden while its companion is active.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/volume.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "platform/runtime/sequence.h"
#include "shared/qx_behaviour.h"

namespace longshot {

// Passes the touching body's volume (none when fired without one).
using QX_TriggerEvent = EventListT<Volume*>;
// Passes the contact record.
using QX_CollisionEvent = EventListT<Contact>;

namespace detail {
// The trigger component's event lists carry the names of the runtime's trigger notifications, so
// it hears them through these differently named hooks.
class TriggerNotices : public QX_Behaviour {
protected:
    void onTriggerEnter(Volume& other) override { triggerEntered(other); }
    void onTriggerExit(Volume& other) override { triggerLeft(other); }
    virtual void triggerEntered(Volume&) {}
    virtual void triggerLeft(Volume&) {}
};
}  // namespace detail

class QX_SimpleTrigger : public detail::TriggerNotices {
public:
    bool useFilter = true;
    std::vector<std::string> tagsToDetect{"Player"};
    LayerMask layerToDetect = 0;
    QX_TriggerEvent onTriggerEnter;
    QX_TriggerEvent onTriggerExit;
    bool inCollision = false;
    Ref<Volume> other;  // the body recorded as inside

    void TriggerEventWithoutCollider();
    void Func();

protected:
    void awake() override;
    void start() override;
    void triggerEntered(Volume& v) override;
    void triggerLeft(Volume& v) override;

private:
    bool accepted(const SceneObject& o) const;
};

class QX_SimpleCollision : public QX_Behaviour {
public:
    bool useFilter = true;
    std::vector<std::string> tagsToDetect{"Player"};
    LayerMask layerToDetect = 0;
    QX_CollisionEvent onCollisionEnter;
    QX_CollisionEvent onCollisionExit;
    bool inCollision = false;
    std::optional<Contact> other;  // the contact recorded as current
    std::int32_t HitPoints = 0;
    bool Debug = false;

protected:
    void awake() override;
    void start() override;
    void onContactStart(const Contact& c) override;
    void onContactEnd(const Contact& c) override;

private:
    bool accepted(const SceneObject* o) const;
};

struct QX_EventWithDelayObject {
    float delay = 0;  // seconds of scaled time
    EventList onDoEvent;
};

class QX_EventWithDelay : public QX_Behaviour {
public:
    std::vector<QX_EventWithDelayObject> events;

    void DoEvents();
    void DoEvent(int index);

private:
    Sequence delayed(std::size_t index);
};

class OnEnableEvent : public QX_Behaviour {
public:
    EventList Enable;
    EventList Disable;

    void AfterEffect(float time);
    void UnActive();

protected:
    void onEnable() override;
    void onDisable() override;
};

class OneTimeEvent : public Behaviour {
public:
    enum class Type { First = 0, Second = 1, Third = 2, Fourth = 3 };
    Type Typename = Type::First;
    Ref<SceneObject> Obj;

    // One flag per category, shared by every instance, for the life of the process: never
    // stored, never reset while the game runs.
    static bool shown(Type t);

protected:
    void onEnable() override;

private:
    inline static std::array<bool, 4> flags_{};
    friend struct OneTimeEventTestAccess;
};

class Enable : public Behaviour {
public:
    Ref<SceneObject> UpperBar;
    bool UpperOn = false;

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace longshot
