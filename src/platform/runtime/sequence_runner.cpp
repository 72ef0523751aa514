/*
 * Drives coroutine sequences on behalf of behaviours. Starting one takes over its coroutine
 * handle, enters it in the runner's owning list and in the owner's task list, and runs the first
 * step. After a step, the wait left in the coroutine's promise becomes a deadline that runDue
 * compares with the clock. Stopping only flags the entry and unlinks it from the owner; the
 * coroutine is destroyed later, at the end of runDue or in clear, so a sequence can stop itself
 * while it is running.
 */
#include "platform/runtime/sequence_runner.h"

#include <algorithm>

#include "platform/runtime/behaviour_tasks.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/component.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {
constexpr double kTimeEpsilon = 1e-6;
}

SequenceRunner::~SequenceRunner() { clear(); }

void SequenceRunner::clear() {
    for (auto& s : sequences_)
        if (s->handle) s->handle.destroy();
    sequences_.clear();
}

void SequenceRunner::start(Behaviour& owner, std::string name, Sequence s) {
    Sequence::Handle h = s.release();
    if (!h) return;
    if (!owner.object().activeInHierarchy() || owner.destroyed()) {
        log::warn("{}: sequence \"{}\" not started: the object is inactive", owner.describe(), name);
        // The handle was released from its Sequence above, so nothing else would free the
        // coroutine.
        h.destroy();
        return;
    }
    auto rs = std::make_unique<RunningSequence>();
    rs->owner.reset(&owner);
    rs->name = std::move(name);
    rs->handle = h;
    rs->order = nextOrder_++;
    // The record sits on the heap, so this reference and the owner's pointer stay valid if the
    // first step starts more sequences and the vector reallocates.
    RunningSequence& r = *rs;
    sequences_.push_back(std::move(rs));
    owner.tasks().sequences.push_back(&r);
    resume(r);
}

void SequenceRunner::stop(RunningSequence& s) {
    if (s.stopped) return;
    s.stopped = true;
    if (Behaviour* b = s.owner.get())
        if (BehaviourTasks* tasks = b->tasksIfAny()) std::erase(tasks->sequences, &s);
}

void SequenceRunner::stopAll(Behaviour& owner) {
    BehaviourTasks* tasks = owner.tasksIfAny();
    if (!tasks) return;
    while (!tasks->sequences.empty()) stop(*tasks->sequences.back());
}

void SequenceRunner::resume(RunningSequence& s) {
    s.running = true;
    // Cleared so the previous wait is not taken for a new one; a step that leaves None is due in
    // the next frame.
    s.handle.promise().wait = WaitKind::None;
    s.handle.resume();
    s.running = false;
    auto& p = s.handle.promise();
    if (p.failure) {
        if (Behaviour* b = s.owner.get()) b->reportFailure("sequence " + s.name, p.failure);
        p.failure = nullptr;
        stop(s);
    }
    if (s.handle.done()) stop(s);
    if (s.stopped) return;
    s.wait = p.wait;
    s.frameStarted = clock_.frameCount();
    // A wait of 3 begun at time 10 gives 13, and the first later frame whose time reaches 13
    // resumes it.
    if (p.wait == WaitKind::Scaled) s.until = clock_.time() + p.seconds;
    else if (p.wait == WaitKind::Real) s.until = clock_.realTime() + p.seconds;
}

void SequenceRunner::runDue() {
    // Sequences started during this pass are appended past n and wait for the next one. Indexing
    // survives the reallocation that such a start can cause.
    const std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        RunningSequence& s = *sequences_[i];
        if (s.stopped) continue;
        Behaviour* b = s.owner.get();
        if (!b || b->destroyed() || !b->object().activeInHierarchy()) {
            stop(s);
            continue;
        }
        if (s.frameStarted == clock_.frameCount()) continue;  // a wait never ends in its own frame
        bool due = true;
        if (s.wait == WaitKind::Scaled) due = clock_.time() + kTimeEpsilon >= s.until;
        else if (s.wait == WaitKind::Real) due = clock_.realTime() + kTimeEpsilon >= s.until;
        if (due) resume(s);
    }
    auto dead = std::remove_if(sequences_.begin(), sequences_.end(), [](auto& s) {
        // An entry still inside resume is kept, since destroying a coroutine that is not suspended
        // is undefined.
        if (!s->stopped || s->running) return false;
        s->handle.destroy();
        return true;
    });
    sequences_.erase(dead, sequences_.end());
}

void SequenceRunner::stop(const Behaviour& owner, std::string_view name, bool all) {
    const BehaviourTasks* tasks = owner.tasksIfAny();
    if (!tasks) return;
    const auto list = tasks->sequences;  // stop() edits the owner's list
    for (RunningSequence* s : list)
        if (all || s->name == name) stop(*s);
}

bool SequenceRunner::running(const Behaviour& owner, std::string_view name) const {
    const BehaviourTasks* tasks = owner.tasksIfAny();
    if (!tasks) return false;
    for (const RunningSequence* s : tasks->sequences)
        if (!s->stopped && s->name == name) return true;
    return false;
}

}  // namespace longshot
