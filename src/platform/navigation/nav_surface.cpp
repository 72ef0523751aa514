/*
 * Adds the object's plane or box to a mesh build as walkable geometry and marks the mesh out of
 * date when it is enabled or disabled.
 */
#include "platform/navigation/nav_surface.h"

#include <cmath>

#include "platform/navigation/navigation_world.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void NavSurface::addTo(NavGeometry& geometry) const {
    const Transform& t = transform();
    const Vec3 half = glm::abs(size * t.lossyScale()) * 0.5f;
    const Vec3 middle = t.transformPoint(center);
    // A height of zero or less selects the plane, and half.y then goes unused.
    if (size.y <= 0) geometry.addPlane(middle, Vec2(half.x, half.z), t.rotation(), true);
    else geometry.addBox(NavBox{middle, half, t.rotation()}, true);
}

void NavSurface::onEnable() { NavigationWorld::of(engine()).markDirty(); }

// Does nothing without a navigation world, where enabling would create one.
void NavSurface::onDisable() {
    if (auto* w = engine().service<NavigationWorld>()) w->markDirty();
}

LONGSHOT_REGISTER(NavSurface) {
    registerComponent<NavSurface, Behaviour>("NavSurface")
        .field("size", &NavSurface::size)
        .field("center", &NavSurface::center);
}

}  // namespace longshot
