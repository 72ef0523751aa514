/*
 * Maps points between world, viewport and screen space and builds the view and projection matrices
 * for a camera. Both directions of the mapping, and the rays, rest on halfExtents, so they agree
 * with each other for perspective and orthographic views alike. Screen points are viewport points
 * multiplied by the screen size. The set of cameras, the main and current one, and the default
 * screen size come from RenderWorld.
 */
#include "platform/render/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/render_world.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace {
// A point exactly in the camera's plane has no projection; keep the result finite.
constexpr float kMinDepth = 1e-6f;
// The sign survives, so a point just behind the plane stays behind: -1e-9 becomes -1e-6, and
// exactly 0 counts as in front.
float safeDepth(float z) { return std::fabs(z) < kMinDepth ? (z < 0 ? -kMinDepth : kMinDepth) : z; }
}  // namespace

Camera* Camera::main() {
    RenderWorld* w = RenderWorld::current();
    return w ? w->mainCamera() : nullptr;
}

Camera* Camera::current() {
    RenderWorld* w = RenderWorld::current();
    return w ? w->currentCamera() : nullptr;
}

void Camera::awake() { RenderWorld::of(engine()).add(*this); }

Vec2 Camera::screenSize() const {
    // A camera whose object has no engine has no render world to ask and uses the default size.
    RenderWorld* w = object().engine() ? &RenderWorld::of(*object().engine()) : nullptr;
    return w ? w->screenSize() : RenderWorld::kDefaultScreen;
}

Vec2 Camera::halfExtents(Vec2 screen) const {
    const float a = aspect(screen);
    if (orthographic) return {orthographicSize * a, orthographicSize};
    // With 60 degrees and a 16:9 screen, t is about 0.577 and the half width about 1.026.
    const float t = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    return {t * a, t};
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    const Mat4 rot = glm::mat4_cast(glm::conjugate(t.rotation()));
    // glm::translate multiplies on the right, so a point is first moved by the camera's position
    // and then turned. The object's scale plays no part.
    return glm::translate(rot, -t.position());
}

Mat4 Camera::projectionMatrix(Vec2 screen) const {
    if (orthographic) {
        const Vec2 h = halfExtents(screen);
        return glm::orthoLH_NO(-h.x, h.x, -h.y, h.y, nearClip, farClip);
    }
    return glm::perspectiveLH_NO(fieldOfView * kDeg2Rad, aspect(screen), nearClip, farClip);
}

Vec3 Camera::worldToViewportPoint(const Vec3& p, Vec2 screen) const {
    const Transform& t = transform();
    const Vec3 c = glm::conjugate(t.rotation()) * (p - t.position());
    const Vec2 h = halfExtents(screen);
    if (orthographic) return {0.5f + 0.5f * c.x / h.x, 0.5f + 0.5f * c.y / h.y, c.z};
    // Dividing by a negative depth mirrors a point behind the camera through the centre, which
    // callers rely on to tell which side of the screen it lies towards.
    const float z = safeDepth(c.z);
    // With 60 degrees, a square screen and a point at (1, 0, 2) in camera space, x is 0.5 + 0.5 /
    // (2 * 0.577), about 0.933. The returned z is the true depth, not the adjusted one.
    return {0.5f + 0.5f * c.x / (z * h.x), 0.5f + 0.5f * c.y / (z * h.y), c.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& p, Vec2 screen) const {
    const Vec3 v = worldToViewportPoint(p, screen);
    return {v.x * screen.x, v.y * screen.y, v.z};
}

Vec3 Camera::viewportToWorldPoint(const Vec3& v, Vec2 screen) const {
    const Vec2 h = halfExtents(screen);
    const Vec2 ndc{v.x * 2 - 1, v.y * 2 - 1};
    // Undoes worldToViewportPoint. In perspective the offset grows with depth, so at z = 0 every x
    // and y lands on the camera itself.
    const Vec3 c = orthographic ? Vec3(ndc.x * h.x, ndc.y * h.y, v.z) : Vec3(ndc.x * h.x * v.z, ndc.y * h.y * v.z, v.z);
    const Transform& t = transform();
    return t.position() + t.rotation() * c;
}

ViewRay Camera::viewportPointToRay(Vec2 v, Vec2 screen) const {
    const Transform& t = transform();
    const Vec2 h = halfExtents(screen);
    const Vec2 ndc{v.x * 2 - 1, v.y * 2 - 1};
    ViewRay r;
    if (orthographic) {
        r.origin = t.position() + t.rotation() * Vec3(ndc.x * h.x, ndc.y * h.y, nearClip);
        r.direction = t.forward();
    } else {
        const Vec3 dirCam = glm::normalize(Vec3(ndc.x * h.x, ndc.y * h.y, 1.0f));
        r.direction = t.rotation() * dirCam;
        // A slanted ray travels further to reach the near plane: with nearClip 0.3 and dirCam.z
        // 0.8 it starts 0.375 along, which is a depth of 0.3.
        r.origin = t.position() + r.direction * (nearClip / dirCam.z);
    }
    return r;
}

ViewRay Camera::screenPointToRay(Vec2 px, Vec2 screen) const {
    // Both screen dimensions must be nonzero here.
    return viewportPointToRay({px.x / screen.x, px.y / screen.y}, screen);
}

LONGSHOT_REGISTER(Camera) {
    // The numbers have to match the order of the CameraClear enumerators.
    registerEnum<CameraClear>("CameraClear", {{"Sky", 0}, {"SolidColor", 1}, {"Depth", 2}, {"Nothing", 3}});
    registerComponent<Camera, Behaviour>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("clearFlags", &Camera::clearFlags)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("cullingMask", &Camera::cullingMask)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("depth", &Camera::depth);
}

}  // namespace longshot
