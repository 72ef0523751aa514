#pragma once
// A box cut out of the navigation mesh: agents path around its footprint, keeping their radius
// from it. Placed with the object's transform.
#include "platform/navigation/nav_mesh.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class NavObstacle : public Behaviour {
public:
    Vec3 size{1, 1, 1};
    Vec3 center{0, 0, 0};

    NavBox worldBox() const;
    void addTo(NavGeometry& geometry) const;

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace longshot
