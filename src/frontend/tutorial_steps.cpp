/*
 * Draws and undraws single tutorial steps for its callers, keeping no state of its own. One index
 * picks the message, object and arrow together, so the three lists must run in the same order.
 */
#include "frontend/tutorial_steps.h"

#include "platform/animation/animator.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_text.h"

namespace longshot {

void TutorialSteps::show(int index, const std::vector<Ref<SceneObject>>& objects,
                         const std::vector<Ref<SceneObject>>& arrows, const std::vector<std::string>& msgs,
                         UiText& display) {
    display.text = at(msgs, index);
    SceneObject& o = at(objects, index);
    o.setActive(true);
    // Clearing all arrows before lighting one means the previous step's index need not be known.
    for (const Ref<SceneObject>& a : arrows) need(a, "arrow").setActive(false);
    at(arrows, index).setActive(true);
    if (Animator* pulse = o.getComponent<Animator>()) pulse->setEnabled(true);
}

void TutorialSteps::settle(SceneObject& o) {
    // The animator is stopped before the scale is written, so the reset is the last word.
    if (Animator* pulse = o.getComponent<Animator>()) pulse->setEnabled(false);
    o.transform().setLocalScale({1, 1, 1});
}

void TutorialSteps::settleAll(const std::vector<Ref<SceneObject>>& objects) {
    // Objects without an animator are passed over and keep their own scale.
    for (const Ref<SceneObject>& o : objects)
        if (need(o, "tutorial object").getComponent<Animator>()) settle(*o);
}

void TutorialSteps::hideAll(const std::vector<Ref<SceneObject>>& objects) {
    for (const Ref<SceneObject>& o : objects) need(o, "tutorial object").setActive(false);
}

}  // namespace longshot
