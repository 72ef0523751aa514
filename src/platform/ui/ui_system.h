#pragma once
// Pointer routing for the user interface. Widgets are drawn in hierarchy order (later on top),
// canvases by sorting order. A press goes to the topmost image or text under the pointer that
// catches presses, and from there to the nearest enabled button on it or above it. Groups that
// don't block raycasts let presses through to what lies below; groups that aren't interactable
// switch their buttons off (the press is still caught, and goes nowhere); inactive widgets
// never receive.
#include <string>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class UiButton;
class UiGraphic;

struct ClickResult {
    enum class Status {
        Clicked,
        NotAButton,       // no button (or no rectangle) on the object
        Hidden,           // inactive, or under a group with opacity 0
        NotInteractable,  // the button or a group above it takes no input
        OffScreen,        // its centre lies outside the screen
        NothingThere,     // nothing at its centre catches presses
        Covered,          // another widget on top takes the press
    };
    Status status = Status::NotAButton;
    std::string message;   // empty when clicked
    Ref<SceneObject> hit;  // what took the press instead, when covered
    bool clicked() const { return status == Status::Clicked; }
};

class UiSystem : public EngineService {
public:
    explicit UiSystem(Engine& engine) : engine_(engine) {}

    // The engine's routing service, added on first use (after the input service it reads).
    static UiSystem& of(Engine& engine);
    static UiSystem* current();

    struct Hit {
        UiGraphic* graphic = nullptr;  // topmost widget catching presses at the point
        UiButton* button = nullptr;    // the enabled button it belongs to, interactable or not
    };
    Hit raycast(Vec2 screenPoint) const;
    // Every widget catching presses at the point, topmost first.
    std::vector<UiGraphic*> raycastAll(Vec2 screenPoint) const;
    // Shown widgets in draw order (first drawn first), for the back end.
    std::vector<UiGraphic*> drawList() const;
    // Enabled buttons on active objects, in no particular order.
    std::vector<UiButton*> liveButtons() const;
    // Widgets and buttons announce themselves when created, so the lists above never walk the
    // whole scene (a level holds thousands of objects and a few hundred widgets).
    void add(UiGraphic& g);
    void add(UiButton& b);

    // Pointer events in screen pixels. A click is a press and a release over the same button.
    void pointerDown(Vec2 p);
    // The button clicked by this release, or null.
    UiButton* pointerUp(Vec2 p);
    void pointerMove(Vec2 p);
    // A press and release at one point; the button clicked, or null.
    UiButton* tap(Vec2 p);

    // Presses the button on `object` through the routing, at the centre of its rectangle.
    ClickResult clickObject(SceneObject& object);

    // The widget last pressed (the button just pressed); null after a press on nothing.
    SceneObject* selected() const { return selected_.get(); }
    void setSelected(SceneObject* o) { selected_.reset(o); }
    static SceneObject* currentSelected();
    UiButton* hovered() const;

    // Whether each frame's pointer state from the input service is routed (on by default).
    bool followInput = true;

    void pollInput(Engine& e) override;
    void sceneUnloading(Engine& e, Scene& s) override;

private:
    Vec2 screen() const;
    void setHover(UiButton* b);

    Engine& engine_;
    Ref<SceneObject> selected_;
    Ref<UiButton> pressed_;
    Ref<UiButton> hovered_;
    mutable std::vector<Ref<UiGraphic>> graphics_;
    mutable std::vector<Ref<UiButton>> buttons_;
};

}  // namespace longshot
