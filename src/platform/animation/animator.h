#pragma once
// Runs an animation controller on its object: keeps the parameters, advances each layer's
// current state in scaled time × speed, takes the transitions whose conditions hold and drives
// the states' transform curves.
#include <map>
#include <string>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/animation/node_clip.h"
#include "platform/animation/transform_curve.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"

namespace longshot {

class Animator : public Behaviour {
public:
    AssetRef<AnimatorController> controller;
    float speed = 1;
    bool unscaledTime = false;  // advance in real time (menus that animate while paused)

    void SetTrigger(std::string name);
    void ResetTrigger(std::string name);
    void SetBool(const std::string& name, bool value);
    void SetFloat(const std::string& name, float value);
    void SetInteger(const std::string& name, int value);
    bool GetBool(const std::string& name) const;
    float GetFloat(const std::string& name) const;
    int GetInteger(const std::string& name) const;
    bool hasParameter(const std::string& name) const { return params_.count(name) != 0; }
    // One-argument forms for event lists.
    void SetBoolTrue(std::string name) { SetBool(name, true); }
    void SetBoolFalse(std::string name) { SetBool(name, false); }

    // Jumps to a state from its start, without blending: in layer 0 if it has the state, else
    // in the first layer that does.
    void Play(std::string stateName);

    // Layer 0 unless given; "" and 0 before a controller is set.
    std::string currentStateName(int layer = 0) const;
    // Time in the current state ÷ its length; it keeps growing past 1 (a looping state counts
    // its cycles in the whole part).
    float normalizedTime(int layer = 0) const;
    bool isInState(const std::string& stateName, int layer = 0) const;
    bool inTransition(int layer = 0) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }

protected:
    void awake() override;
    void update() override;

private:
    struct Param {
        AnimParameterType type = AnimParameterType::Float;
        float value = 0;
    };
    struct Transition {
        const AnimTransition* def = nullptr;
        int from = -1;  // -1: any state
        int to = -1;
    };
    // A state's imported clip and the objects its tracks drive.
    struct StateClip {
        std::shared_ptr<const NodeClip> clip;
        std::vector<SceneObject*> targets;
    };
    struct Layer {
        const AnimLayer* def = nullptr;
        std::vector<StateClip> clips;  // by state
        std::map<std::string, int> stateIndex;
        std::vector<Transition> transitions;
        int state = -1;
        float time = 0;
        // The state being blended out.
        int from = -1;
        float fromTime = 0;
        float blendElapsed = 0, blendDuration = 0;
    };

    // Binds to the controller the first time it is needed or after it changed.
    bool bind() const;
    // Finds the states' clips in the object's clip source (after every component was created,
    // so that a model instance has built its nodes).
    void bindClips();
    float stateLength(const Layer& layer, int state) const;
    void samplePose(const Layer& layer, int state, float time, Pose& out) const;
    void advance(Layer& layer, float dt);
    bool conditionsHold(const Transition& t) const;
    bool exitReached(const Transition& t, const Layer& layer, float before, float after) const;
    void take(Layer& layer, const Transition& t);
    void applyPoses();
    void setParam(const std::string& name, AnimParameterType type, float value);
    const Layer* layerAt(int i) const;

    mutable std::map<std::string, Param> params_;
    mutable std::vector<Layer> layers_;
    mutable const AnimatorController* bound_ = nullptr;
    mutable std::shared_ptr<AnimatorController> keepAlive_;
    mutable bool clipsBound_ = false;
};

}  // namespace longshot
