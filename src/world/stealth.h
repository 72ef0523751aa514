/*
 * Declares four independent behaviours that are set up through public fields and driven by engine
 * callbacks. Several of the public methods are also the targets of their own timers, so calling
 * one directly starts another chain of delayed calls beside any already running.
 */
#pragma once
// Watchers and walkers: the security camera that catches a player it sees for three seconds,
// its blinking light, enemies that pop in and out of cover, and simple patrols.
#include <cstdint>
#include <vector>

#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class AnimationPlayer;
class Animator;
class AudioSource;
class EnemyAgent;
class NavAgent;
class Volume;

class DoneCCTVPlayerDetection : public Behaviour {
public:
    Ref<SceneObject> player;
    // Set when the ray from the camera reaches the player, and cleared when the sweep resumes.
    bool PlayerDetected = false;
    Ref<AnimationPlayer> anim;  // the sweep
    Ref<SceneObject> GreenLight;
    Ref<SceneObject> RedBlinkLight;
    bool IsCamWorking = true;
    Ref<AudioSource> Alarm;

    // Time from DeactivateCam() to the StartCam() it schedules.
    static constexpr float kSwitchedOffSeconds = 20.0f;

    void StartCam();
    void DeactivateCam();
    void DisableAlarm();

protected:
    void onTriggerEnter(Volume& other) override;
    void onTriggerExit(Volume& other) override;

private:
    void sweep(bool playAgain);
    void seen();
    Volume* viewVolume() const;
};

class LightBlink : public Behaviour {
public:
    EventList onDie;
    Ref<SceneObject> Cam;
    Ref<SceneObject> Player;
    Ref<SceneObject> Target;
    // Seconds between switches, not a rate: a larger value blinks more slowly. At 0.25 the light
    // is on for 0.25 and off for 0.25, two blinks a second.
    float BlinkSpeed = 0.25f;
    Ref<SceneObject> RedLight;
    Ref<SceneObject> RedBlinkLight;

    // Counted from onEnable(); disabling the component sooner cancels the catch.
    static constexpr float kCatchSeconds = 3.0f;

    void On();
    void Off();
    void PlayerDetected();

protected:
    void onEnable() override;
    void onDisable() override;
};

class DynamicCoverSwitch : public Behaviour {
public:
    bool AnimationSwitch = false;
    bool LocationSwitch = false;
    Ref<SceneObject> CoverLocation;
    Ref<SceneObject> UnCoverLocation;
    bool InCover = false;
    // Written by CoverOn() with the length of the current stay; a value set beforehand is
    // overwritten.
    float CoverTime = 0;
    Ref<Animator> anim;
    Ref<EnemyAgent> Target;

    void CoverOn();
    void CoverOff();
    void CoverLocationSwitch();
    void UnCoverLocationSwitch();

protected:
    void start() override;
};

class CustomPatrol : public Behaviour {
public:
    std::vector<Ref<SceneObject>> points;

    static constexpr float kArrivalDistance = 0.5f;

    void GotoNextPoint();
    // The index that the next GotoNextPoint() will use, not the point being walked to now.
    int nextPoint() const { return destPoint; }

protected:
    void start() override;
    void update() override;

private:
    int destPoint = 0;
    Ref<NavAgent> agent;
};

}  // namespace longshot
