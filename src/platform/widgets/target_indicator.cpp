/*
 * Places markers for world points on the screen and runs the indicators built from them. Enabled
 * targets enter themselves in a list held by the engine; each viewer walks that list in
 * lateUpdate, places a marker per target on a canvas shared by the scene and hides the panels it
 * did not use. placeMarker, MarkerWidgets and formatDistance keep no state of their own and also
 * serve the location hud. Panels are created when a target is first shown and reused until the
 * target's object is gone.
 */
#include "platform/widgets/target_indicator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/render/camera.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

namespace longshot {

namespace {

// The enabled indicator targets of an engine, so the viewer needn't walk the scene every frame.
class IndicatorTargets : public EngineService {
public:
    // The service is created on first use, so there is one list per engine and targets and viewers
    // may start in either order.
    static IndicatorTargets& of(Engine& e) {
        if (auto* s = e.service<IndicatorTargets>()) return *s;
        return e.addService(std::make_unique<IndicatorTargets>());
    }
    // Adding a target twice has no effect, which keeps a viewer from handling it twice in one
    // frame.
    void add(IndicatorTarget& t) {
        if (std::find(list_.begin(), list_.end(), Ref<IndicatorTarget>(&t)) == list_.end()) list_.emplace_back(&t);
    }
    void remove(IndicatorTarget& t) {
        // Entries whose target no longer exists are swept out along the way.
        std::erase_if(list_, [&](const Ref<IndicatorTarget>& r) { return r.raw() == &t || !r; });
    }
    // Returns a fresh vector, so a target that is enabled or disabled during the viewer's loop
    // changes the list without disturbing the loop. The plain pointers are meant for immediate use
    // and should not be kept.
    std::vector<IndicatorTarget*> live() {
        std::erase_if(list_, [](const Ref<IndicatorTarget>& r) { return !r; });
        std::vector<IndicatorTarget*> out;
        for (auto& r : list_) out.push_back(r.get());
        return out;
    }

private:
    std::vector<Ref<IndicatorTarget>> list_;
};

// Switches the object both on and off, despite the "If", and touches it only on a change. It
// returns the component whatever `on` was, and null only when the reference is empty, so a
// non-null result doesn't mean "visible".
template <class T>
T* setActiveIf(const Ref<T>& r, bool on) {
    T* c = r.get();
    if (c && c->object().activeSelf() != on) c->object().setActive(on);
    return c;
}

// Both anchors are set to the same point. A caller that wants the rectangle to stretch with its
// parent changes `anchorMax` on the returned reference.
UiRect& addRect(SceneObject& o, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    UiRect* r = o.addComponent<UiRect>();
    r->anchorMin = r->anchorMax = anchor;
    r->pivot = pivot;
    r->anchoredPosition = position;
    r->sizeDelta = size;
    return *r;
}

UiText& addText(SceneObject& parent, const char* name, float anchorY, float pivotY) {
    SceneObject* o = parent.scene()->createObject(name, &parent);
    addRect(*o, {0.5f, anchorY}, {0.5f, pivotY}, {0, 0}, {160, 22});
    UiText* t = o->addComponent<UiText>();
    t->alignment = TextAnchor::MiddleCenter;
    t->fontSize = 16;
    t->raycastTarget = false;
    // Texts start hidden; whoever updates the marker turns them on once there is something to
    // show.
    o->setActive(false);
    return *t;
}

}  // namespace

// Works in two steps: the direction from the screen's centre is found for every point, and the
// position is then either the projected point or a spot on the inset edge along that direction.
// `screen` is in pixels, as is the result.
MarkerPlacement placeMarker(const Camera& camera, const Vec3& point, Vec2 screen, float edgeMargin) {
    MarkerPlacement p;
    const Transform& t = camera.transform();
    // The conjugate of a unit quaternion is its inverse, so this turns the point into camera
    // space, where a positive z lies ahead.
    const Vec3 local = glm::conjugate(t.rotation()) * (point - t.position());
    // In both projections the offset from the screen's centre runs along the camera-space x and
    // y (the aspect cancels out), and taking them before the division by depth keeps the true
    // side for points behind the camera instead of the mirrored one.
    const Vec2 flat{local.x, local.y};
    const float len = glm::length(flat);
    // Relative to the distance, so that rounding in a turned camera doesn't pick a side for a
    // point straight behind it.
    if (len > 1e-4f * glm::length(local)) p.direction = flat / len;
    // Degrees counter-clockwise from pointing right: straight up, (0, 1), gives 90. Arrow pictures
    // therefore have to be drawn pointing right.
    p.angle = std::atan2(p.direction.y, p.direction.x) * kRad2Deg;

    const Vec3 vp = camera.worldToViewportPoint(point, screen);
    // The depth test is needed besides the range test, because a point behind the camera can also
    // project into the 0 to 1 range.
    p.onScreen = local.z > 0 && vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1;
    if (p.onScreen) {
        p.screenPosition = {vp.x * screen.x, vp.y * screen.y};
        return p;
    }
    const Vec2 centre = screen * 0.5f;
    // A margin larger than half the screen gives 0 instead of a negative size, and the marker then
    // sits at the centre on that axis.
    const Vec2 half = glm::max(centre - Vec2(edgeMargin, edgeMargin), Vec2(0, 0));
    constexpr float kFar = std::numeric_limits<float>::max();
    // Finds how far to go along the direction before meeting a vertical edge; the next line does
    // it for a horizontal one, and the nearer edge wins. On an 800x600 screen with a margin of 50,
    // half is (350, 250). The direction (0.8, 0.6) gives 437.5 and about 416.7, so the marker
    // lands at about (733, 550). An axis with almost no movement gets a huge distance and never
    // wins.
    const float tx = std::fabs(p.direction.x) > 1e-6f ? half.x / std::fabs(p.direction.x) : kFar;
    const float ty = std::fabs(p.direction.y) > 1e-6f ? half.y / std::fabs(p.direction.y) : kFar;
    p.screenPosition = centre + p.direction * std::min(tx, ty);
    return p;
}

// The parent must belong to a scene, since the scene pointer is used unchecked. The returned
// struct only refers to the new objects, which live under `parent`.
MarkerWidgets MarkerWidgets::build(SceneObject& parent, std::string name) {
    Scene& scene = *parent.scene();
    MarkerWidgets w;
    SceneObject* root = scene.createObject(std::move(name), &parent);
    w.root.reset(root);
    // Anchored at the bottom-left corner so that the rectangle is placed by screen pixel.
    w.rect.reset(&addRect(*root, {0, 0}, {0.5f, 0.5f}, {0, 0}, {40, 40}));

    SceneObject* icon = scene.createObject("Icon", root);
    // The icon spans its parent from corner to corner, and so does the arrow below. That is why
    // place() sets a size on the root alone.
    addRect(*icon, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0}).anchorMax = {1, 1};
    w.icon.reset(icon->addComponent<UiImage>());
    w.icon->raycastTarget = false;

    SceneObject* arrow = scene.createObject("Arrow", root);
    addRect(*arrow, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0}).anchorMax = {1, 1};
    w.arrow.reset(arrow->addComponent<UiImage>());
    w.arrow->raycastTarget = false;
    // The icon starts visible and the arrow hidden; place() picks one of the two on each call.
    arrow->setActive(false);

    // The label hangs by its bottom edge from the root's top, and the distance by its top edge
    // from the root's bottom, so they sit above and below the icon.
    w.label.reset(&addText(*root, "Label", 1, 0));
    w.distance.reset(&addText(*root, "Distance", 0, 1));
    return w;
}

void MarkerWidgets::place(const MarkerPlacement& p, float scale, Vec2 size) const {
    UiRect* r = rect.get();
    SceneObject* o = root.get();
    // The references may have emptied since build(), in which case there is nothing left to move.
    if (!r || !o) return;
    r->sizeDelta = size;
    o->transform().setLocalScale({scale, scale, 1});
    r->setScreenPosition(p.screenPosition);
    setActiveIf(icon, p.onScreen);
    // Exactly one of icon and arrow is active afterwards. The arrow is turned even while hidden,
    // because setActiveIf returns it either way.
    if (UiImage* a = setActiveIf(arrow, !p.onScreen)) a->transform().setLocalRotation(euler(0, 0, p.angle));
}

void MarkerWidgets::setColor(const Color& c) const {
    if (UiImage* i = icon.get()) i->color = c;
    if (UiImage* a = arrow.get()) a->color = c;
    if (UiText* l = label.get()) l->color = c;
    if (UiText* d = distance.get()) d->color = c;
}

std::string formatDistance(float metres, int decimals, const std::string& suffix) {
    // The number of decimals is held to 0 through 6, so -2 prints a whole number. 12.34 with one
    // decimal and "m" gives "12.3m".
    return fmt::format("{:.{}f}{}", metres, std::clamp(decimals, 0, 6), suffix);
}

// ---- components -------------------------------------------------------------------------------

Vec3 IndicatorTarget::markedPoint() const { return transform().position() + offset; }

void IndicatorTarget::onEnable() { IndicatorTargets::of(engine()).add(*this); }

void IndicatorTarget::onDisable() {
    // Looks the service up without creating it, as there is nothing to remove from a list that
    // does not exist.
    if (auto* s = engine().service<IndicatorTargets>()) s->remove(*this);
}

// Falls in a straight line from 1 at `fullScaleDistance` towards 0 at `zeroScaleDistance`, but
// never below `MinScaleSize`. With 10 and 50, a distance of 30 gives 0.5, and 50 or more gives the
// minimum.
float TargetIndicatorViewer::scaleAt(float distance) const {
    const float span = zeroScaleDistance - fullScaleDistance;
    // When the two distances are equal or swapped there is no slope to divide by, so the scale
    // steps from full to the minimum just past `fullScaleDistance`.
    const float shrink = span > 0 ? clamp01((distance - fullScaleDistance) / span) : (distance > fullScaleDistance ? 1.0f : 0.0f);
    return std::max(MinScaleSize, 1.0f - shrink);
}

void TargetIndicatorViewer::awake() {
    Scene* scene = object().scene();
    // Leaves `canvas_` empty, which lateUpdate treats as nothing to draw on.
    if (!scene) return;
    // Every viewer of the scene shares the one canvas the game looks up by name.
    SceneObject* c = nullptr;
    // A root already marked for destruction is passed over, since panels put on it would go with
    // it. With several matches the last one is used.
    for (auto& r : scene->roots())
        if (r->name == kCanvasName && !r->destroyPending()) c = r.get();
    if (!c) {
        c = scene->createObject(kCanvasName);
        Canvas* canvas = c->addComponent<Canvas>();
        // These settings apply only when the canvas is created here. A later viewer that finds it
        // takes it as it is, whatever its own fields say.
        canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
        canvas->referenceResolution = referenceResolution;
        canvas->matchWidthOrHeight = matchWidthOrHeight;
        canvas->sortingOrder = sortingOrder;
        // Shown and hidden as a group; its widgets catch no presses, so the controls
        // underneath keep their touches either way.
        c->addComponent<CanvasGroup>();
        c->addComponent<CanvasGroupManager>();
    }
    canvas_.reset(c);
}

// The panels hang under the shared canvas and not under the viewer, so they would outlive it if
// they weren't destroyed here.
void TargetIndicatorViewer::onDestroy() {
    for (auto& p : panels_)
        if (IndicatorPanel* panel = p.get()) panel->object().destroy();
    panels_.clear();
}

// A camera on the viewer's own object counts only while active and enabled. The one set in
// `camera` is taken without that check.
Camera* TargetIndicatorViewer::viewCamera() const {
    if (Camera* c = camera.get()) return c;
    if (Camera* c = object().getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return Camera::main();
}

// Panels are matched by the target's object, not by its component, so two targets on one object
// would share a panel.
IndicatorPanel* TargetIndicatorViewer::panelFor(const SceneObject& target) const {
    for (auto& p : panels_)
        if (IndicatorPanel* panel = p.get(); panel && panel->target.get() == &target) return panel;
    return nullptr;
}

// Needs a live `canvas_`; lateUpdate returns before this when there is none.
IndicatorPanel& TargetIndicatorViewer::panel(IndicatorTarget& t) {
    if (IndicatorPanel* p = panelFor(t.object())) return *p;
    MarkerWidgets w = MarkerWidgets::build(*canvas_.get(), t.object().name + " Indicator");
    // The component sits on the marker's root, so destroying or hiding the panel's object takes
    // the whole marker along.
    IndicatorPanel* p = w.root->addComponent<IndicatorPanel>();
    p->target.reset(&t.object());
    p->widgets = w;
    panels_.emplace_back(p);
    return *p;
}

// Used when no camera or canvas is available, so that old markers don't stay frozen on the screen.
// The panels are kept for later frames.
void TargetIndicatorViewer::hideAll() {
    for (auto& p : panels_)
        if (IndicatorPanel* panel = p.get(); panel && panel->object().activeSelf()) panel->object().setActive(false);
}

void TargetIndicatorViewer::lateUpdate() {
    // Panels of destroyed objects go with them; the canvas itself belongs to the scene.
    for (auto& p : panels_)
        if (IndicatorPanel* panel = p.get(); panel && !panel->target) panel->object().destroy();
    // Panels marked for destruction just above are dropped at once, so the rest of this pass can't
    // reuse them.
    std::erase_if(panels_, [](const Ref<IndicatorPanel>& p) { return !p || p->object().destroyPending(); });

    Camera* cam = viewCamera();
    if (!canvas_ || !cam) {
        hideAll();
        return;
    }
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    // Distances are measured from the viewer's own object, which need not be where the camera is.
    const Vec3 from = transform().position();
    std::vector<const IndicatorPanel*> shown;
    for (IndicatorTarget* t : IndicatorTargets::of(engine()).live()) {
        // The list covers the whole engine, so targets of other scenes have to be left out here.
        if (!t->isActiveAndEnabled() || t->object().scene() != object().scene()) continue;
        const Vec3 point = t->markedPoint();
        const MarkerPlacement at = placeMarker(*cam, point, screen, edgeMargin);
        // Comes before panel(), so a target that has never been visible costs no objects. One that
        // was visible is missing from `shown` and gets hidden at the end.
        if (at.onScreen ? !t->showOnScreen : !t->showOffScreen) continue;

        IndicatorPanel& p = panel(*t);
        p.placement = at;
        p.distance = glm::length(point - from);
        p.scale = scaleAt(p.distance);
        if (!p.object().activeSelf()) p.object().setActive(true);
        const MarkerWidgets& w = p.widgets;
        if (UiImage* i = w.icon.get()) i->sprite = t->icon;
        if (UiImage* a = w.arrow.get()) a->sprite = t->arrow;
        w.place(at, p.scale, t->size);

        const IndicatorColor* colour = t->object().getComponent<IndicatorColor>();
        // A colour component on the target overrides the viewer's default, but only while it is
        // enabled.
        w.setColor(colour && colour->enabled() ? colour->color : defaultColor);
        if (UiText* l = setActiveIf(w.label, !t->label.empty())) l->text = t->label;
        const IndicatorDistanceTracker* tracker = t->object().getComponent<IndicatorDistanceTracker>();
        const bool tracked = tracker && tracker->enabled();
        // `tracked` is tested again because `d` is non-null even for a text just switched off, and
        // `tracker` may then be null.
        if (UiText* d = setActiveIf(w.distance, tracked); d && tracked)
            d->text = formatDistance(p.distance, tracker->decimals, tracker->suffix);
        // Holds pointers to the components, not to entries of `panels_`, so they stay good when
        // panel() makes that vector grow.
        shown.push_back(&p);
    }
    // Whatever was not shown in this pass is hidden, which covers disabled targets as well as
    // those on a side they don't want to be shown on.
    for (auto& p : panels_)
        if (IndicatorPanel* panel = p.get();
            panel && panel->object().activeSelf() && std::find(shown.begin(), shown.end(), panel) == shown.end())
            panel->object().setActive(false);
}

LONGSHOT_REGISTER(TargetIndicatorWidgets) {
    registerComponent<IndicatorTarget, Behaviour>("IndicatorTarget")
        .field("icon", &IndicatorTarget::icon)
        .field("arrow", &IndicatorTarget::arrow)
        .field("label", &IndicatorTarget::label)
        .field("size", &IndicatorTarget::size)
        .field("offset", &IndicatorTarget::offset)
        .field("showOnScreen", &IndicatorTarget::showOnScreen)
        .field("showOffScreen", &IndicatorTarget::showOffScreen);
    registerComponent<IndicatorColor, Behaviour>("IndicatorColor")
        .field("color", &IndicatorColor::color);
    registerComponent<IndicatorDistanceTracker, Behaviour>("IndicatorDistanceTracker")
        .field("decimals", &IndicatorDistanceTracker::decimals)
        .field("suffix", &IndicatorDistanceTracker::suffix);
    // Scenes needn't place this one: the viewer adds it to each marker it builds.
    registerComponent<IndicatorPanel, Component>("IndicatorPanel")
        .field("target", &IndicatorPanel::target).hidden();
    registerComponent<TargetIndicatorViewer, Behaviour>("TargetIndicatorViewer")
        .field("camera", &TargetIndicatorViewer::camera)
        .field("MinScaleSize", &TargetIndicatorViewer::MinScaleSize)
        .field("fullScaleDistance", &TargetIndicatorViewer::fullScaleDistance)
        .field("zeroScaleDistance", &TargetIndicatorViewer::zeroScaleDistance)
        .field("edgeMargin", &TargetIndicatorViewer::edgeMargin)
        .field("defaultColor", &TargetIndicatorViewer::defaultColor)
        .field("sortingOrder", &TargetIndicatorViewer::sortingOrder)
        .field("referenceResolution", &TargetIndicatorViewer::referenceResolution)
        .field("matchWidthOrHeight", &TargetIndicatorViewer::matchWidthOrHeight);
}

}  // namespace longshot
