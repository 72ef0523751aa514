#pragma once
// The player component of the rig: hit points, the zoom and bullet-time state, the ammo counters
// and screen marks, links to the rig's parts, and the damage operation. The game's rules for a
// player hit come in through hooks, so this library never includes game code.
#include <functional>

#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"

namespace longshot {

class CameraController;
class CameraMover;
class InputState;
class LookController;
class MovementController;
class RigWeapon;
class SightsController;
class UiText;
class WeaponHolder;
class WeaponPivot;

class FpsPlayer;

// Installed by the game once; empty hooks keep the framework's own behaviour.
struct PlayerHitHooks {
    // Runs first on every hit, right after TotalHealthLost has grown by the damage.
    std::function<void(FpsPlayer&, float damage)> hit;
    // Replaces the plain "hit points go down by the damage" step (it is skipped while the player
    // is invulnerable).
    std::function<void(FpsPlayer&, float damage)> loseHitPoints;
};

class FpsPlayer : public Behaviour {
public:
    float hitPoints = 120;
    float maxHitPoints = 120;
    float TotalHealthLost = 0;
    bool invulnerable = false;
    // A downed player's hit points read 0 unless this is set.
    bool showNegativeHitPoints = false;
    bool zoomed = false;

    // While on, the time scale moves towards bulletTimeSpeed; when off, back to 1. The fixed step
    // follows the time scale, so the simulation keeps its smoothness in slow motion.
    bool bulletTime = false;
    float bulletTimeSpeed = 0.35f;
    float bulletTimeEase = 5;      // fraction of the remaining gap closed per real second
    float baseFixedDeltaTime = 0.02f;

    bool backstabPossible = false;
    bool showAmmo = true;
    Ref<SceneObject> ammoCounter;
    Ref<SceneObject> shadowAmmoCounter;
    Ref<SceneObject> screenOverlay;
    Ref<SceneObject> hitNotice;
    // Shown while the current weapon wants a crosshair: `showAimingCrosshair` at the hip,
    // `showZoomedCrosshair` while aiming; always without a weapon.
    Ref<SceneObject> crosshair;
    float hitNoticeDuration = 0.25f;  // real seconds
    Ref<UiText> healthText;
    // The framework's own pain effects: raised on each hit that reaches the hit points.
    EventList onHurt;

    // Parts of the rig; found on this object and below when not set.
    Ref<MovementController> movement;
    Ref<LookController> look;
    Ref<SightsController> sights;
    Ref<InputState> input;
    Ref<CameraMover> cameraMover;
    Ref<WeaponHolder> weaponHolder;
    Ref<WeaponPivot> weaponPivot;
    Ref<CameraController> cameraController;

    static PlayerHitHooks& hooks();

    // The weapon the holder has selected; null for none or an empty slot.
    RigWeapon* currentWeapon() const;

    void applyDamage(float damage);
    void showHitNotice();
    // Bullet time for `seconds` of real time, then off.
    void bulletTimePeriod(float seconds);
    void setBulletTime(bool on);
    // Fills every unset part link.
    void resolveParts();
    // Shows or hides `crosshair` as the current weapon wants (done each frame).
    void refreshCrosshair();

protected:
    void awake() override;
    void update() override;

private:
    void updateBulletTime();
    void showMainAmmoCounter();
    void refreshHealthText();

    bool easing_ = false;          // still driving the clock back to 1
    double bulletTimeEnd_ = -1;    // real time a bullet-time period ends; negative: none
    double hitNoticeEnd_ = -1;
};

}  // namespace longshot
