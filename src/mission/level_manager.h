#pragma once
// The story content switch of mission scenes B and C: at creation it activates the content root
// (and cut scene) of the stored story level when this is that level's scene.
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class LevelManager : public Behaviour {
public:
    // Scene B: levels 2, 6, 9; scene C: levels 3, 4, 5, 7, 8, 10; inactive in the scene.
    std::vector<Ref<SceneObject>> Levels;
    Ref<SceneObject> cutSceneLevel2And6;
    Ref<SceneObject> cutSceneLevel9;

protected:
    void awake() override;
};

}  // namespace longshot
