#pragma once
// Small game components of hit resolution: simple hit points with a death list, the kill-camera
// bullet's contact handler, and an event-list launcher for a prepared bullet.
#include "platform/audio/audio_clip.h"
#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class AudioSource;
class FpsPlayer;

class CustomDamageSystem : public Behaviour {
public:
    EventList onDie;
    float hitPoints = 100;
    float initialHitPoints = 0;

    void ApplyDamage(float damage);

protected:
    void onEnable() override;
};

// On the kill-camera bullet.
class CustomDamage : public Behaviour {
public:
    Ref<SceneObject> Blood;  // copied, unrotated, at every contact point on an enemy
    AssetRef<AudioClip> Death;
    Ref<AudioSource> Source;

protected:
    void onContactStart(const Contact& contact) override;
    void onTriggerEnter(Volume& other) override;

private:
    void struck(SceneObject& other, Volume* otherVolume, const std::vector<Vec3>& points);
    bool done_ = false;
};

class CustomBulletShot : public Behaviour {
public:
    Ref<SceneObject> Origin;  // kept for the scenes; the launch does not use it
    Ref<SceneObject> Bullet;
    Ref<FpsPlayer> Weapon;
    Ref<SceneObject> MainCam;

    void ShotBullet();
};

}  // namespace longshot
