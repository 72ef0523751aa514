#pragma once
// The slow-motion kill camera of the still missions. `PlayActionCam` holds the arming flags (set by
// the kill counter, read by the weapon), `FreezeScene` freezes the last enemy and drives the
// slow motion by the distance between that enemy and the followed bullet, and `LerpCam` is the
// camera that rides on the bullet and glides in for the impact.
//
// Arming: the mission library sets `PlayActionCam::Instance()->ActionCam` and `FirstBullet` and
// `FreezeScene::Instance()->TargetEnemy`. The weapon does the rest: its next hit on an enemy hit
// box calls `Freeze`, fires the kill-camera bullet and hands the bullet's `LerpCam` over.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "platform/runtime/sequence.h"

namespace longshot {

class CanvasGroupManager;
class FpsPlayer;
class LookController;
class WeaponBehavior;

// On the bullet's riding camera: follows `Target` while `Lerp` is set.
class LerpCam : public Behaviour {
public:
    Ref<SceneObject> Target;
    float Speed = 2;
    bool Lerp = false;

protected:
    void update() override;
};

class PlayActionCam : public Behaviour {
public:
    static PlayActionCam* Instance();
    inline static Ref<PlayActionCam> GlobalRefrence;

    bool ActionCam = false;    // the next hit on an enemy hit box starts the kill-camera shot
    bool FirstBullet = false;  // the next projectile fired is the one the camera follows
};

class FreezeScene : public Behaviour {
public:
    static FreezeScene* Instance();
    inline static Ref<FreezeScene> GlobalRefrence;

    Ref<LookController> lockScreen;
    Ref<SceneObject> TargetEnemy;
    Ref<SceneObject> Projectile;
    Ref<FpsPlayer> Player;
    float Distance = 0;
    bool CalculateDistance = false;
    Ref<LerpCam> LerpCameraScript;
    Ref<SceneObject> DummyObject;
    Ref<SceneObject> Cam;
    Ref<CanvasGroupManager> UI_1;
    Ref<CanvasGroupManager> UI_2;
    Ref<WeaponBehavior> CurrentGun;

    void Freeze();
    void DisableUIForActionCam();
    void CustomFire();

    // Real seconds the letterbox stays after the impact, over the target's fall; then it goes, so
    // that the results which follow the kill are not covered.
    static constexpr float kLetterboxAfterImpact = 2.0f;

protected:
    void start() override;
    void update() override;

private:
    Sequence liftLetterbox();
    bool flying_ = false;  // a followed bullet was seen and has not ended yet
};

}  // namespace longshot
