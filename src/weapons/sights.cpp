/*
 * Turns aiming state into what the player sees through a scope: overlay objects, field of view,
 * magnification label and a drifting aim. The magnification classes share stepCycle, which moves a
 * counter and passes one field of view to the linked weapons. The overlay runs in lateUpdate and
 * derives its visibility anew each frame from the player's zoomed flag and the holder's slot, so
 * it needs no on and off calls. The sway runs in update as a small state machine for the breath,
 * whose eased factor scales an offset added to the look angles. The registration block at the end
 * exposes the fields and operations by name.
 */
#include "weapons/sights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/render_settings.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/ui/ui_text.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

namespace {

struct ZoomStep {
    const char* label;
    float fov;
};

// One press of a magnification button: the row of the value before the step applies, and after
// the third step the cycle returns to its start on the next press.
template <class Apply>
void stepCycle(int& current, const ZoomStep (&steps)[4], Ref<UiText>& label, Apply apply) {
    // The counter runs 0, 1, 2, -1 and back to 0. With the rifle table, presses from 0 give 4X at
    // 15, 6X at 12, 8X at 7, then 2X at 20. Other counter values apply nothing.
    const int before = current;
    current += 1;
    const ZoomStep* s = nullptr;
    switch (before) {
        case 0: s = &steps[0]; break;
        case 1: s = &steps[1]; break;
        case 2: s = &steps[2]; current = -1; break;
        case -1: s = &steps[3]; break;
        default: return;
    }
    apply(s->fov);
    if (UiText* t = label.get()) t->text = s->label;
}

// The last row is the resting magnification: its field of view is the one awake() gives the
// weapons, so a counter starting at 0 goes on to the first row.
constexpr ZoomStep kRifleSteps[4] = {{"4X", 15}, {"6X", 12}, {"8X", 7}, {"2X", 20}};
constexpr ZoomStep kGunSteps[4] = {{"3X", 35}, {"4X", 30}, {"6X", 25}, {"2X", 40}};

}  // namespace

// ---- CustomCrossHair -----------------------------------------------------------------------

void CustomCrossHair::awake() {
    // Matches the 2X row, the state that CurrentActive = 0 stands for.
    if (Sniper01) Sniper01->zoomFOV = 20;
    if (Sniper02) Sniper02->zoomFOV = 20;
}

void CustomCrossHair::SetFOV() {
    stepCycle(CurrentActive, kRifleSteps, Zoom, [&](float fov) {
        if (Sniper01) Sniper01->zoomFOV = fov;
        if (Sniper02) Sniper02->zoomFOV = fov;
    });
}

void CustomCrossHair::ZoomOff() {
    if (Player) Player->zoomed = false;
}

void CustomCrossHair::lateUpdate() {
    // No holder gives slot -1, which can't count as scoped; below, a true `scope` therefore also
    // proves that Weapon is set.
    const int slot = Weapon ? Weapon->currentWeaponIndex : -1;
    const bool scope = Player && Player->zoomed && (slot == 5 || slot == 6);
    if (Camera* c = WeaponCam.get()) c->setEnabled(!scope);
    for (auto& o : Objects)
        if (o && o->activeSelf() != scope) o->setActive(scope);
    // Without a camera of its own the model is drawn by the main camera: the overlay replaces it
    // by hiding it.
    if (WeaponCam) return;
    SceneObject* mesh = nullptr;
    if (scope)
        if (auto* w = dynamic_cast<WeaponBehavior*>(Weapon->currentWeapon())) mesh = w->weaponMesh.get();
    // When the scope closes or the weapon changes, the model hidden before is shown again before
    // the new one is remembered. Without this a rifle put away while scoped would stay hidden.
    if (hiddenMesh_.get() != mesh) {
        if (SceneObject* m = hiddenMesh_.get()) m->setActive(true);
        hiddenMesh_ = mesh;
    }
    // Checked each frame, so a model that something else switches back on under the overlay is
    // hidden again.
    if (mesh && mesh->activeSelf()) mesh->setActive(false);
}

// ---- ZoomSwitch, SniperMode ----------------------------------------------------------------

void ZoomSwitch::awake() {
    for (auto& g : Guns)
        if (g) g->zoomFOV = 40;
}

void ZoomSwitch::SetFOV() {
    stepCycle(CurrentActive, kGunSteps, Zoom, [&](float fov) {
        for (auto& g : Guns)
            if (g) g->zoomFOV = fov;
    });
}

void SniperMode::SniperOn() {
    for (auto& o : Objects)
        if (o) o->setActive(false);
    RenderSettings::current().fog = false;
}

void SniperMode::SniperOff() {
    for (auto& o : Objects)
        if (o) o->setActive(true);
}

// ---- ZoomStepInput ------------------------------------------------------------------------

void ZoomStepInput::awake() {
    // A link set beforehand wins; the search goes to this object first and then to its parents.
    if (!player) player = object().getComponent<FpsPlayer>();
    if (!player) player = object().getComponentInParent<FpsPlayer>();
}

void ZoomStepInput::update() {
    const Input& in = Input::of(engine());
    // Empty and unknown key names count as not pressed, so either binding can be left blank.
    auto down = [&](const std::string& k) { return !k.empty() && Input::isKnownKey(k) && in.getKeyDown(k); };
    if (!down(key) && !down(padKey)) return;
    // With `whileZoomed` set and no player found, the press is dropped.
    if (whileZoomed && !(player && player->zoomed)) return;
    onPress.invoke();
}

// ---- ScopeSway -----------------------------------------------------------------------------

void ScopeSway::awake() {
    if (!player) player = object().getComponent<FpsPlayer>();
    if (!player) player = object().getComponentInParent<FpsPlayer>();
}

void ScopeSway::update() {
    FpsPlayer* p = player.get();
    const float dt = engine().clock().deltaTime();
    if (!p || !(dt > 0)) return;
    // Called before `look` and `weaponHolder` are read from the player, since both are taken from
    // it afresh in each update.
    p->resolveParts();
    LookController* look = p->look.get();
    WeaponHolder* holder = p->weaponHolder.get();
    auto* weapon = dynamic_cast<WeaponBehavior*>(p->currentWeapon());
    const bool scoped = holder && weapon && p->zoomed &&
                        std::find(scopedSlots.begin(), scopedSlots.end(), holder->currentWeaponIndex) != scopedSlots.end();
    const bool key = p->input && p->input->holdBreathHold;
    const double now = engine().clock().time();

    // Letting go of the key is what allows the next hold. After a breath that ran out, keeping the
    // key down through the recovery leaves the state at Normal.
    if (!key) mustRelease_ = false;
    switch (breath_) {
        case Breath::Normal:
            if (scoped && key && !mustRelease_) {
                breath_ = Breath::Held;
                breathSince_ = now;
            }
            break;
        case Breath::Held:
            // Letting go early or leaving the scope goes straight back to Normal, without the
            // stronger sway of the recovery.
            if (!scoped || !key) {
                breath_ = Breath::Normal;
            } else if (now - breathSince_ >= holdSeconds) {
                breath_ = Breath::Recovering;
                breathSince_ = now;
                mustRelease_ = true;
            }
            break;
        case Breath::Recovering:
            if (now - breathSince_ >= recoverSeconds) breath_ = Breath::Normal;
            break;
    }
    const float wanted = breath_ == Breath::Held ? heldFactor : breath_ == Breath::Recovering ? recoverFactor : 1.0f;
    // Eases toward the wanted share by 6 * dt of the gap: from 1 to 0.08 with dt 0.02 the first
    // step gives about 0.89. The cap of 1 keeps a long frame from overshooting.
    factor_ += (wanted - factor_) * std::min(1.0f, 6 * dt);

    phase_ += dt * frequency * 2 * std::numbers::pi_v<float>;
    // Out of the scope the amplitude is 0, so the next offset is zero and the subtraction below
    // takes the remaining sway out of the aim.
    const float a = scoped ? amplitude * weapon->zoomIdleSwayAmt * factor_ : 0;
    // The vertical part runs at twice the rate and half the size, which draws a flat figure of
    // eight. At the default amplitude and a weapon factor of 1 the sideways swing is 0.6 degrees,
    // or 0.048 with the breath held.
    const Vec2 next{a * std::sin(phase_), a * 0.5f * std::sin(2 * phase_)};
    if (look) {
        // Only the change of the offset: the aim comes back when the sway does.
        look->horizontalAngle += next.x - offset_.x;
        look->verticalAngle += next.y - offset_.y;
    }
    offset_ = next;
}

LONGSHOT_REGISTER(Sights) {
    // The private `hiddenMesh_` is left out: it is rebuilt at run time.
    registerComponent<CustomCrossHair, Behaviour>("CustomCrossHair")
        .field("WeaponCam", &CustomCrossHair::WeaponCam)
        .field("Player", &CustomCrossHair::Player)
        .field("Objects", &CustomCrossHair::Objects)
        .field("Weapon", &CustomCrossHair::Weapon)
        .field("Sniper01", &CustomCrossHair::Sniper01)
        .field("Sniper02", &CustomCrossHair::Sniper02)
        .field("Zoom", &CustomCrossHair::Zoom)
        .field("CurrentActive", &CustomCrossHair::CurrentActive)
        .op("SetFOV", &CustomCrossHair::SetFOV)
        .op("ZoomOff", &CustomCrossHair::ZoomOff);
    registerComponent<ZoomSwitch, Behaviour>("ZoomSwitch")
        .field("Guns", &ZoomSwitch::Guns)
        .field("Zoom", &ZoomSwitch::Zoom)
        .field("CurrentActive", &ZoomSwitch::CurrentActive)
        .op("SetFOV", &ZoomSwitch::SetFOV);
    registerComponent<SniperMode, Behaviour>("SniperMode")
        .field("Objects", &SniperMode::Objects)
        .op("SniperOn", &SniperMode::SniperOn)
        .op("SniperOff", &SniperMode::SniperOff);
    registerComponent<ZoomStepInput, Behaviour>("ZoomStepInput")
        .field("key", &ZoomStepInput::key)
        .field("padKey", &ZoomStepInput::padKey)
        .field("whileZoomed", &ZoomStepInput::whileZoomed)
        .field("player", &ZoomStepInput::player)
        .field("onPress", &ZoomStepInput::onPress);
    // Only the settings are registered; the breath state, factor and phase belong to the running
    // scene.
    registerComponent<ScopeSway, Behaviour>("ScopeSway")
        .field("player", &ScopeSway::player)
        .field("amplitude", &ScopeSway::amplitude)
        .field("frequency", &ScopeSway::frequency)
        .field("holdSeconds", &ScopeSway::holdSeconds)
        .field("heldFactor", &ScopeSway::heldFactor)
        .field("recoverSeconds", &ScopeSway::recoverSeconds)
        .field("recoverFactor", &ScopeSway::recoverFactor)
        .field("scopedSlots", &ScopeSway::scopedSlots);
}

}  // namespace longshot
