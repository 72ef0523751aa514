#pragma once
// Walkable ground for the navigation mesh: a box (its top is walked on) or, with no height, a
// plane, placed with the object's transform.
#include "platform/navigation/nav_mesh.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class NavSurface : public Behaviour {
public:
    Vec3 size{10, 0, 10};  // local size; a height of 0 makes it a plane
    Vec3 center{0, 0, 0};  // local offset of its middle

    // Adds this surface, in world space, to a build.
    void addTo(NavGeometry& geometry) const;

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace longshot
