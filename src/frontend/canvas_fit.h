#pragma once
// Keeps the whole reference layout of the canvas on its own object on screen, whatever the
// window's shape: a window narrower than the reference follows the width, a wider one the height,
// so the canvas scales by the smaller of the two ratios and nothing laid out for the reference
// falls off an edge (the extra room goes to the sides or to the top and bottom).
#include "platform/runtime/component.h"

namespace longshot {

class CanvasFit : public Behaviour {
protected:
    void awake() override;
    void update() override;

private:
    void fit();
};

}  // namespace longshot
