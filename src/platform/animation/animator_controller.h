#pragma once
// Animation controllers described in data: a data asset file
// {"type": "AnimatorController", "fields": {...}} holding named parameters and layers of states
// joined by transitions. Animators run them; the asset itself holds no run-time state.
#include <string>
#include <vector>

#include "platform/animation/transform_curve.h"
#include "platform/runtime/assets.h"

namespace longshot {

enum class AnimParameterType { Float, Int, Bool, Trigger };

// A declared parameter and its starting value. Parameters that an animator is given without a
// declaration are created on first use.
struct AnimParameter {
    std::string name;
    AnimParameterType type = AnimParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

// If / IfNot: a trigger or bool is set / clear (also: a number is non-zero / zero). The others
// compare the parameter's value with `threshold`; a bool counts as 1 or 0.
enum class AnimConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimCondition {
    std::string parameter;
    AnimConditionMode mode = AnimConditionMode::If;
    float threshold = 0;
};

struct AnimTransition {
    std::string from = "any";  // a state of the layer, or "any" for every state
    std::string to;
    std::vector<AnimCondition> conditions;  // all must hold; the triggers among them are consumed
    // With an exit time the transition waits for the normalized time of the state it leaves to
    // reach `exitTime` (in a looping state: to pass it again in the current cycle). A transition
    // without conditions always waits for its exit time.
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;                // seconds of blending from the old state's pose
    bool canTransitionToSelf = false;  // "any" transitions only: may restart the current state
};

struct AnimState {
    std::string name;
    float length = 0;  // seconds; 0: the clip's length, or the last key of its curves, or 1 s
    bool loop = false;
    float speed = 1;
    std::vector<TransformCurve> curves;
    // A clip of the model on the animator's object ("walk"), played besides any curves.
    std::string clip;

    float effectiveLength() const;
};

struct AnimLayer {
    std::string name = "Base";
    std::string defaultState;  // "": the first state
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
};

class AnimatorController : public Asset {
public:
    std::vector<AnimParameter> parameters;
    std::vector<AnimLayer> layers;
};

}  // namespace longshot
