/*
 * Copies the input service's keys, buttons and axes into plain fields once per frame. An engine
 * service holds a list of enabled input states and, on each poll, has those with `readDevice` on
 * sample their bindings. Enabling a component puts it on the list and disabling or destroying it
 * takes it off. A lock overrides sampling by emptying the fields.
 */
#include "platform/shooter/input_state.h"

#include <algorithm>
#include <vector>

#include "platform/input/input.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

// Fills the input states right after the input service has polled, at the start of the frame.
// It is added after the input service, so its poll runs second.
class RigInputSampler : public EngineService {
public:
    // Input::of is called first so that the input service is in place before this one is added;
    // the polling order rests on that.
    static RigInputSampler& of(Engine& engine) {
        Input::of(engine);
        if (auto* s = engine.service<RigInputSampler>()) return *s;
        return engine.addService(std::make_unique<RigInputSampler>());
    }

    // A state already on the list is not added twice, so it is sampled once per frame.
    void add(InputState& s) {
        if (std::find(states_.begin(), states_.end(), Ref<InputState>(&s)) == states_.end()) states_.emplace_back(&s);
    }
    // Matches by stored pointer and clears out dead handles in the same pass.
    void remove(InputState& s) {
        std::erase_if(states_, [&](const Ref<InputState>& r) { return r.raw() == &s || !r; });
    }

    void pollInput(Engine& engine) override {
        std::erase_if(states_, [](const Ref<InputState>& r) { return !r; });
        Input& input = Input::of(engine);
        // Walks a copy of the list, so a change to `states_` during the loop cannot invalidate the
        // iteration. States with `readDevice` off are skipped whole, which leaves values set by
        // others untouched.
        for (auto& r : std::vector<Ref<InputState>>(states_))
            if (InputState* s = r.get(); s && s->readDevice) s->sample(input);
    }

    // Any kind of component may arrive here. Only the address is compared, so one that is not on
    // the list changes nothing.
    void componentDestroyed(Engine&, Component& c) override {
        std::erase_if(states_, [&](const Ref<InputState>& r) { return r.raw() == &c; });
    }

private:
    std::vector<Ref<InputState>> states_;
};

// A binding names a key, or a virtual button ("Fire1") that any of its keys or the touch
// controls hold.
bool held(const Input& in, const std::string& key) {
    // An unbound action reads as not held, as `padUpKey` does by default. A name the input service
    // knows as a key is read as that key and not tried as a button.
    if (key.empty()) return false;
    return Input::isKnownKey(key) ? in.getKey(key) : in.getButton(key);
}
bool down(const Input& in, const std::string& key) {
    if (key.empty()) return false;
    return Input::isKnownKey(key) ? in.getKeyDown(key) : in.getButtonDown(key);
}
float axis(const Input& in, const std::string& name) { return name.empty() ? 0.0f : in.getAxis(name); }

}  // namespace

// Locking empties the fields at once, so code running later in the same frame already sees nothing
// held. Unlocking restores nothing; the fields fill again at the next sample.
void InputState::setLocked(bool value) {
    locked_ = value;
    if (value) clear();
}

// Overwrites every result field, so a press lasts until the next sample and does not need to be
// consumed. Actions bound to the same key are all set together: with the default bindings Left
// Shift raises both `sprintHold` and `holdBreathHold`, and choosing between them is left to the
// readers.
void InputState::sample(const Input& in) {
    if (locked_) {
        clear();
        return;
    }
    fireHold = held(in, fireKey);
    firePress = down(in, fireKey);
    zoomHold = held(in, zoomKey);
    zoomPress = down(in, zoomKey);
    reloadPress = down(in, reloadKey);
    meleePress = down(in, meleeKey);
    fireModePress = down(in, fireModeKey);
    padUpPress = down(in, padUpKey);
    flashlightPress = down(in, flashlightKey);
    grenadeHold = held(in, grenadeKey);
    grenadePress = down(in, grenadeKey);
    sprintHold = held(in, sprintKey);
    sprintPress = down(in, sprintKey);
    crouchHold = held(in, crouchKey);
    crouchPress = down(in, crouchKey);
    proneHold = held(in, proneKey);
    pronePress = down(in, proneKey);
    jumpHold = held(in, jumpKey);
    jumpPress = down(in, jumpKey);
    holdBreathHold = held(in, holdBreathKey);
    // Either binding is enough, and pressing both in one frame still counts as a single press.
    nextWeaponPress = down(in, nextWeaponKey) || down(in, nextWeaponPadKey);
    previousWeaponPress = down(in, previousWeaponKey) || down(in, previousWeaponPadKey);
    // Reset first, as the loop writes only when a digit went down. The last match wins: "1" and
    // "3" in the same frame give 3, and "0" at index 9 gives slot 10.
    slotPress = -1;
    if (slotKeys) {
        static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
        for (int i = 0; i < 10; ++i)
            if (down(in, kDigits[i])) slotPress = i + 1;
    }
    // Each move axis is limited on its own, so a full diagonal of 1 and 1 has a length of about
    // 1.41. The look axes are pointer motion and are passed on without a limit.
    moveX = std::clamp(axis(in, moveXAxis), -1.0f, 1.0f);
    moveY = std::clamp(axis(in, moveYAxis), -1.0f, 1.0f);
    lookX = axis(in, lookXAxis);
    lookY = axis(in, lookYAxis);
}

// Resets results only, leaving bindings, `readDevice` and the lock as they are. A new result field
// must be added here as well as in sample, or it would keep its value while locked.
void InputState::clear() {
    fireHold = firePress = zoomHold = zoomPress = reloadPress = meleePress = false;
    fireModePress = padUpPress = flashlightPress = grenadeHold = grenadePress = false;
    sprintHold = sprintPress = crouchHold = crouchPress = proneHold = pronePress = false;
    jumpHold = jumpPress = holdBreathHold = nextWeaponPress = previousWeaponPress = false;
    // The empty value is -1 here, not 0 as for the axes.
    slotPress = -1;
    moveX = moveY = lookX = lookY = 0;
}

// Only makes sure the sampler exists; joining its list waits for onEnable.
void InputState::awake() { RigInputSampler::of(engine()); }
void InputState::onEnable() { RigInputSampler::of(engine()).add(*this); }
// Looks the service up directly instead of through `of`, which would add a new one just to remove
// a state from it.
void InputState::onDisable() {
    if (auto* s = engine().service<RigInputSampler>()) s->remove(*this);
}

// Bindings are registered as ordinary fields, while the per-frame results are marked hidden. The
// lock is not registered at all. The list is kept by hand, so a new field needs its own line.
LONGSHOT_REGISTER(InputState) {
    registerComponent<InputState, Behaviour>("InputState")
        .field("readDevice", &InputState::readDevice)
        .field("fireKey", &InputState::fireKey)
        .field("zoomKey", &InputState::zoomKey)
        .field("reloadKey", &InputState::reloadKey)
        .field("meleeKey", &InputState::meleeKey)
        .field("fireModeKey", &InputState::fireModeKey)
        .field("padUpKey", &InputState::padUpKey)
        .field("flashlightKey", &InputState::flashlightKey)
        .field("grenadeKey", &InputState::grenadeKey)
        .field("sprintKey", &InputState::sprintKey)
        .field("crouchKey", &InputState::crouchKey)
        .field("proneKey", &InputState::proneKey)
        .field("jumpKey", &InputState::jumpKey)
        .field("holdBreathKey", &InputState::holdBreathKey)
        .field("nextWeaponKey", &InputState::nextWeaponKey)
        .field("nextWeaponPadKey", &InputState::nextWeaponPadKey)
        .field("previousWeaponKey", &InputState::previousWeaponKey)
        .field("previousWeaponPadKey", &InputState::previousWeaponPadKey)
        .field("slotKeys", &InputState::slotKeys)
        .field("moveXAxis", &InputState::moveXAxis)
        .field("moveYAxis", &InputState::moveYAxis)
        .field("lookXAxis", &InputState::lookXAxis)
        .field("lookYAxis", &InputState::lookYAxis)
        .field("fireHold", &InputState::fireHold).hidden()
        .field("firePress", &InputState::firePress).hidden()
        .field("zoomHold", &InputState::zoomHold).hidden()
        .field("zoomPress", &InputState::zoomPress).hidden()
        .field("reloadPress", &InputState::reloadPress).hidden()
        .field("meleePress", &InputState::meleePress).hidden()
        .field("fireModePress", &InputState::fireModePress).hidden()
        .field("padUpPress", &InputState::padUpPress).hidden()
        .field("flashlightPress", &InputState::flashlightPress).hidden()
        .field("grenadeHold", &InputState::grenadeHold).hidden()
        .field("grenadePress", &InputState::grenadePress).hidden()
        .field("sprintHold", &InputState::sprintHold).hidden()
        .field("sprintPress", &InputState::sprintPress).hidden()
        .field("crouchHold", &InputState::crouchHold).hidden()
        .field("crouchPress", &InputState::crouchPress).hidden()
        .field("proneHold", &InputState::proneHold).hidden()
        .field("pronePress", &InputState::pronePress).hidden()
        .field("jumpHold", &InputState::jumpHold).hidden()
        .field("jumpPress", &InputState::jumpPress).hidden()
        .field("holdBreathHold", &InputState::holdBreathHold).hidden()
        .field("nextWeaponPress", &InputState::nextWeaponPress).hidden()
        .field("previousWeaponPress", &InputState::previousWeaponPress).hidden()
        .field("slotPress", &InputState::slotPress).hidden()
        .field("moveX", &InputState::moveX).hidden()
        .field("moveY", &InputState::moveY).hidden()
        .field("lookX", &InputState::lookX).hidden()
        .field("lookY", &InputState::lookY).hidden()
        .op("Clear", &InputState::clear);
}

}  // namespace longshot
