#pragma once
// The scene-driven tutorial overlay: its start, each step and its end are called by the scene's
// buttons and events; closing the mission map during the tutorial opens the first waypoint.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class TargetIndicatorViewer;
class UiText;

class TutorialManager : public QX_Behaviour {
public:
    std::vector<Ref<SceneObject>> Objects;
    std::vector<Ref<SceneObject>> Arrows;
    Ref<SceneObject> TutorialPanel;
    std::vector<std::string> Msgs;
    Ref<UiText> DisplayText;
    std::int32_t CurrentIndex = 0;
    Ref<SceneObject> NextButton;
    Ref<SceneObject> WayPointOne;
    Ref<TargetIndicatorViewer> Viewer;

    void Init();
    void NextAction();
    void PanelIncrement();
    void CompleteTraining();
    void CloseMap();
};

}  // namespace longshot
