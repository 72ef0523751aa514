#pragma once
// Keeps what the camera on its own object shows in step with a canvas under CanvasFit: in a
// window narrower than the reference shape the view keeps the reference's horizontal extent (and
// gains height), in a wider one it keeps its height, so a 3D display placed beside the menu's
// widgets stays where the widgets expect it.
#include "platform/runtime/component.h"

namespace longshot {

class CameraFit : public Behaviour {
public:
    float referenceAspect = 16.0f / 9.0f;  // width / height the layout was made for
    float fieldOfView = 0;                 // vertical, degrees, at the reference shape; 0: the camera's own

    // The vertical field of view for a screen of this width / height.
    float fieldOfViewFor(float aspect) const;

protected:
    void awake() override;
    void update() override;

private:
    void fit();
};

}  // namespace longshot
