#pragma once
// Automatic fire and target sensing: three components on the player rig cast the aiming ray after
// every frame's updates. `AutoShoot` fires the current weapon while the crosshair rests on an
// enemy, `ColorCrosshairByTarget` does the same for any enemy agent, and `HitCheck` tells the
// object under the crosshair (its `BeingHitByRay`) so that designers can react.
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class FpsPlayer;

// The crosshair's ray: from the camera, level with the player's chest, along the camera's forward.
std::optional<RaycastHit> castAimingRay(Engine& engine, const SceneObject* camera, const FpsPlayer* player,
                                        float distance, LayerMask mask);

// Sends "Fire" to the holder's current weapon; false without one. A weapon of ours gets it only
// once its fire rate has passed since its last shot, so that automatic fire empties a magazine at
// the same pace on a 30 Hz and a 240 Hz screen.
bool sendFireToCurrentWeapon(FpsPlayer* player);

class AutoShoot : public QX_Behaviour {
public:
    static AutoShoot* Instance();
    inline static Ref<AutoShoot> GlobalRefrence;

    bool canUse = false;
    float unarmedCrosshairRange = 50;
    LayerMask unarmedCrosshairMask = 8193;
    Ref<SceneObject> mainCamTransform;
    Ref<FpsPlayer> player;

protected:
    void awake() override;
    void lateUpdate() override;
};

class ColorCrosshairByTarget : public Behaviour {
public:
    float unarmedCrosshairRange = 50;
    LayerMask unarmedCrosshairMask = 270337;
    Ref<SceneObject> mainCamTransform;
    Ref<FpsPlayer> player;

protected:
    void awake() override;
    void lateUpdate() override;
};

class HitCheck : public Behaviour {
public:
    float Range = 100;
    LayerMask layerMask = kAllLayers;
    Ref<SceneObject> mainCamTransform;
    Ref<FpsPlayer> player;
    std::string CurrentHitObject;
    std::vector<Ref<SceneObject>> AllObjects;

protected:
    void awake() override;
    void lateUpdate() override;
};

class BeingHitByRay : public Behaviour {
public:
    EventList Action;
    bool IsCalled = false;

    void PerformAction();

protected:
    void onDisable() override;
};

}  // namespace longshot
