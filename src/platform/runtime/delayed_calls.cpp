/*
 * Keeps the delayed calls of behaviours in one heap, earliest due time at the front. schedule()
 * gives the heap ownership of an entry and puts a plain pointer to it in the owner's task list.
 * cancel() goes through that list, marks the entry and leaves it in the heap; runDue() or
 * pruneCancelled() drops it later, and cancelled_ counts such entries meanwhile.
 */
#include "platform/runtime/delayed_calls.h"

#include <algorithm>

#include "platform/runtime/behaviour_tasks.h"
#include "platform/runtime/component.h"
#include "platform/runtime/lifecycle.h"

namespace longshot {

DelayedCalls::~DelayedCalls() = default;

void DelayedCalls::schedule(Behaviour& owner, std::string name, std::function<void()> fn, double due) {
    auto call = std::make_unique<DelayedCall>();
    call->owner.reset(&owner);
    call->name = std::move(name);
    call->fn = std::move(fn);
    call->due = due;
    call->order = nextOrder_++;
    owner.tasks().calls.push_back(call.get());
    heap_.push_back(std::move(call));
    std::push_heap(heap_.begin(), heap_.end(), Order{});
    // Cancelled calls wait in the queue until their due time; when they are most of it (a
    // behaviour that keeps scheduling and cancelling long delays), drop them at once.
    if (cancelled_ > 256 && cancelled_ * 2 > heap_.size()) pruneCancelled();
}

void DelayedCalls::pruneCancelled() {
    std::erase_if(heap_, [](const std::unique_ptr<DelayedCall>& c) { return c->cancelled; });
    std::make_heap(heap_.begin(), heap_.end(), Order{});
    cancelled_ = 0;
}

void DelayedCalls::cancel(Behaviour& owner, std::string_view name) {
    BehaviourTasks* tasks = owner.tasksIfAny();
    if (!tasks) return;
    auto& pending = tasks->calls;
    for (auto it = pending.begin(); it != pending.end();) {
        if (name.empty() || (*it)->name == name) {
            (*it)->cancelled = true;
            ++cancelled_;
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

void DelayedCalls::clear() {
    heap_.clear();
    cancelled_ = 0;
}

std::size_t DelayedCalls::pendingCount() const {
    std::size_t n = 0;
    for (auto& c : heap_)
        if (!c->cancelled && c->owner) ++n;
    return n;
}

void DelayedCalls::runDue(double now) {
    // Entries numbered from here on were scheduled during this run. They are held in `later`,
    // since pushing them back at once would make the loop pop them again without end.
    const std::uint64_t limit = nextOrder_;
    std::vector<std::unique_ptr<DelayedCall>> later;
    while (!heap_.empty() && heap_.front()->due <= now) {
        std::pop_heap(heap_.begin(), heap_.end(), Order{});
        std::unique_ptr<DelayedCall> call = std::move(heap_.back());
        heap_.pop_back();
        if (call->order >= limit) {
            later.push_back(std::move(call));
            continue;
        }
        Behaviour* owner = call->owner.get();
        if (call->cancelled) {
            // A call can be cancelled while it sits in `later`, and a prune then resets the count
            // without removing it; the check keeps the count from wrapping below zero.
            if (cancelled_ > 0) --cancelled_;
            continue;
        }
        if (!owner) continue;
        // Leaves the owner's list before it runs, so a cancel() from inside the call does not
        // count an entry that is no longer in the heap.
        if (BehaviourTasks* tasks = owner->tasksIfAny()) std::erase(tasks->calls, call.get());
        Lifecycle::call(*owner, call->name.c_str(), call->fn);
    }
    for (auto& c : later) {
        heap_.push_back(std::move(c));
        std::push_heap(heap_.begin(), heap_.end(), Order{});
    }
}

}  // namespace longshot
