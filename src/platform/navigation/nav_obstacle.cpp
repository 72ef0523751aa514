/*
 * Describes a box in world space from the object's transform, adds it to a mesh build as an
 * obstacle, and marks the mesh out of date when it is enabled or disabled.
 */
#include "platform/navigation/nav_obstacle.h"

#include "platform/navigation/navigation_world.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

// The absolute value keeps the extents positive under a mirroring scale: size 2 with scale -3
// gives 3.
NavBox NavObstacle::worldBox() const {
    const Transform& t = transform();
    return NavBox{t.transformPoint(center), glm::abs(size * t.lossyScale()) * 0.5f, t.rotation()};
}

void NavObstacle::addTo(NavGeometry& geometry) const { geometry.addObstacle(worldBox()); }

void NavObstacle::onEnable() { NavigationWorld::of(engine()).markDirty(); }

// Looks the world up without creating one.
void NavObstacle::onDisable() {
    if (auto* w = engine().service<NavigationWorld>()) w->markDirty();
}

LONGSHOT_REGISTER(NavObstacle) {
    registerComponent<NavObstacle, Behaviour>("NavObstacle")
        .field("size", &NavObstacle::size)
        .field("center", &NavObstacle::center);
}

}  // namespace longshot
