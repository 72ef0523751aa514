#pragma once
// A user-interface group: opacity and input switches for an element and everything below it.
#include "platform/runtime/component.h"

namespace longshot {

class CanvasGroup : public Behaviour {
public:
    float alpha = 1;
    bool interactable = true;    // false: buttons below it take no presses
    bool blocksRaycasts = true;  // false: presses pass through to what lies underneath
    bool ignoreParentGroups = false;

    // The opacity, interactivity and raycast blocking that apply to `o` from the groups on it
    // and above it.
    static float alphaAt(const SceneObject& o);
    static bool interactableAt(const SceneObject& o);
    static bool blocksRaycastsAt(const SceneObject& o);
};

// The game's on/off switch for the group on its own object.
class CanvasGroupManager : public Behaviour {
public:
    // Opacity 1, takes input and blocks touches.
    void ActivateGroup();
    // Opacity 0, no input, lets touches through.
    void DeactiveGroup();

private:
    CanvasGroup& group();
};

}  // namespace longshot
