/*
 * Sets the camera's vertical field of view at creation and on each update, computed afresh from
 * the stored reference angle, so a resized window is followed without the changes adding up.
 */
#include "frontend/camera_fit.h"

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

float CameraFit::fieldOfViewFor(float aspect) const {
    if (aspect <= 0 || referenceAspect <= 0 || aspect >= referenceAspect) return fieldOfView;
    const float half = fieldOfView * 0.5f * kDeg2Rad;
    // With 60 degrees at 16:9, a 4:3 screen gets about 75.2, which keeps the horizontal extent.
    return 2.0f * std::atan(std::tan(half) * referenceAspect / aspect) / kDeg2Rad;
}

void CameraFit::awake() {
    // Must come before the first fit, which overwrites the camera's own value.
    if (fieldOfView <= 0)
        if (Camera* cam = object().getComponent<Camera>()) fieldOfView = cam->fieldOfView;
    fit();
}

void CameraFit::update() { fit(); }

void CameraFit::fit() {
    Camera* cam = object().getComponent<Camera>();
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    if (!cam || screen.y <= 0 || fieldOfView <= 0) return;
    cam->fieldOfView = fieldOfViewFor(screen.x / screen.y);
}

LONGSHOT_REGISTER(CameraFit) {
    registerComponent<CameraFit, Behaviour>("CameraFit")
        .field("referenceAspect", &CameraFit::referenceAspect)
        .field("fieldOfView", &CameraFit::fieldOfView);
}

}  // namespace longshot
