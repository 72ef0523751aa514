#pragma once
// The delayed-call queue: each behaviour's own operations scheduled after a delay in scaled
// time. The engine owns one and runs it at the delayed-call phase of the frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/handle.h"

namespace longshot {

class Behaviour;

struct DelayedCall {
    Ref<Behaviour> owner;
    std::string name;
    std::function<void()> fn;
    double due = 0;
    std::uint64_t order = 0;
    bool cancelled = false;
};

class DelayedCalls {
public:
    DelayedCalls() = default;
    DelayedCalls(const DelayedCalls&) = delete;
    DelayedCalls& operator=(const DelayedCalls&) = delete;
    ~DelayedCalls();

    // Queues fn, due at the scaled time `due`.
    void schedule(Behaviour& owner, std::string name, std::function<void()> fn, double due);
    // Cancels the owner's pending calls of that name; an empty name cancels all of them.
    void cancel(Behaviour& owner, std::string_view name);
    // Runs, in order of due time and then of scheduling, the calls due by `now`. Calls scheduled
    // while this runs wait for the next run, so a call that reschedules itself at zero delay
    // runs once per frame.
    void runDue(double now);
    // Drops every entry (the engine ends).
    void clear();

    // Pending calls whose owner is still there.
    std::size_t pendingCount() const;
    // Entries in the queue, cancelled ones not yet dropped included.
    std::size_t queuedCount() const { return heap_.size(); }

private:
    struct Order {
        bool operator()(const std::unique_ptr<DelayedCall>& a, const std::unique_ptr<DelayedCall>& b) const {
            return a->due != b->due ? a->due > b->due : a->order > b->order;
        }
    };
    void pruneCancelled();

    std::vector<std::unique_ptr<DelayedCall>> heap_;  // a heap by (due, order)
    std::uint64_t nextOrder_ = 0;
    std::size_t cancelled_ = 0;  // cancelled entries still in the queue
};

}  // namespace longshot
