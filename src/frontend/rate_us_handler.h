#pragma once
// The star-rating dialog: four or five stars lead to the store page, fewer to the feedback
// button; either answer is recorded.
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class RateUsHandler : public Behaviour {
public:
    std::vector<Ref<SceneObject>> StarsArray;  // the lit stars, first to last
    Ref<SceneObject> RateUsButton;
    Ref<SceneObject> FeedBackButton;

    void ClickedStarIndex(int index);
    void RateUSDone();
    void EmailSendDone();
    void Setplayerpref();
};

}  // namespace longshot
