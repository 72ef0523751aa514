#pragma once
// A location-tracking heads-up display, set up in the scene alone: a marker for each target
// object, an icon where the target is in view and an arrow on the screen's edge towards it when
// it is not, with the target's label and distance. Targets that are gone or inactive show
// nothing. Markers are laid out in lateUpdate, after the updates have turned the camera.
//
// The markers are built under the hud's own object, which needs to be on a canvas; without one
// above it the hud puts a canvas on its own object.
#include <string>
#include <vector>

#include "platform/render/sprite.h"
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/widgets/target_indicator.h"

namespace longshot {

class Camera;

class LocationHud : public Behaviour {
public:
    std::vector<Ref<SceneObject>> targets;
    std::vector<std::string> labels;  // by target index; a missing or empty one shows no label
    AssetRef<Sprite> icon;            // none: a plain square
    AssetRef<Sprite> arrow;           // drawn pointing right; none: a plain square
    Vec2 iconSize{48, 48};
    Color color{1, 1, 1, 1};
    bool showDistance = true;
    int distanceDecimals = 0;
    std::string distanceSuffix = "m";
    bool showOffScreen = true;
    float edgeMargin = 48;  // pixels between the screen's edge and the edge arrows
    Vec3 offset{0, 0, 0};   // from a target's position to the marked point
    Ref<Camera> camera;     // none: the main camera
    Ref<SceneObject> origin;  // distances are measured from here; none: from the camera

    struct Marker {
        MarkerWidgets widgets;
        MarkerPlacement placement;
        float distance = 0;
        bool shown = false;
    };
    // One per target, in the order of `targets` (after the first lateUpdate).
    const std::vector<Marker>& markers() const { return markers_; }

protected:
    void awake() override;
    void lateUpdate() override;

private:
    Camera* viewCamera() const;

    std::vector<Marker> markers_;
};

}  // namespace longshot
