#pragma once
// Keyboard and controller play of the menu: the arrow keys (the d-pad) move a visible focus
// between the buttons a player could tap now, Tab and Shift+Tab walk them in reading order,
// Return or Space (the controller's A) press the focused one through the pointer routing, and
// Escape (Start or Back, the controller's B) steps back: the shown panel's own back or close
// button when it has one, else the menu's `Back`. Pointer use hides the focus again.
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class UiButton;
class UiRect;

class MenuNavigator : public Behaviour {
public:
    Ref<SceneObject> Root;     // the canvas whose buttons take part
    Ref<UiRect> FocusFrame;    // drawn over the focused button; hidden while nothing is focused

    // The buttons a tap could reach now: shown, interactable and on top at their centre.
    std::vector<UiButton*> candidates() const;
    UiButton* focused() const { return focused_.get(); }
    void focus(UiButton* b);

    // One step of navigation, as the keys do: dx, dy in -1..1 (screen directions).
    void Move(int dx, int dy);
    void Press();
    void Cancel();

protected:
    void update() override;
    void lateUpdate() override;

private:
    UiButton* firstChoice(const std::vector<UiButton*>& all) const;
    Ref<UiButton> focused_;
};

}  // namespace longshot
