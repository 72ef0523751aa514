#pragma once
// The running timed sequences of every behaviour. The engine owns one and resumes the
// sequences whose wait is over at the delayed-call phase of the frame, after the delayed calls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/handle.h"
#include "platform/runtime/sequence.h"

namespace longshot {

class Behaviour;
class Clock;

// A timed sequence that the runner resumes for a behaviour.
struct RunningSequence {
    Ref<Behaviour> owner;
    std::string name;
    Sequence::Handle handle;
    WaitKind wait = WaitKind::None;
    double until = 0;
    std::uint64_t frameStarted = 0;
    std::uint64_t order = 0;
    bool running = false;  // inside resume()
    bool stopped = false;
};

class SequenceRunner {
public:
    explicit SequenceRunner(const Clock& clock) : clock_(clock) {}
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;
    ~SequenceRunner();

    // Runs the first step at once. Refused, with a warning, on an inactive or destroyed owner.
    void start(Behaviour& owner, std::string name, Sequence s);
    // Stops the owner's sequences of that name, or all of them.
    void stop(const Behaviour& owner, std::string_view name, bool all);
    // Stops every sequence of the owner (its object went inactive, or it is gone).
    void stopAll(Behaviour& owner);
    bool running(const Behaviour& owner, std::string_view name) const;
    // Resumes the sequences whose wait is over, in the order they were started; a wait never
    // ends in the frame it began.
    void runDue();
    // Ends every sequence without resuming it (the engine ends).
    void clear();

    std::size_t size() const { return sequences_.size(); }

private:
    void resume(RunningSequence& s);
    void stop(RunningSequence& s);

    const Clock& clock_;
    std::vector<std::unique_ptr<RunningSequence>> sequences_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace longshot
