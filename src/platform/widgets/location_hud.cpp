/*
 * Keeps one marker per entry of `targets`, matched by index, and refreshes them all in lateUpdate.
 * Each pass works out placement and distance first, then decides visibility, and fills in the
 * widgets only for markers that are shown. Placement, widget building and distance text come from
 * the helpers shared with the target indicators.
 */
#include "platform/widgets/location_hud.h"

#include <fmt/format.h>

#include "platform/render/camera.h"
#include "platform/render/render_world.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"

namespace longshot {

void LocationHud::awake() {
    if (!object().getComponentInParent<Canvas>()) object().addComponent<Canvas>();
}

// A camera set in the scene wins; the main camera is looked up anew on each call, so a change of
// main camera is followed.
Camera* LocationHud::viewCamera() const {
    if (Camera* c = camera.get()) return c;
    return Camera::main();
}

void LocationHud::lateUpdate() {
    // The list can grow while the scene runs; markers are never taken away, only hidden.
    while (markers_.size() < targets.size()) {
        Marker m;
        // The number is the count before the marker is added, so the first is "Location 0".
        m.widgets = MarkerWidgets::build(object(), fmt::format("Location {}", markers_.size()));
        markers_.push_back(std::move(m));
    }
    Camera* cam = viewCamera();
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        Marker& m = markers_[i];
        SceneObject* root = m.widgets.root.get();
        // A marker whose object was destroyed keeps its slot, because removing it would shift the
        // later markers onto the wrong targets.
        if (!root) continue;
        // When the list has become shorter, the surplus markers get a null target and are hidden
        // below.
        SceneObject* target = i < targets.size() ? targets[i].get() : nullptr;
        // Without a camera or a live target this stays false, while the placement and distance
        // keep their last values.
        m.shown = false;
        if (cam && target && target->activeInHierarchy()) {
            const Vec3 point = target->transform().position() + offset;
            m.placement = placeMarker(*cam, point, screen, edgeMargin);
            m.shown = m.placement.onScreen || showOffScreen;
            const SceneObject* from = origin.get();
            // The distance runs to the marked point, offset included.
            m.distance = glm::length(point - (from ? from->transform().position() : cam->transform().position()));
        }
        if (root->activeSelf() != m.shown) root->setActive(m.shown);
        if (!m.shown) continue;

        const MarkerWidgets& w = m.widgets;
        // Sprites, size and colour are set again on each pass, so changing the hud's fields while
        // running takes effect.
        if (UiImage* im = w.icon.get()) im->sprite = icon;
        if (UiImage* a = w.arrow.get()) a->sprite = arrow;
        w.place(m.placement, 1, iconSize);
        w.setColor(color);
        const std::string label = i < labels.size() ? labels[i] : std::string();
        if (UiText* l = w.label.get()) {
            l->text = label;
            // The two sides are equal exactly when the label's active state is wrong, so it is
            // switched only on a change.
            if (l->object().activeSelf() == label.empty()) l->object().setActive(!label.empty());
        }
        if (UiText* d = w.distance.get()) {
            if (showDistance) d->text = formatDistance(m.distance, distanceDecimals, distanceSuffix);
            if (d->object().activeSelf() != showDistance) d->object().setActive(showDistance);
        }
    }
}

LONGSHOT_REGISTER(LocationHud) {
    registerComponent<LocationHud, Behaviour>("LocationHud")
        .field("targets", &LocationHud::targets)
        .field("labels", &LocationHud::labels)
        .field("icon", &LocationHud::icon)
        .field("arrow", &LocationHud::arrow)
        .field("iconSize", &LocationHud::iconSize)
        .field("color", &LocationHud::color)
        .field("showDistance", &LocationHud::showDistance)
        .field("distanceDecimals", &LocationHud::distanceDecimals)
        .field("distanceSuffix", &LocationHud::distanceSuffix)
        .field("showOffScreen", &LocationHud::showOffScreen)
        .field("edgeMargin", &LocationHud::edgeMargin)
        .field("offset", &LocationHud::offset)
        .field("camera", &LocationHud::camera)
        .field("origin", &LocationHud::origin);
}

}  // namespace longshot
