#pragma once
// Event lists: ordered lists of bound calls that designers fill in scene files. Invoking runs the
// entries in order, synchronously, each inside its own guard; an entry whose target is gone is
// skipped. Code can add listeners, which run after the entries.
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/arg.h"
#include "platform/runtime/handle.h"

namespace longshot {

struct OpInfo;
struct ObjectOpInfo;

struct EventEntry {
    enum class ArgMode { None, Fixed, Passed };

    Ref<SceneObject> target;
    Ref<Component> component;           // null: an operation of the object itself
    const OpInfo* op = nullptr;         // component operation
    const ObjectOpInfo* objectOp = nullptr;
    ArgMode argMode = ArgMode::None;
    Arg fixed;
    // As written in the scene file, for messages and the inspector.
    std::string targetPath, componentType, opName;

    // Runs this entry with the invocation's argument (ignored unless argMode is Passed).
    void run(const Arg& passed) const;
};

class EventListBase {
public:
    std::vector<EventEntry> entries;
    bool empty() const { return entries.empty() && listenerCount() == 0; }
    virtual std::size_t listenerCount() const = 0;
    virtual ~EventListBase() = default;

protected:
    void runEntries(const Arg& passed) const;
    // A failing listener is logged and the next one runs, as for entries.
    static void reportListenerFailure(std::exception_ptr e);
};

class EventList : public EventListBase {
public:
    void invoke() const;
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const override { return listeners_.size(); }

private:
    std::vector<std::function<void()>> listeners_;
};

// An event list whose invocation passes a value (a volume, a contact, a number).
template <class A>
class EventListT : public EventListBase {
public:
    void invoke(A value) const {
        runEntries(toArg(value));
        auto snapshot = listeners_;
        for (auto& l : snapshot) {
            try {
                l(value);
            } catch (...) {
                reportListenerFailure(std::current_exception());
            }
        }
    }
    void addListener(std::function<void(A)> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const override { return listeners_.size(); }

private:
    std::vector<std::function<void(A)>> listeners_;
};

}  // namespace longshot
