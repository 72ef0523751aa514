#pragma once
// The target-indicator display: objects carrying an `IndicatorTarget` are marked on screen by
// the scene's `TargetIndicatorViewer`, with an icon where the object is seen and an arrow on
// the screen's edge pointing towards it when it is not. `IndicatorColor` tints an indicator and
// `IndicatorDistanceTracker` adds the distance; the game switches the three components on and
// off. The viewer draws on a root object it creates, "Indicator_Canvas", a user-interface group
// holding one panel (`IndicatorPanel`) per marked object.
//
// Markers are laid out in the viewer's lateUpdate, after the updates have turned the camera.
#include <string>
#include <vector>

#include "platform/render/sprite.h"
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Camera;
class UiImage;
class UiRect;
class UiText;

// Where a marker for a world point goes on a screen.
struct MarkerPlacement {
    bool onScreen = false;        // in front of the camera and inside the view
    Vec2 screenPosition{0, 0};    // pixels from the bottom-left; on the inset edge when off screen
    Vec2 direction{0, -1};        // unit, from the screen's centre towards the point
    float angle = -90;            // of `direction`, degrees counter-clockwise from +x
};

// Projects `point` through `camera`. Off-screen points (behind the camera too) land where the
// line from the screen's centre towards them meets the screen's edge moved in by `edgeMargin`
// pixels. A point straight behind the camera has no direction of its own; it points down.
MarkerPlacement placeMarker(const Camera& camera, const Vec3& point, Vec2 screen, float edgeMargin);

// The widgets of one marker: a root rectangle placed by pixel, an icon shown on screen, an arrow
// shown at the edge (its sprite drawn pointing to +x), a label above and a distance text below.
struct MarkerWidgets {
    Ref<SceneObject> root;
    Ref<UiRect> rect;
    Ref<UiImage> icon;
    Ref<UiImage> arrow;
    Ref<UiText> label;
    Ref<UiText> distance;

    // Builds the objects as the last child of `parent`.
    static MarkerWidgets build(SceneObject& parent, std::string name);
    // Shows the marker at `p`, scaled by `scale`; the arrow turns to `p.angle`.
    void place(const MarkerPlacement& p, float scale, Vec2 size) const;
    void setColor(const Color& c) const;
};

// "25m": the distance rounded to `decimals` places, then the suffix.
std::string formatDistance(float metres, int decimals, const std::string& suffix);

// Marks its own object for the indicator display while enabled.
class IndicatorTarget : public Behaviour {
public:
    AssetRef<Sprite> icon;   // shown over the object when it is in view; none: a plain square
    AssetRef<Sprite> arrow;  // shown at the screen's edge, drawn pointing right; none: a plain square
    std::string label;       // shown above the marker when not empty
    Vec2 size{40, 40};       // of the icon and arrow, canvas units at full scale
    Vec3 offset{0, 0, 0};    // from the object's position to the marked point, world units
    bool showOnScreen = true;
    bool showOffScreen = true;

    Vec3 markedPoint() const;

protected:
    void onEnable() override;
    void onDisable() override;
};

// The colour of the indicator on its own object, while enabled.
class IndicatorColor : public Behaviour {
public:
    Color color{1, 1, 1, 1};
};

// Adds the distance from the viewer to the indicator on its own object, while enabled.
class IndicatorDistanceTracker : public Behaviour {
public:
    int decimals = 0;
    std::string suffix = "m";
};

// One marker on the indicator canvas, for one marked object.
class IndicatorPanel : public Component {
public:
    Ref<SceneObject> target;
    MarkerWidgets widgets;
    // What the viewer last showed (tests, the inspector).
    MarkerPlacement placement;
    float scale = 1;
    float distance = 0;
};

class TargetIndicatorViewer : public Behaviour {
public:
    static constexpr const char* kCanvasName = "Indicator_Canvas";

    Ref<Camera> camera;  // none: the camera on this object, else the main camera
    // Markers shrink linearly from full size at `fullScaleDistance` to nothing at
    // `zeroScaleDistance`, but never below this scale (1: they never shrink).
    float MinScaleSize = 0.5f;
    float fullScaleDistance = 10;
    float zeroScaleDistance = 200;
    float edgeMargin = 40;  // pixels between the screen's edge and the edge arrows
    Color defaultColor{1, 1, 1, 1};
    // The canvas it creates.
    int sortingOrder = 10;
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;

    // The scale of a marker at this distance from the viewer.
    float scaleAt(float distance) const;
    // "Indicator_Canvas", created at the viewer's creation (or the existing one reused).
    SceneObject* canvasObject() const { return canvas_.get(); }
    // The panel of a marked object; null when it has none.
    IndicatorPanel* panelFor(const SceneObject& target) const;

protected:
    void awake() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    Camera* viewCamera() const;
    IndicatorPanel& panel(IndicatorTarget& t);
    void hideAll();

    Ref<SceneObject> canvas_;
    std::vector<Ref<IndicatorPanel>> panels_;
};

}  // namespace longshot
