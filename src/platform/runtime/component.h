#pragma once
// Components and behaviours: the lifecycle notifications, delayed calls and timed sequences.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/runtime/handle.h"
#include "platform/runtime/sequence.h"

namespace longshot {

class Engine;
class SceneObject;
class Transform;
struct TypeInfo;
struct BehaviourTasks;

// Physics notifications carry these; the physics service defines them.
class Volume;
struct Contact;

class Component : public Tracked {
public:
    Component();
    ~Component() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;
    // The engine of this component's scene, else the running one; null when there is none.
    Engine* engineIfAny() const;
    // The registered type of the most derived class; null for unregistered classes.
    const TypeInfo* type() const;
    std::string typeName() const;
    // "GamePlayManager on /Canvas/Manager", for messages.
    std::string describe() const;

    virtual bool isBehaviour() const { return false; }
    bool destroyed() const { return destroyPending_ || gone_; }
    // Removed at the end of the frame.
    void destroy();

    // Runs fn; an exception ends only fn and is logged with this component and `what`.
    template <class F>
    void guarded(F&& fn, std::string_view what = "operation") {
        try {
            fn();
        } catch (...) {
            reportFailure(what, std::current_exception());
        }
    }
    void reportFailure(std::string_view what, std::exception_ptr e) const;

protected:
    // Lifecycle notifications, called by the runtime inside a guard.
    virtual void awake() {}        // creation: the first time the object is active in the hierarchy
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void fixedUpdate() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Volume& other) {}
    virtual void onTriggerExit(Volume& other) {}
    virtual void onContactStart(const Contact& contact) {}
    virtual void onContactEnd(const Contact& contact) {}

    friend class SceneObject;
    friend class Engine;
    friend struct Lifecycle;

private:
    SceneObject* object_ = nullptr;
    bool awakened_ = false;
    bool destroyPending_ = false;
    bool gone_ = false;
};

class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool isBehaviour() const override { return true; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool value);
    bool isActiveAndEnabled() const;
    bool started() const { return started_; }

    // Delayed calls of this behaviour's own operations, in scaled time. They survive disabling
    // and deactivation and end with the behaviour.
    template <class T>
    void invoke(void (T::*op)(), float delaySeconds) {
        T* self = static_cast<T*>(this);
        scheduleCall(opName(typeid(T), &op, sizeof(op)), [self, op] { (self->*op)(); }, delaySeconds);
    }
    // By the registered operation name (no argument).
    void invoke(std::string_view opName, float delaySeconds);
    template <class T>
    bool isInvoking(void (T::*op)()) const {
        return isInvoking(opName(typeid(T), &op, sizeof(op)));
    }
    bool isInvoking(std::string_view opName) const;
    bool isInvoking() const;
    template <class T>
    void cancelInvoke(void (T::*op)()) {
        cancelInvoke(opName(typeid(T), &op, sizeof(op)));
    }
    void cancelInvoke(std::string_view opName);
    void cancelInvoke();  // every pending call of this behaviour

    // Timed sequences. Starting runs the first step at once; a sequence ends when it returns,
    // when stopped, or when this behaviour's object is deactivated or destroyed.
    void startSequence(std::string name, Sequence sequence);
    void startSequence(Sequence sequence) { startSequence("", std::move(sequence)); }
    void stopSequence(std::string_view name);  // every running sequence of that name
    void stopAllSequences();
    bool sequenceRunning(std::string_view name) const;

private:
    friend class Engine;
    friend class SceneObject;
    friend struct Lifecycle;
    friend class DelayedCalls;
    friend class SequenceRunner;
    void scheduleCall(std::string name, std::function<void()> fn, float delay);
    static std::string opName(const std::type_info& type, const void* memberPtr, std::size_t size);
    // The runtime's queues for this behaviour, made on first use (behaviour_tasks.h).
    BehaviourTasks& tasks();
    BehaviourTasks* tasksIfAny() const { return tasks_.get(); }

    std::unique_ptr<BehaviourTasks> tasks_;
    std::size_t listIndex_ = static_cast<std::size_t>(-1);  // place in the engine's update list
    bool enabled_ = true;
    bool started_ = false;
    bool enabledNotified_ = false;  // onEnable sent and onDisable not yet
};

// Sends an operation without argument by name to every component of `target` that has it.
// Returns how many components received it.
int sendMessage(SceneObject& target, std::string_view opName);

}  // namespace longshot
