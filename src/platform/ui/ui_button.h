#pragma once
// A button: calls its click list when pressed and released over it.
#include <string>

#include "platform/render/sprite.h"
#include "platform/runtime/event_list.h"
#include "platform/ui/ui_graphic.h"

namespace longshot {

class UiImage;

enum class ButtonTransition { None, ColorTint, SpriteSwap };

class UiButton : public Behaviour {
public:
    bool interactable = true;
    ButtonTransition transition = ButtonTransition::ColorTint;
    Ref<UiGraphic> targetGraphic;  // none: the graphic on the button's own object
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    AssetRef<Sprite> highlightedSprite;  // sprite swap: the normal sprite is the image's own
    AssetRef<Sprite> pressedSprite;
    AssetRef<Sprite> disabledSprite;
    EventList onClick;
    // A button style of the canvas' theme: it replaces the transition with the style's pictures
    // per state and a press scale. Empty: the transition above.
    std::string style;

    // Runs the click list (entries, then code listeners) as a press would, whatever the button's
    // state; the pointer routing decides whether a real press reaches it.
    void click();
    // Interactable itself and under no group that switches input off.
    bool isInteractable() const;

    enum class State { Normal, Highlighted, Pressed, Disabled };
    State state() const;
    // What the target graphic shows in the current state: a tint to multiply with its colour and
    // the sprite to use instead of its own (null: its own).
    Color tint() const;
    const Sprite* shownSprite() const;
    UiGraphic* graphic() const;

    // Set by the pointer routing.
    void setHovered(bool h) { hovered_ = h; }
    void setPressed(bool p) { pressed_ = p; }
    bool hovered() const { return hovered_; }

protected:
    void awake() override;
    void onDisable() override;

private:
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace longshot
