/*
 * Gives a state its fallback length and registers the controller's enums and records under the
 * names data files use. The records nest: a controller holds parameters and layers, a layer holds
 * states and transitions, and a transition holds conditions. A new field must be added here as
 * well as to its struct to be registered.
 */
#include "platform/animation/animator_controller.h"

#include "platform/runtime/registry.h"

namespace longshot {

// Never returns 0, unlike AnimationClip::effectiveLength, because the animator divides by it. With
// length 0 and a last key at 2.5 s it gives 2.5; with no key after time 0 it gives 1.
float AnimState::effectiveLength() const {
    if (length > 0) return length;
    const float keys = lastKeyTime(curves);
    return keys > 0 ? keys : 1.0f;
}

LONGSHOT_REGISTER(AnimatorController) {
    // The numbers are written by hand and must match the order of the enumerators in the header;
    // inserting one there shifts those after it.
    registerEnum<AnimParameterType>("AnimParameterType", {{"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3}});
    registerEnum<AnimConditionMode>("AnimConditionMode",
                                    {{"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3}, {"Equals", 4}, {"NotEqual", 5}});
    registerRecord<AnimParameter>("AnimParameter")
        .field("name", &AnimParameter::name)
        .field("type", &AnimParameter::type)
        .field("defaultFloat", &AnimParameter::defaultFloat)
        .field("defaultInt", &AnimParameter::defaultInt)
        .field("defaultBool", &AnimParameter::defaultBool);
    registerRecord<AnimCondition>("AnimCondition")
        .field("parameter", &AnimCondition::parameter)
        .field("mode", &AnimCondition::mode)
        .field("threshold", &AnimCondition::threshold);
    registerRecord<AnimTransition>("AnimTransition")
        .field("from", &AnimTransition::from)
        .field("to", &AnimTransition::to)
        .field("conditions", &AnimTransition::conditions)
        .field("hasExitTime", &AnimTransition::hasExitTime)
        .field("exitTime", &AnimTransition::exitTime)
        .field("duration", &AnimTransition::duration)
        .field("canTransitionToSelf", &AnimTransition::canTransitionToSelf);
    registerRecord<AnimState>("AnimState")
        .field("name", &AnimState::name)
        .field("clip", &AnimState::clip)
        .field("length", &AnimState::length)
        .field("loop", &AnimState::loop)
        .field("speed", &AnimState::speed)
        .field("curves", &AnimState::curves);
    registerRecord<AnimLayer>("AnimLayer")
        .field("name", &AnimLayer::name)
        .field("defaultState", &AnimLayer::defaultState)
        .field("states", &AnimLayer::states)
        .field("transitions", &AnimLayer::transitions);
    registerRecord<AnimatorController>("AnimatorController")
        .field("parameters", &AnimatorController::parameters)
        .field("layers", &AnimatorController::layers);
}

}  // namespace longshot
