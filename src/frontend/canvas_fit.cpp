/*
 * Chooses the canvas's scaling side from the window's shape at creation and again on each update,
 * so resizing is followed.
 */
#include "frontend/canvas_fit.h"

#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"

namespace longshot {

void CanvasFit::awake() { fit(); }

void CanvasFit::update() { fit(); }

void CanvasFit::fit() {
    Canvas* canvas = object().getComponent<Canvas>();
    if (!canvas) return;
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    const Vec2 ref = canvas->referenceResolution;
    if (screen.x <= 0 || screen.y <= 0 || ref.x <= 0 || ref.y <= 0) return;
    // For a 1920x1080 reference, a 1024x768 window (1.33 < 1.78) gives 0, the width; equal shapes
    // give 1.
    canvas->matchWidthOrHeight = screen.x / screen.y < ref.x / ref.y ? 0.0f : 1.0f;
}

LONGSHOT_REGISTER(CanvasFit) { registerComponent<CanvasFit, Behaviour>("CanvasFit"); }

}  // namespace longshot
