#pragma once
// Sights and zoom: the scope overlay of the two sniper rifles, the magnification steps of the
// rifles and of other guns, the objects hidden while sniping, and the scope's sway with the
// held breath that steadies it.
#include <string>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/math.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class Camera;
class FpsPlayer;
class UiText;
class WeaponBehavior;
class WeaponHolder;

class CustomCrossHair : public Behaviour {
public:
    Ref<Camera> WeaponCam;
    Ref<FpsPlayer> Player;
    std::vector<Ref<SceneObject>> Objects;
    Ref<WeaponHolder> Weapon;
    Ref<WeaponBehavior> Sniper01, Sniper02;
    Ref<UiText> Zoom;
    int CurrentActive = 0;

    void SetFOV();
    void ZoomOff();

protected:
    void awake() override;
    void lateUpdate() override;

private:
    Ref<SceneObject> hiddenMesh_;  // the model hidden under the overlay
};

class ZoomSwitch : public Behaviour {
public:
    std::vector<Ref<WeaponBehavior>> Guns;
    Ref<UiText> Zoom;
    int CurrentActive = 0;

    void SetFOV();

protected:
    void awake() override;
};

class SniperMode : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Objects;

    void SniperOn();
    void SniperOff();
};

// Runs `onPress` when either key goes down (the desktop's magnification step: event lists call
// `CustomCrossHair.SetFOV` or `ZoomSwitch.SetFOV`), only while the player aims when `whileZoomed`.
class ZoomStepInput : public Behaviour {
public:
    std::string key = "V";
    std::string padKey = "Down";  // a controller's d-pad down
    bool whileZoomed = true;
    Ref<FpsPlayer> player;        // null: the player on this object or a parent
    EventList onPress;

protected:
    void awake() override;
    void update() override;
};

// The scope drifts slowly around the aim while the player aims a scoped weapon; holding the
// breath key steadies it for up to `holdSeconds`, after which it comes back stronger for
// `recoverSeconds` and the breath cannot be held again until the key is let go. It moves the look
// angles by the change of its offset each frame, so the aim returns to where it was.
class ScopeSway : public Behaviour {
public:
    Ref<FpsPlayer> player;       // null: the player on this object or a parent
    float amplitude = 0.6f;      // degrees at full sway, times the weapon's zoomIdleSwayAmt
    float frequency = 0.35f;     // cycles per second
    float holdSeconds = 4;
    float heldFactor = 0.08f;    // share of the sway left while the breath is held
    float recoverSeconds = 1.5f;
    float recoverFactor = 2.2f;  // share of the sway while catching breath
    std::vector<int> scopedSlots{5, 6};  // holder slots whose weapons sway while aimed

    enum class Breath { Normal, Held, Recovering };
    Breath breath() const { return breath_; }
    float factor() const { return factor_; }
    Vec2 offset() const { return offset_; }

protected:
    void awake() override;
    void update() override;

private:
    Breath breath_ = Breath::Normal;
    double breathSince_ = 0;
    bool mustRelease_ = false;
    float factor_ = 1;
    float phase_ = 0;
    Vec2 offset_{0, 0};
};

}  // namespace longshot
