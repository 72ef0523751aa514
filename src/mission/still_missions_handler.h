#pragma once
// The still scenes' set-up: in a still mission it activates the stored mission's content root and
// its counter display.
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class StillMissionsHandler : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Missions;  // entry s - 1 for still mission s
    Ref<SceneObject> Counter;

    void GetResultFromStats();

protected:
    void awake() override;
};

}  // namespace longshot
