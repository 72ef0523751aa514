/*
 * Steps one state machine per layer and poses the object and its children from the current states.
 * Each update binds the controller and its clips if needed, advances the layers by a common time
 * step, then samples and applies their poses. Binding turns state names into indices. Parameters
 * are shared by the layers; setters only store values, and the next update in which time passes
 * acts on them. Layers point into the controller asset, so its lists must not be resized while it
 * is bound.
 */
#include "platform/animation/animator.h"

#include <cmath>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

bool isAny(const std::string& from) { return from == "any" || from == "Any"; }

// Every type is stored as one float, bools as 1 or 0. A trigger starts clear whatever defaults its
// declaration carries.
float defaultValue(const AnimParameter& p) {
    switch (p.type) {
        case AnimParameterType::Float: return p.defaultFloat;
        case AnimParameterType::Int: return static_cast<float>(p.defaultInt);
        case AnimParameterType::Bool: return p.defaultBool ? 1.0f : 0.0f;
        case AnimParameterType::Trigger: return 0;
    }
    return 0;
}

}  // namespace

// ---- binding ---------------------------------------------------------------------------------

bool Animator::bind() const {
    const AnimatorController* c = controller.get();
    if (c == bound_) return c != nullptr;
    bound_ = c;
    // The layers keep raw pointers into the asset. Holding it also keeps its address from being
    // reused by a later controller, which the pointer test above would take for the same one.
    keepAlive_ = controller.shared();
    layers_.clear();
    clipsBound_ = false;
    if (!c) return false;

    for (const AnimParameter& p : c->parameters) {
        // Keeps a value set before this controller was bound and takes only the type from the
        // declaration: a default of 5 does not replace a stored 2.
        auto [it, added] = params_.try_emplace(p.name, Param{p.type, defaultValue(p)});
        it->second.type = p.type;
        (void)added;
    }
    const std::string where = c->assetPath.empty() ? describe() : c->assetPath;
    for (const AnimLayer& def : c->layers) {
        Layer layer;
        layer.def = &def;
        for (std::size_t i = 0; i < def.states.size(); ++i)
            if (!layer.stateIndex.try_emplace(def.states[i].name, static_cast<int>(i)).second)
                log::warn("{}: layer {} has two states named \"{}\"; the first one is used", where, def.name, def.states[i].name);
        // Gives -1 for an unknown name. As a transition's source -1 also means any state, so the
        // check below tells the two apart by the text.
        auto find = [&](const std::string& name) {
            auto it = layer.stateIndex.find(name);
            return it == layer.stateIndex.end() ? -1 : it->second;
        };
        // A mistyped state name drops its transition with a message instead of jumping nowhere.
        for (const AnimTransition& t : def.transitions) {
            Transition bound{&t, isAny(t.from) ? -1 : find(t.from), find(t.to)};
            if ((!isAny(t.from) && bound.from < 0) || bound.to < 0) {
                log::warn("{}: layer {}: transition from \"{}\" to \"{}\" names a state the layer does not have", where,
                          def.name, t.from, t.to);
                continue;
            }
            layer.transitions.push_back(bound);
        }
        // A layer without states keeps state -1, which advance, applyPoses and layerAt pass over.
        if (!def.states.empty()) {
            layer.state = def.defaultState.empty() ? 0 : find(def.defaultState);
            if (layer.state < 0) {
                log::warn("{}: layer {}: no default state \"{}\"; starting in \"{}\"", where, def.name, def.defaultState,
                          def.states[0].name);
                layer.state = 0;
            }
        }
        layers_.push_back(std::move(layer));
    }
    return true;
}

void Animator::awake() { bind(); }

void Animator::bindClips() {
    // Set before the search, so a missing clip is reported once per binding and not in each
    // update.
    clipsBound_ = true;
    const ClipSource* source = object().getComponent<ClipSource>();
    for (Layer& l : layers_) {
        l.clips.assign(l.def->states.size(), StateClip{});
        for (std::size_t i = 0; i < l.def->states.size(); ++i) {
            const AnimState& s = l.def->states[i];
            if (s.clip.empty()) continue;
            std::shared_ptr<const NodeClip> clip = source ? source->findClip(s.clip) : nullptr;
            if (!clip) {
                log::warn("{}: state \"{}\" plays clip \"{}\", which {}", describe(), s.name, s.clip,
                          source ? "the model does not have" : "needs a model instance on the same object");
                continue;
            }
            SceneObject* root = source->clipRoot();
            StateClip& sc = l.clips[i];
            sc.clip = clip;
            // The targets stay parallel to the tracks: a node that is not found leaves a null,
            // which Pose::sample skips. Leaving it out would shift later tracks onto the wrong
            // objects.
            for (const NodeTrack& t : clip->tracks)
                sc.targets.push_back(!root ? nullptr : t.target.empty() ? root : root->findChild(t.target));
        }
    }
}

// The state's own length wins, then its clip's, then the last curve key, then 1 s. The result is
// above zero in each case, so callers can divide by it. Before bindClips has run, the clip's
// length does not count yet.
float Animator::stateLength(const Layer& layer, int state) const {
    const auto i = static_cast<std::size_t>(state);
    const AnimState& s = layer.def->states[i];
    if (s.length <= 0 && i < layer.clips.size() && layer.clips[i].clip && layer.clips[i].clip->length > 0)
        return layer.clips[i].clip->length;
    return s.effectiveLength();
}

// The curves are sampled after the clip into the same pose, so where both drive the same channel
// of an object, the curve's value replaces the clip's.
void Animator::samplePose(const Layer& layer, int state, float time, Pose& out) const {
    const auto i = static_cast<std::size_t>(state);
    const AnimState& s = layer.def->states[i];
    const float t = clipTime(time, stateLength(layer, state), s.loop);
    if (i < layer.clips.size() && layer.clips[i].clip) out.sample(*layer.clips[i].clip, layer.clips[i].targets, t);
    out.sample(const_cast<SceneObject&>(object()), s.curves, t);
}

// ---- parameters ------------------------------------------------------------------------------

void Animator::setParam(const std::string& name, AnimParameterType type, float value) {
    bind();
    auto [it, added] = params_.try_emplace(name, Param{type, value});
    if (!added) it->second.value = value;
}

void Animator::SetTrigger(std::string name) { setParam(name, AnimParameterType::Trigger, 1); }
void Animator::ResetTrigger(std::string name) { setParam(name, AnimParameterType::Trigger, 0); }
void Animator::SetBool(const std::string& name, bool value) { setParam(name, AnimParameterType::Bool, value ? 1.0f : 0.0f); }
void Animator::SetFloat(const std::string& name, float value) { setParam(name, AnimParameterType::Float, value); }
void Animator::SetInteger(const std::string& name, int value) {
    setParam(name, AnimParameterType::Int, static_cast<float>(value));
}

bool Animator::GetBool(const std::string& name) const {
    bind();
    auto it = params_.find(name);
    return it != params_.end() && it->second.value != 0;
}

float Animator::GetFloat(const std::string& name) const {
    bind();
    auto it = params_.find(name);
    return it == params_.end() ? 0.0f : it->second.value;
}

int Animator::GetInteger(const std::string& name) const { return static_cast<int>(std::lround(GetFloat(name))); }

// ---- states ----------------------------------------------------------------------------------

const Animator::Layer* Animator::layerAt(int i) const {
    bind();
    if (i < 0 || i >= static_cast<int>(layers_.size())) return nullptr;
    const Layer& l = layers_[static_cast<std::size_t>(i)];
    return l.state >= 0 ? &l : nullptr;
}

std::string Animator::currentStateName(int layer) const {
    const Layer* l = layerAt(layer);
    return l ? l->def->states[static_cast<std::size_t>(l->state)].name : std::string();
}

float Animator::normalizedTime(int layer) const {
    const Layer* l = layerAt(layer);
    if (!l) return 0;
    return l->time / stateLength(*l, l->state);
}

bool Animator::isInState(const std::string& stateName, int layer) const {
    const Layer* l = layerAt(layer);
    return l && l->def->states[static_cast<std::size_t>(l->state)].name == stateName;
}

bool Animator::inTransition(int layer) const {
    const Layer* l = layerAt(layer);
    return l && l->from >= 0;
}

// Drops a running blend but leaves parameters and set triggers alone. The new pose shows at the
// next update in which time passes.
void Animator::Play(std::string stateName) {
    if (!bind()) {
        log::warn("{}: cannot play \"{}\" without a controller", describe(), stateName);
        return;
    }
    for (Layer& l : layers_) {
        auto it = l.stateIndex.find(stateName);
        if (it == l.stateIndex.end()) continue;
        l.state = it->second;
        l.time = 0;
        l.from = -1;
        return;
    }
    log::warn("{}: the controller has no state \"{}\"", describe(), stateName);
}

// ---- running ---------------------------------------------------------------------------------

bool Animator::conditionsHold(const Transition& t) const {
    for (const AnimCondition& c : t.def->conditions) {
        auto it = params_.find(c.parameter);
        // A parameter neither declared nor set reads as 0, so IfNot holds on it, and so does Less
        // with a threshold of 0.5.
        const float v = it == params_.end() ? 0.0f : it->second.value;
        bool ok = false;
        switch (c.mode) {
            case AnimConditionMode::If: ok = v != 0; break;
            case AnimConditionMode::IfNot: ok = v == 0; break;
            case AnimConditionMode::Greater: ok = v > c.threshold; break;
            case AnimConditionMode::Less: ok = v < c.threshold; break;
            case AnimConditionMode::Equals: ok = v == c.threshold; break;
            case AnimConditionMode::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// `before` and `after` are the state's time divided by its length on either side of this step.
// They are not wrapped: 2.25 is a quarter into the third cycle.
bool Animator::exitReached(const Transition& t, const Layer& layer, float before, float after) const {
    const bool needsExit = t.def->hasExitTime || t.def->conditions.empty();
    if (!needsExit) return true;
    const AnimState& s = layer.def->states[static_cast<std::size_t>(layer.state)];
    const float exit = t.def->exitTime;
    // A state that does not loop stays past its exit, so its conditions may come true later. A
    // looping one passes only in the step that crosses the exit: for exit 2, from 1.95 to 2.05.
    // For exit 0.5, a step from 1.4 to 1.6 compares floor(1.1) = 1 with floor(0.9) = 0 and passes.
    if (!s.loop || exit >= 1) return after >= exit && (s.loop ? before < exit : true);
    // A looping state passes its exit time once per cycle.
    return std::floor(after - exit) > std::floor(before - exit);
}

void Animator::take(Layer& layer, const Transition& t) {
    // Triggers are cleared only when a transition is taken, so they outlast failed attempts.
    // Layers advance in order, so one consumed by the first layer is already clear when the second
    // tests it.
    for (const AnimCondition& c : t.def->conditions) {
        auto it = params_.find(c.parameter);
        if (it != params_.end() && it->second.type == AnimParameterType::Trigger) it->second.value = 0;
    }
    // State and time are saved here before they are overwritten below. A transition taken during a
    // blend replaces the outgoing state, so at most two states mix.
    if (t.def->duration > 0) {
        layer.from = layer.state;
        layer.fromTime = layer.time;
        layer.blendElapsed = 0;
        layer.blendDuration = t.def->duration;
    } else {
        layer.from = -1;
    }
    layer.state = t.to;
    layer.time = 0;
}

void Animator::advance(Layer& layer, float dt) {
    if (layer.state < 0) return;
    const AnimState& s = layer.def->states[static_cast<std::size_t>(layer.state)];
    const float length = stateLength(layer, layer.state);
    const float before = layer.time / length;
    layer.time += dt * s.speed;
    const float after = layer.time / length;
    if (layer.from >= 0) {
        layer.fromTime += dt * layer.def->states[static_cast<std::size_t>(layer.from)].speed;
        // The blend ignores the states' own speeds: a duration of 0.2 takes 0.2 s of the
        // animator's time even if both states play at double speed.
        layer.blendElapsed += dt;
        if (layer.blendElapsed >= layer.blendDuration) layer.from = -1;
    }
    // "Any" transitions first, then the current state's own, each in the order written.
    for (int pass = 0; pass < 2; ++pass)
        for (const Transition& t : layer.transitions) {
            if ((pass == 0) != (t.from < 0)) continue;
            if (pass == 1 && t.from != layer.state) continue;
            // Otherwise an "any" transition on a bool, with no exit time, would restart its own
            // target in each update while the bool is set.
            if (pass == 0 && t.to == layer.state && !t.def->canTransitionToSelf) continue;
            if (!exitReached(t, layer, before, after) || !conditionsHold(t)) continue;
            // One transition per layer and step; the new state starts at 0 and gets none of this
            // step's time.
            take(layer, t);
            return;
        }
}

void Animator::applyPoses() {
    // Layers are applied in order, so a later one overwrites channels that an earlier one set on
    // the same object.
    for (const Layer& l : layers_) {
        if (l.state < 0) continue;
        Pose to;
        samplePose(l, l.state, l.time, to);
        if (l.from >= 0) {
            Pose from;
            samplePose(l, l.from, l.fromTime, from);
            // `from` is set only with a duration above zero, so the division is defined. At 0.05 s
            // of a 0.2 s blend the new state weighs 0.25.
            Pose::blend(from, to, l.blendElapsed / l.blendDuration).apply();
        } else {
            to.apply();
        }
    }
}

void Animator::update() {
    if (!bind()) return;
    if (!clipsBound_) bindClips();
    const Clock& clock = engine().clock();
    const float dt = (unscaledTime ? clock.realDeltaTime() : clock.deltaTime()) * speed;
    // Frozen (speed or time scale 0): no time passes, so nothing may change either.
    if (dt <= 0) return;
    for (Layer& l : layers_) advance(l, dt);
    applyPoses();
}

LONGSHOT_REGISTER(Animator) {
    registerComponent<Animator, Behaviour>("Animator")
        .field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .field("unscaledTime", &Animator::unscaledTime)
        .op("SetTrigger", &Animator::SetTrigger)
        .op("ResetTrigger", &Animator::ResetTrigger)
        .op("SetBoolTrue", &Animator::SetBoolTrue)
        .op("SetBoolFalse", &Animator::SetBoolFalse)
        .op("Play", &Animator::Play);
}

}  // namespace longshot
