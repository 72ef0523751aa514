/*
 * Sets the arms by moving forearm nodes, found by name in the model, and leaves the hand nodes'
 * own local positions alone. Missing nodes are skipped.
 */
#include "weapons/hands_pose.h"

#include "platform/render/model_instance.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

// Moves `forearm` so that its child `hand` sits at `target` in `frame`'s local space.
void place(SceneObject& frame, SceneObject* forearm, SceneObject* hand, Vec3 target) {
    // A local position is measured in the parent's space, so the target only fits a forearm
    // directly under the frame.
    if (!forearm || !hand || forearm->parent() != &frame) return;
    // With the hand at (0, 0, 0.3) in the forearm and a target of (0, 0, 0.5), the forearm goes to
    // (0, 0, 0.2). Repeating it gives the same place.
    forearm->transform().setLocalPosition(target - hand->transform().localPosition());
}

}  // namespace

void HandsPose::Apply() {
    ModelInstance* arms = object().getComponent<ModelInstance>();
    if (!arms) return;
    SceneObject* root = arms->findNode("fp_hands");
    if (!root) root = &object();
    if (useRightHand) place(*root, arms->findNode("RightForearm"), arms->findNode("RightHand"), rightHand);
    if (useLeftHand) place(*root, arms->findNode("LeftForearm"), arms->findNode("LeftHand"), leftHand);
}

LONGSHOT_REGISTER(HandsPose) {
    registerComponent<HandsPose, Behaviour>("HandsPose")
        .field("useRightHand", &HandsPose::useRightHand)
        .field("rightHand", &HandsPose::rightHand)
        .field("useLeftHand", &HandsPose::useLeftHand)
        .field("leftHand", &HandsPose::leftHand)
        .op("Apply", &HandsPose::Apply);
}

}  // namespace longshot
