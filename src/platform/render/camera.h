#pragma once
// Cameras: what a view shows and how world points map to the screen.
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

enum class CameraClear { Sky, SolidColor, Depth, Nothing };

struct ViewRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 at(float distance) const { return origin + direction * distance; }
};

class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0};
    LayerMask cullingMask = kAllLayers;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in world units
    float depth = 0;             // lower depths draw first

    // The first enabled camera tagged "MainCamera" of the running engine.
    static Camera* main();
    // The camera being drawn right now; null outside the render phase.
    static Camera* current();

    float aspect(Vec2 screen) const { return screen.y > 0 ? screen.x / screen.y : 1.0f; }
    // World to camera space, left-handed (x right, y up, z forward).
    Mat4 viewMatrix() const;
    // Camera space to clip space (GL depth range -1..1).
    Mat4 projectionMatrix(Vec2 screen) const;

    // x, y from 0 to 1 across the view (origin bottom-left), z the distance in front of the
    // camera (negative behind it).
    Vec3 worldToViewportPoint(const Vec3& p, Vec2 screen) const;
    Vec3 worldToViewportPoint(const Vec3& p) const { return worldToViewportPoint(p, screenSize()); }
    // x, y in pixels from the bottom-left corner; z as above.
    Vec3 worldToScreenPoint(const Vec3& p, Vec2 screen) const;
    Vec3 worldToScreenPoint(const Vec3& p) const { return worldToScreenPoint(p, screenSize()); }
    // The world point at viewport (x, y) and distance z in front of the camera.
    Vec3 viewportToWorldPoint(const Vec3& v, Vec2 screen) const;
    // From the near plane through the viewport or screen point.
    ViewRay viewportPointToRay(Vec2 v, Vec2 screen) const;
    ViewRay viewportPointToRay(Vec2 v) const { return viewportPointToRay(v, screenSize()); }
    ViewRay screenPointToRay(Vec2 px, Vec2 screen) const;
    ViewRay screenPointToRay(Vec2 px) const { return screenPointToRay(px, screenSize()); }

    Vec2 screenSize() const;

protected:
    void awake() override;

private:
    // Half extents of the view at distance 1 (perspective) or absolute (orthographic).
    Vec2 halfExtents(Vec2 screen) const;
};

}  // namespace longshot
