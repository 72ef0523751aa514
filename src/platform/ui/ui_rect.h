#pragma once
// Rectangle layout of a user-interface element relative to its parent's rectangle.
//
// An element's pivot sits at the point between its anchors given by the pivot, moved by
// anchoredPosition; its size is the anchors' span of the parent plus sizeDelta. The object's
// transform adds its local position (x, y) as a further offset and its local scale (x, y) around
// the pivot, both in the parent's units, so that position and scale tweens move widgets. Units are
// canvas units; screen rectangles are in pixels from the bottom-left corner.
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class Canvas;

struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vec2 size() const { return {width, height}; }
    // Edges included at the bottom-left, excluded at the top-right, so that neighbours never
    // both contain a point on their shared edge.
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const ScreenRect&) const = default;
};

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    // Where the element lies on a screen of this size (the running engine's screen by default).
    ScreenRect screenRect(Vec2 screen) const;
    ScreenRect screenRect() const;
    // The element's own size in canvas units, before scaling.
    Vec2 rectSize(Vec2 screen) const;
    Vec2 rectSize() const;
    // Moves the element so that its pivot lands on this screen point.
    void setScreenPosition(Vec2 point, Vec2 screen);
    void setScreenPosition(Vec2 point);

    // The canvas this element is drawn on; null outside any canvas.
    Canvas* canvas() const;

private:
    // Maps a point of this element's own frame (origin at its pivot) to screen pixels.
    struct Frame {
        Vec2 scale{1, 1};
        Vec2 offset{0, 0};
        Vec2 apply(Vec2 p) const { return offset + scale * p; }
    };
    // The frame and the local rectangle (min corner, size) of an element or canvas object.
    static bool layout(const SceneObject& o, Vec2 screen, Frame& frame, Vec2& rectMin, Vec2& rectSize);
};

}  // namespace longshot
