/*
 * Animates an object between a start and an end state with tweens: world position, the positions
 * of two marker objects, or local scale. Each move follows the same order: set the easing, jump to
 * the opposite end, start the tween, then attach the completion callback that runs the matching
 * reach action. Sound, easing and completion live in the shared template, and the three components
 * supply the jump and the tween.
 */
#include "world/ui_transitions.h"

#include "platform/audio/audio_source.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/tween/tweens.h"
#include "shared/qx_attributes.h"
#include "world/world_util.h"

namespace longshot {

// Turns off the audio source's own start, so it does not sound merely because the object was
// loaded.
template <class State>
void UiTransition<State>::awake() {
    world::require<AudioSource>(this->object()).playOnAwake = false;
}

template <class State>
void UiTransition<State>::PlaySound(int index) {
    // Indexes outside Clips are ignored, so an event wired to a missing clip stays silent instead
    // of failing.
    if (index < 0 || static_cast<std::size_t>(index) >= Clips.size()) return;
    world::require<AudioSource>(this->object()).PlayOneShot(Clips[static_cast<std::size_t>(index)]);
}

// Changes the default for the engine's tweens, not just for this object, so tweens created later
// without an ease of their own get it too. It has to be called before the tween is created.
template <class State>
void UiTransition<State>::useTransitionEasing() {
    Tweens::of(this->engine()).setDefaultEase(Ease::InOutExpo);
}

template <class State>
void UiTransition<State>::whenDone(Tween& t, bool towardsEnd) {
    // Captures a Ref instead of a bare this, because the component may be destroyed before the
    // tween ends; get() then gives null and the action is skipped.
    t.onComplete([self = Ref<UiTransition<State>>(this), towardsEnd] {
        if (auto* s = self.get()) towardsEnd ? s->OnReachEndAction() : s->OnReachStartAction();
    });
}

// The template's bodies are in this source file, so other files can link only against the types
// instantiated here. Vec3 serves positions and scales, the object reference serves markers. A new
// State type needs its own line, or linking fails.
template class UiTransition<Vec3>;
template class UiTransition<Ref<SceneObject>>;

// ---- between two world positions ------------------------------------------------------------

void UI_Transition_Motion::InitState() { transform().setPosition(StartPosition); }
void UI_Transition_Motion::EndState() { transform().setPosition(EndPosition); }
// FetchStart() and FetchEnd() record where the object is now as an endpoint, replacing the stored
// one.
void UI_Transition_Motion::FetchStart() { StartPosition = transform().position(); }
void UI_Transition_Motion::FetchEnd() { EndPosition = transform().position(); }

void UI_Transition_Motion::MoveToEnd() {
    useTransitionEasing();
    // Jumps to the start first, so a move always covers the full distance. With x going from 0 to
    // 100, a call made at x 40 goes back to 0 and then runs to 100 over Duration.
    InitState();
    whenDone(Tweens::of(engine()).moveTo(object(), EndPosition, Duration), true);
}

void UI_Transition_Motion::MoveToStart() {
    useTransitionEasing();
    EndState();
    whenDone(Tweens::of(engine()).moveTo(object(), StartPosition, Duration), false);
}

// ---- between two markers --------------------------------------------------------------------

void UI_Transition_MotionTransform::InitState() {
    transform().setPosition(need(StartPosition, "StartPosition").transform().position());
}
void UI_Transition_MotionTransform::EndState() {
    transform().setPosition(need(EndPosition, "EndPosition").transform().position());
}

void UI_Transition_MotionTransform::MoveToEnd() {
    useTransitionEasing();
    // Both markers are needed in either direction: one for the jump and one for the target.
    InitState();
    // The marker's position as it is now: moving the marker later does not bend the movement.
    const Vec3 end = need(EndPosition, "EndPosition").transform().position();
    whenDone(Tweens::of(engine()).moveTo(object(), end, Duration), true);
}

void UI_Transition_MotionTransform::MoveToStart() {
    useTransitionEasing();
    EndState();
    const Vec3 start = need(StartPosition, "StartPosition").transform().position();
    whenDone(Tweens::of(engine()).moveTo(object(), start, Duration), false);
}

// ---- between two scales ---------------------------------------------------------------------

void UI_Transition_Scale::InitState() { transform().setLocalScale(StartPosition); }
// Here StartPosition and EndPosition hold local scales, despite their names; the parent's scale
// still applies on top.
void UI_Transition_Scale::EndState() { transform().setLocalScale(EndPosition); }
void UI_Transition_Scale::FetchStart() { StartPosition = transform().localScale(); }
void UI_Transition_Scale::FetchEnd() { EndPosition = transform().localScale(); }

void UI_Transition_Scale::MoveToEnd() {
    useTransitionEasing();
    InitState();
    whenDone(Tweens::of(engine()).scaleTo(object(), EndPosition, Duration), true);
}

void UI_Transition_Scale::MoveToStart() {
    useTransitionEasing();
    // Sets the end scale before shrinking or growing back, so the result does not depend on the
    // object's current scale.
    EndState();
    whenDone(Tweens::of(engine()).scaleTo(object(), StartPosition, Duration), false);
}

// ---- registration ---------------------------------------------------------------------------

namespace {

// Registers the members common to the three components, so their exposed names stay the same. It
// is a template because the member pointers must be taken from each concrete type. The builder is
// returned so that callers can chain their own extras.
template <class T>
TypeBuilder<T>& sharedShape(TypeBuilder<T>& b) {
    b.field("StartPosition", &T::StartPosition)
        .field("EndPosition", &T::EndPosition)
        .field("PerformOnEnable", &T::PerformOnEnable)
        .field("PerformOnDisable", &T::PerformOnDisable)
        .field("Duration", &T::Duration)
        .field("ReachEndAction", &T::ReachEndAction)
        .field("ReachStartAction", &T::ReachStartAction)
        .field("EnableAction", &T::EnableAction)
        .field("DisableAction", &T::DisableAction)
        .field("Clips", &T::Clips)
        .op("MoveToEnd", &T::MoveToEnd)
        .op("MoveToStart", &T::MoveToStart)
        .op("InitState", &T::InitState)
        .op("EndState", &T::EndState)
        .op("OnReachEndAction", &T::OnReachEndAction)
        .op("OnReachStartAction", &T::OnReachStartAction)
        .op("PlaySound", &T::PlaySound);
    return b;
}

}  // namespace

LONGSHOT_REGISTER(WorldUiTransitions) {
    // Kept in a named variable because sharedShape() takes a non-const reference, which a
    // temporary cannot bind to.
    auto motion = registerComponent<UI_Transition_Motion, QX_Behaviour>("UI_Transition_Motion");
    motion.annotate(qxClassHeader("UI Transition Motion"));
    sharedShape(motion).op("FetchStart", &UI_Transition_Motion::FetchStart).op("FetchEnd", &UI_Transition_Motion::FetchEnd);

    auto byTransform = registerComponent<UI_Transition_MotionTransform, QX_Behaviour>("UI_Transition_MotionTransform");
    byTransform.annotate(qxClassHeader("UI Transition Motion Transform"));
    // No fetch operations here: the endpoints are marker objects, which are moved in the scene
    // instead.
    sharedShape(byTransform);

    auto scale = registerComponent<UI_Transition_Scale, QX_Behaviour>("UI_Transition_Scale");
    scale.annotate(qxClassHeader("UI Transition Scale"));
    sharedShape(scale).op("FetchStart", &UI_Transition_Scale::FetchStart).op("FetchEnd", &UI_Transition_Scale::FetchEnd);
}

}  // namespace longshot
