/*
 * Lays out an element by recursing up to its canvas and composing scale and offset on the way
 * back. Each level yields a frame, which maps points relative to the pivot to pixels, and a
 * rectangle in that frame's units. Nothing is cached, so each query walks the ancestors again.
 * Setting a screen position runs the same sums backwards.
 */
#include "platform/ui/ui_rect.h"

#include <algorithm>

#include "platform/render/render_world.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"

namespace longshot {

namespace {

Vec2 screenOf(const Component& c) {
    Engine* e = c.object().engine();
    return e ? RenderWorld::of(*e).screenSize() : RenderWorld::kDefaultScreen;
}

// The nearest ancestor that lays out its children: a canvas or another rectangle.
const SceneObject* layoutParent(const SceneObject& o) {
    // Objects with neither component are skipped, so their position and scale have no effect on
    // the layout of what is below them.
    for (const SceneObject* p = o.parent(); p; p = p->parent())
        if (p->getComponent<Canvas>() || p->getComponent<UiRect>()) return p;
    return nullptr;
}

}  // namespace

bool UiRect::layout(const SceneObject& o, Vec2 screen, Frame& frame, Vec2& rectMin, Vec2& rectSize) {
    // A canvas ends the recursion and starts afresh from the screen, even when nested or carrying
    // a rectangle of its own. On a 1600x1200 screen with scale 2 it measures 800x600 units.
    if (const Canvas* c = o.getComponent<Canvas>()) {
        const float s = c->scaleFor(screen);
        frame = {{s, s}, {0, 0}};
        rectMin = {0, 0};
        rectSize = screen / s;
        return true;
    }
    const UiRect* r = o.getComponent<UiRect>();
    Frame parentFrame;
    Vec2 pMin{0, 0}, pSize = screen;
    bool onCanvas = false;
    if (const SceneObject* p = layoutParent(o)) onCanvas = layout(*p, screen, parentFrame, pMin, pSize);
    if (!r) {
        frame = parentFrame;
        rectMin = pMin;
        rectSize = pSize;
        return onCanvas;
    }
    const Vec2 aMin = pMin + r->anchorMin * pSize;
    const Vec2 aMax = pMin + r->anchorMax * pSize;
    // With a parent from -400 to 400, anchors 0 and 1 and a sizeDelta of -20, the width is 780. A
    // centred pivot then lands at 0 and the element spans -390 to 390.
    const Vec2 size = (r->anchorMax - r->anchorMin) * pSize + r->sizeDelta;
    const Vec3& lp = o.transform().localPosition();
    const Vec3& ls = o.transform().localScale();
    const Vec2 pivotPos = aMin + (aMax - aMin) * r->pivot + r->anchoredPosition + Vec2(lp.x, lp.y);
    // The element's own scale enters its frame, but its offset comes from the parent's frame, so
    // scaling leaves the pivot in place.
    frame.scale = parentFrame.scale * Vec2(ls.x, ls.y);
    frame.offset = parentFrame.apply(pivotPos);
    rectMin = -r->pivot * size;
    rectSize = size;
    return onCanvas;
}

ScreenRect UiRect::screenRect(Vec2 screen) const {
    Frame f;
    Vec2 mn, sz;
    layout(object(), screen, f, mn, sz);
    const Vec2 a = f.apply(mn), b = f.apply(mn + sz);
    // A negative scale swaps the corners; sorting them keeps width and height from going negative,
    // which the contains test relies on.
    const Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

ScreenRect UiRect::screenRect() const { return screenRect(screenOf(*this)); }

Vec2 UiRect::rectSize(Vec2 screen) const {
    Frame f;
    Vec2 mn, sz;
    layout(object(), screen, f, mn, sz);
    return sz;
}

Vec2 UiRect::rectSize() const { return rectSize(screenOf(*this)); }

void UiRect::setScreenPosition(Vec2 point, Vec2 screen) {
    Frame parentFrame;
    Vec2 pMin{0, 0}, pSize = screen;
    if (const SceneObject* p = layoutParent(object())) layout(*p, screen, parentFrame, pMin, pSize);
    // A parent scaled to zero on an axis maps all positions there to one pixel, so there is no
    // inverse and the element stays where it was.
    if (parentFrame.scale.x == 0 || parentFrame.scale.y == 0) return;
    const Vec2 pivotPos = (point - parentFrame.offset) / parentFrame.scale;
    const Vec2 aMin = pMin + anchorMin * pSize;
    const Vec2 aMax = pMin + anchorMax * pSize;
    const Vec3& lp = transform().localPosition();
    // Layout adds the local position on top of anchoredPosition, so it is taken off here;
    // otherwise the pivot would miss the point by that amount.
    anchoredPosition = pivotPos - (aMin + (aMax - aMin) * pivot) - Vec2(lp.x, lp.y);
}

void UiRect::setScreenPosition(Vec2 point) { setScreenPosition(point, screenOf(*this)); }

Canvas* UiRect::canvas() const { return object().getComponentInParent<Canvas>(); }

LONGSHOT_REGISTER(UiRect) {
    registerComponent<UiRect, Component>("UiRect")
        .field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("pivot", &UiRect::pivot)
        .field("anchoredPosition", &UiRect::anchoredPosition)
        .field("sizeDelta", &UiRect::sizeDelta);
}

}  // namespace longshot
