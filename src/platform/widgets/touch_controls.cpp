/*
 * Turns the frame's contacts into axis values, held keys and button states for the input service.
 * One engine service lists the enabled controls and calls step on them during the input phase.
 * There, contacts are matched by id to remembered fingers; hit gives a finger its role when it is
 * taken up, and the role stays until the finger goes. The stick, look and button output is then
 * derived from those roles and fed through holdMove, holdLook and feedKey. letGo undoes it all
 * when the controls are hidden or disabled.
 */
#include "platform/widgets/touch_controls.h"

#include <algorithm>
#include <climits>

#include "platform/input/input.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"

namespace longshot {

namespace {

// The device's own scale for pointer motion, so a drag turns the view as the mouse would.
constexpr float kPixelsToAxis = 0.1f;
// The id of the mouse standing in for a finger; real touch ids are small.
constexpr int kPointerId = INT_MIN;

// Runs every set of touch controls right after the input service has polled. Created after the
// input service, so its poll runs later in the same frame.
class TouchControlsLayer : public EngineService {
public:
    // Input and UiSystem are requested before this service is added, which puts its poll behind
    // theirs. Polled earlier, the controls would read the touches of the previous frame.
    static TouchControlsLayer& of(Engine& e) {
        Input::of(e);
        UiSystem::of(e);
        if (auto* s = e.service<TouchControlsLayer>()) return *s;
        return e.addService(std::make_unique<TouchControlsLayer>());
    }
    // A second entry for the same controls would step them twice in a frame, so duplicates are
    // skipped.
    void add(TouchControls& c) {
        if (std::find(list_.begin(), list_.end(), Ref<TouchControls>(&c)) == list_.end()) list_.emplace_back(&c);
    }
    void remove(TouchControls& c) {
        std::erase_if(list_, [&](const Ref<TouchControls>& r) { return r.raw() == &c || !r; });
    }
    void pollInput(Engine& e) override {
        std::erase_if(list_, [](const Ref<TouchControls>& r) { return !r; });
        Input& input = Input::of(e);
        // Loops over a copy, because a step can run onSwitchWeapon listeners, and one that enables
        // or disables controls changes list_. The get() check passes over controls destroyed
        // earlier in the same loop.
        for (auto& r : std::vector<Ref<TouchControls>>(list_))
            if (TouchControls* c = r.get()) c->guarded([&] { c->step(input); }, "touch controls");
    }

private:
    std::vector<Ref<TouchControls>> list_;
};

}  // namespace

void TouchControls::awake() {
    if (!object().getComponent<CanvasGroup>()) object().addComponent<CanvasGroup>();
    if (!object().getComponent<CanvasGroupManager>()) object().addComponent<CanvasGroupManager>();
    TouchControlsLayer::of(engine());
}

void TouchControls::onEnable() { TouchControlsLayer::of(engine()).add(*this); }

// Looks the services up with service() instead of of(), so disabling never adds one that is
// absent. Once off the list the controls are no longer stepped, so whatever they hold has to be
// released here.
void TouchControls::onDisable() {
    if (auto* s = engine().service<TouchControlsLayer>()) s->remove(*this);
    if (Input* in = engine().service<Input>()) letGo(*in);
}

bool TouchControls::shown() const {
    const SceneObject& o = object();
    return isActiveAndEnabled() && CanvasGroup::alphaAt(o) > 0 && CanvasGroup::interactableAt(o) &&
           CanvasGroup::blocksRaycastsAt(o);
}

// The order must match TouchAction and keyOf, since one index serves all three: 2 is Reload,
// reloadButton and reloadKey.
SceneObject* TouchControls::buttonObject(std::size_t i) const {
    const Ref<SceneObject>* all[] = {&fireButton, &zoomButton, &reloadButton, &crouchButton, &jumpButton, &switchWeaponButton};
    return all[i]->get();
}

const std::string& TouchControls::keyOf(std::size_t i) const {
    const std::string* all[] = {&fireKey, &zoomKey, &reloadKey, &crouchKey, &jumpKey, &switchWeaponKey};
    return *all[i];
}

std::vector<TouchControls::Contact> TouchControls::contacts(const Input& input) const {
    std::vector<Contact> out;
    for (const Touch& t : input.touches()) {
        const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        out.push_back({t.id, t.phase == TouchPhase::Began, ended, t.position, t.deltaPosition});
    }
    // The pointer counts only when there are no touches. It is still reported in the frame of its
    // release, when it is no longer held, so that step sees an ended contact.
    if (out.empty() && usePointer && (input.pointerHeld() || input.pointerUp()))
        out.push_back({kPointerId, input.pointerDown(), !input.pointerHeld(), input.pointerPosition(), input.pointerDelta()});
    return out;
}

TouchControls::Finger TouchControls::hit(const Contact& c) const {
    Finger f{c.id, Role::None, 0, c.position};
    // The topmost widget under the finger decides, so whatever covers the controls (a pause
    // panel) takes the touch, and a group that lets touches through hides them.
    const UiGraphic* g = UiSystem::of(engine()).raycast(c.position).graphic;
    if (!g) return f;
    const SceneObject& o = g->object();
    if (!o.isWithin(&object())) return f;
    // Buttons are tried before the stick and the look area, so a button nested in the look area
    // wins. One that is not interactable returns no role at all, so a finger on it does not start
    // a look instead.
    for (std::size_t i = 0; i < kTouchActionCount; ++i) {
        SceneObject* b = buttonObject(i);
        if (!b || !o.isWithin(b)) continue;
        const UiButton* button = b->getComponent<UiButton>();
        if (!CanvasGroup::interactableAt(*b) || (button && !button->isInteractable())) return f;
        f.role = Role::Button;
        f.button = i;
        return f;
    }
    if (UiRect* s = stick.get(); s && o.isWithin(&s->object())) f.role = Role::Stick;
    else if (UiRect* l = lookArea.get(); l && o.isWithin(&l->object())) f.role = Role::Look;
    return f;
}

// keyHeld_ lets only changes through, so step can pass the same state every frame. For a tap that
// landed and lifted between two frames, down and up are both true, and the press is sent before
// the release within this one call.
void TouchControls::feedKey(Input& input, std::size_t i, bool down, bool up) {
    const std::string& key = keyOf(i);
    if (key.empty()) return;
    auto hold = [&](bool on) {
        if (Input::canonicalKey(key) == "Mouse0") {
            // keyHeld_ is set for this key as well, so the warning comes once per press and not in
            // every frame.
            if (on) log::warn("{}: the touch controls cannot hold \"Mouse0\", the pointer itself", describe());
        } else if (Input::isKnownKey(key)) input.feedKey(key, on);
        else input.setVirtualButton(key, on);
    };
    if (down && !keyHeld_[i]) {
        hold(true);
        keyHeld_[i] = true;
    }
    if (up && keyHeld_[i]) {
        hold(false);
        keyHeld_[i] = false;
    }
}

// Runs each frame while the controls are hidden, so repeating it must do no harm: keys and axes
// are released only if flagged as held.
void TouchControls::letGo(Input& input) {
    fingers_.clear();
    move_ = look_ = {0, 0};
    held_.fill(false);
    pressed_.fill(false);
    for (std::size_t i = 0; i < kTouchActionCount; ++i) {
        feedKey(input, i, false, true);
        if (SceneObject* b = buttonObject(i))
            if (UiButton* ub = b->getComponent<UiButton>()) ub->setPressed(false);
    }
    holdMove(input, false);
    holdLook(input, false);
    // Comes after move_ is zeroed, which puts the knob back at the centre of the base.
    placeKnob();
}

// Only what this set of controls holds is released, so hidden controls leave alone the axes
// that another set, or a game pad through setAxis, is feeding.
void TouchControls::holdMove(Input& input, bool on) {
    if (on) {
        input.holdAxis("Horizontal", move_.x);
        input.holdAxis("Vertical", move_.y);
    } else if (holdingMove_) {
        input.releaseAxis("Horizontal");
        input.releaseAxis("Vertical");
    }
    holdingMove_ = on;
}

void TouchControls::holdLook(Input& input, bool on) {
    if (on) {
        input.holdAxis("Mouse X", look_.x);
        input.holdAxis("Mouse Y", look_.y);
    } else if (holdingLook_) {
        input.releaseAxis("Mouse X");
        input.releaseAxis("Mouse Y");
    }
    holdingLook_ = on;
}

void TouchControls::placeKnob() const {
    UiRect* knob = stickKnob.get();
    UiRect* base = stick.get();
    if (!knob || !base) return;
    // The shorter side sets the reach: on a 200 by 160 base the radius is 80, so a move_ of (0.5,
    // 0) puts the knob 40 pixels right of the centre.
    const ScreenRect r = base->screenRect();
    knob->setScreenPosition(r.center() + move_ * (std::min(r.width, r.height) * 0.5f));
}

void TouchControls::step(Input& input) {
    if (!shown()) {
        letGo(input);
        return;
    }
    const std::vector<Contact> now = contacts(input);
    // A finger that vanished without ending (the back end lost it) lets go too.
    std::erase_if(fingers_, [&](const Finger& f) {
        return std::none_of(now.begin(), now.end(), [&](const Contact& c) { return c.id == f.id; });
    });

    // held_ is overwritten further down, and last frame's state is needed to tell a new press from
    // a continued one.
    const auto wasHeld = held_;
    pressed_.fill(false);
    look_ = {0, 0};
    Vec2 stickAt{0, 0};
    bool steering = false;
    // A finger on the controls that the device also reads as the pointer's motion, counted in
    // the frame it lifts too: that frame's pointer delta still carries its last move.
    bool pointerOnControls = false;
    std::array<bool, kTouchActionCount> tapped{};
    for (const Contact& c : now) {
        auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == c.id; });
        // A finger unknown so far lands now; one that landed and lifted between two frames
        // still counts as a tap.
        if (it == fingers_.end()) {
            if (!c.began && !c.ended) continue;
            const Finger f = hit(c);
            // A finger that lands off the controls is not remembered, so sliding onto them later
            // neither steers nor looks.
            if (f.role == Role::None) continue;
            fingers_.push_back(f);
            it = fingers_.end() - 1;
        } else if (it->role == Role::Look) {
            // Only a finger known from an earlier frame adds motion, so the landing itself does
            // not turn the view. With a sensitivity of 2, a 15-pixel drag gives 15 * 0.1 * 2 = 3.
            look_ += c.delta * (kPixelsToAxis * lookSensitivity);
        }
        it->position = c.position;
        const bool primary = c.id == kPointerId || c.id == input.primaryTouchId();
        if (it->role == Role::Stick || it->role == Role::Look || primary) pointerOnControls = true;
        if (it->role == Role::Stick) {
            steering = !c.ended;
            stickAt = c.position;
        } else if (it->role == Role::Button) {
            // The lifted finger is erased before held is computed, so without this a quick tap
            // would be lost. The wasHeld test keeps an ordinary release from counting as a tap.
            if (c.ended && !wasHeld[it->button]) tapped[it->button] = true;
        }
        // Has to stay the last use of the iterator, which the erase invalidates.
        if (c.ended) fingers_.erase(it);
    }

    // Rebuilt from the fingers still down, so a button under two fingers stays held until both
    // have lifted.
    std::array<bool, kTouchActionCount> held{};
    for (const Finger& f : fingers_)
        if (f.role == Role::Button) held[f.button] = true;
    for (std::size_t i = 0; i < kTouchActionCount; ++i) {
        // True for one frame per press. A quick tap sets pressed_ while held_ stays false.
        pressed_[i] = (held[i] || tapped[i]) && !wasHeld[i];
        held_[i] = held[i];
        feedKey(input, i, held[i] || tapped[i], !held[i]);
        if (SceneObject* b = buttonObject(i))
            if (UiButton* ub = b->getComponent<UiButton>()) ub->setPressed(held[i]);
    }

    move_ = {0, 0};
    if (UiRect* s = stick.get(); s && steering) {
        const ScreenRect r = s->screenRect();
        const float radius = std::min(r.width, r.height) * 0.5f;
        // A base without size would divide by zero; move_ then stays at 0.
        if (radius > 0) {
            Vec2 v = (stickAt - r.center()) / radius;
            const float len = glm::length(v);
            if (len > 1) v /= len;
            // len is the length before the cut. With a radius of 80, a finger 120 pixels out has
            // 1.5 and is cut to 1, while one 4 pixels out has 0.05, under the default dead zone of
            // 0.1, and gives 0.
            move_ = len < stickDeadZone ? Vec2(0, 0) : v;
        }
    }
    placeKnob();

    // Depends on the finger, not on move_: one resting in the dead zone keeps the axes held at 0.
    holdMove(input, steering);
    holdLook(input, pointerOnControls);

    // Runs last, so listeners see this frame's finished output, and if one disables the controls,
    // nothing afterwards feeds the input again.
    if (pressed_[index(TouchAction::SwitchWeapon)]) onSwitchWeapon.invoke();
}

LONGSHOT_REGISTER(TouchControls) {
    registerComponent<TouchControls, Behaviour>("TouchControls")
        .field("stick", &TouchControls::stick)
        .field("stickKnob", &TouchControls::stickKnob)
        .field("stickDeadZone", &TouchControls::stickDeadZone)
        .field("lookArea", &TouchControls::lookArea)
        .field("lookSensitivity", &TouchControls::lookSensitivity)
        .field("fireButton", &TouchControls::fireButton)
        .field("zoomButton", &TouchControls::zoomButton)
        .field("reloadButton", &TouchControls::reloadButton)
        .field("crouchButton", &TouchControls::crouchButton)
        .field("jumpButton", &TouchControls::jumpButton)
        .field("switchWeaponButton", &TouchControls::switchWeaponButton)
        .field("fireKey", &TouchControls::fireKey)
        .field("zoomKey", &TouchControls::zoomKey)
        .field("reloadKey", &TouchControls::reloadKey)
        .field("crouchKey", &TouchControls::crouchKey)
        .field("jumpKey", &TouchControls::jumpKey)
        .field("switchWeaponKey", &TouchControls::switchWeaponKey)
        .field("onSwitchWeapon", &TouchControls::onSwitchWeapon)
        .field("usePointer", &TouchControls::usePointer);
}

}  // namespace longshot
