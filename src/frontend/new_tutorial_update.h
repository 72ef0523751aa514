#pragma once
// The menu's step-by-step tutorial overlay: one highlighted object at a time with a message and
// an arrow, each step confirmed by an animated tick once the player has done it. It starts by
// itself while "Tutorial" is missing and can be skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class UiText;

class NewTutorialUpdate : public QX_Behaviour {
public:
    std::vector<Ref<SceneObject>> Objects;
    std::vector<Ref<SceneObject>> Arrows;  // its length is the number of steps
    Ref<SceneObject> TutorialPanel;
    std::vector<std::string> Msgs;
    Ref<UiText> DisplayText;
    std::int32_t CurrentIndex = 0;
    Ref<SceneObject> Tick;  // an image; its first child carries a filled image
    Ref<SceneObject> Complete;
    EventList TutorialDone;  // run when the tutorial is found already done at creation

    void Init();
    void NextAction();
    void PanelIncrement();
    void ActionComplete();
    void CompleteTraining();
    void Skip();

protected:
    void awake() override { Init(); }
};

}  // namespace longshot
