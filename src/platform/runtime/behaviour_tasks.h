#pragma once
// What the runtime keeps for each behaviour that has work queued: its pending delayed calls and
// its running sequences. Kept out of component.h so that the queues can change without every
// component being rebuilt; only the runtime includes this.
#include <vector>

namespace longshot {

struct DelayedCall;
struct RunningSequence;

struct BehaviourTasks {
    std::vector<DelayedCall*> calls;          // pending, not cancelled
    std::vector<RunningSequence*> sequences;  // not yet stopped
};

}  // namespace longshot
