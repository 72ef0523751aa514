#pragma once
// Panels and widgets that slide or grow into place and back: between two world positions,
// between two marker objects, or between two scales. Each movement snaps to its own starting
// state first, so calling it again replays it whole.
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class Tween;

// The fields and event plumbing the three transitions share; `State` is what the two ends hold.
template <class State>
class UiTransition : public QX_Behaviour {
public:
    State StartPosition{};
    State EndPosition{};
    bool PerformOnEnable = false;
    bool PerformOnDisable = false;
    float Duration = 0.5f;
    EventList ReachEndAction;
    EventList ReachStartAction;
    EventList EnableAction;
    EventList DisableAction;
    std::vector<AssetRef<AudioClip>> Clips;

    void OnReachEndAction() { ReachEndAction.invoke(); }
    void OnReachStartAction() { ReachStartAction.invoke(); }
    void PlaySound(int index);

protected:
    void awake() override;
    void onEnable() override {
        if (PerformOnEnable) EnableAction.invoke();
    }
    void onDisable() override {
        if (PerformOnDisable) DisableAction.invoke();
    }
    // Every movement eases in and out exponentially, and leaves that easing as the default of
    // every later tween.
    void useTransitionEasing();
    void whenDone(Tween& t, bool towardsEnd);
};

class UI_Transition_Motion : public UiTransition<Vec3> {
public:
    void MoveToEnd();
    void MoveToStart();
    void InitState();
    void EndState();
    void FetchStart();
    void FetchEnd();
};

class UI_Transition_MotionTransform : public UiTransition<Ref<SceneObject>> {
public:
    void MoveToEnd();
    void MoveToStart();
    void InitState();
    void EndState();
};

class UI_Transition_Scale : public UiTransition<Vec3> {
public:
    UI_Transition_Scale() {
        StartPosition = Vec3(1, 1, 1);
        EndPosition = Vec3(1, 1, 1);
    }
    void MoveToEnd();
    void MoveToStart();
    void InitState();
    void EndState();
    void FetchStart();
    void FetchEnd();
};

}  // namespace longshot
