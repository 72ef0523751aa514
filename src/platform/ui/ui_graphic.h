#pragma once
// What images and texts share: a colour, and whether the element catches pointer presses.
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class UiGraphic : public Behaviour {
public:
    Color color{};
    bool raycastTarget = true;

    // The colour as drawn: own alpha times the alpha of every enclosing group.
    Color drawnColor() const;

protected:
    void awake() override;
};

}  // namespace longshot
