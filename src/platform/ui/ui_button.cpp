/*
 * Derives a button's state and look on demand from its own switch, the groups around it and the
 * hover and press flags set by the pointer routing. The state then selects either a tint or a
 * sprite, depending on the transition; the other query gives its neutral answer. On awake the
 * button joins the UI system's list, which is how it becomes known there.
 */
#include "platform/ui/ui_button.h"

#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_system.h"

namespace longshot {

void UiButton::click() { onClick.invoke(); }

bool UiButton::isInteractable() const { return interactable && CanvasGroup::interactableAt(object()); }

UiButton::State UiButton::state() const {
    // The order sets the precedence. A button held under the pointer is both hovered and pressed
    // and shows as Pressed, while one switched off in mid-press shows as Disabled at once.
    if (!isInteractable()) return State::Disabled;
    if (pressed_) return State::Pressed;
    if (hovered_) return State::Highlighted;
    return State::Normal;
}

Color UiButton::tint() const {
    if (transition != ButtonTransition::ColorTint) return Color{};
    switch (state()) {
        case State::Normal: return normalColor;
        case State::Highlighted: return highlightedColor;
        case State::Pressed: return pressedColor;
        case State::Disabled: return disabledColor;
    }
    return normalColor;
}

const Sprite* UiButton::shownSprite() const {
    if (transition != ButtonTransition::SpriteSwap) return nullptr;
    switch (state()) {
        case State::Normal: return nullptr;
        case State::Highlighted: return highlightedSprite.get();
        // Without a pressed sprite the highlighted one stays up during the press; if that is
        // missing too, the null result means the image's own sprite.
        case State::Pressed: return pressedSprite ? pressedSprite.get() : highlightedSprite.get();
        case State::Disabled: return disabledSprite.get();
    }
    return nullptr;
}

UiGraphic* UiButton::graphic() const {
    // An explicit target wins over the graphic on the button's own object. The result is null when
    // there is neither.
    if (UiGraphic* g = targetGraphic.get()) return g;
    return object().getComponent<UiGraphic>();
}

void UiButton::awake() { UiSystem::of(engine()).add(*this); }

void UiButton::onDisable() {
    // No pointer event is needed to clear these, so a button enabled again later does not come
    // back looking hovered or pressed.
    hovered_ = false;
    pressed_ = false;
}

LONGSHOT_REGISTER(UiButton) {
    registerEnum<ButtonTransition>("ButtonTransition", {{"None", 0}, {"ColorTint", 1}, {"SpriteSwap", 2}});
    registerComponent<UiButton, Behaviour>("UiButton")
        .field("interactable", &UiButton::interactable)
        .field("transition", &UiButton::transition)
        .field("targetGraphic", &UiButton::targetGraphic)
        .field("normalColor", &UiButton::normalColor)
        .field("highlightedColor", &UiButton::highlightedColor)
        .field("pressedColor", &UiButton::pressedColor)
        .field("disabledColor", &UiButton::disabledColor)
        .field("highlightedSprite", &UiButton::highlightedSprite)
        .field("pressedSprite", &UiButton::pressedSprite)
        .field("disabledSprite", &UiButton::disabledSprite)
        .field("onClick", &UiButton::onClick)
        .field("style", &UiButton::style)
        .op("Click", &UiButton::click);
}

}  // namespace longshot
