#pragma once
// Level scenes: the background of the camera it sits on follows the stored weather (solid fog
// colour for snow and zombie fog, the sky otherwise), and its culling mask follows the mission
// run manager's action-camera mask.
#include <functional>
#include <optional>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class Camera;

class SetCameraFlags : public Behaviour {
public:
    Ref<Camera> MainRenderCamera;  // taken from its own object at start

    // The mission run manager's action-camera mask, when a level scene has one. The mission
    // library sits above this one and may install its own answer; by default the loaded
    // scene's "GamePlayManager" is asked for its "ActionCamLayerMask" field by name.
    inline static std::function<std::optional<LayerMask>(Engine&)> actionCamLayerMask;

protected:
    void start() override;
};

}  // namespace longshot
