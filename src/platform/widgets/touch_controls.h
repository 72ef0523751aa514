#pragma once
// The on-screen controls of a touch screen: a movement stick, a look area to drag over and
// buttons for the rig's actions, laid out as user-interface widgets below this component's
// object. Every finger is followed on its own, so the stick, the look and a button work at the
// same time.
//
// The controls feed the input service, which is what the rig's input state reads:
// - the stick holds "Horizontal" and "Vertical" while its finger is down, the look area's drag
//   sets "Mouse X" and "Mouse Y" (pixels × 0.1 × `lookSensitivity`, the device's own scale) for
//   the frame in which the finger moved; both take effect in the frame the touch moved. While a
//   finger steers or looks, or the primary pointer is on a button, the mouse axes are held (at 0
//   when nothing looks), since the device also reads the primary finger's motion as the
//   pointer's; with no such finger down the axes are the device's again;
// - a button holds its key (or virtual button) while a finger rests on it. Held keys reach the
//   input service at its next poll, so a reader sees them one frame after the touch.
// The object is shown and hidden as a group (`CanvasGroupManager`, added with its
// `CanvasGroup` when missing); while hidden, inactive or disabled nothing is fed and whatever
// was held is let go.
//
// Touches are followed in the input phase of the frame, right after the input service polls.
#include <array>
#include <string>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Input;
class UiRect;

enum class TouchAction { Fire, Zoom, Reload, Crouch, Jump, SwitchWeapon };
inline constexpr std::size_t kTouchActionCount = 6;

class TouchControls : public Behaviour {
public:
    Ref<UiRect> stick;      // the stick's base: a finger that lands on it steers
    Ref<UiRect> stickKnob;  // optional, follows the finger within the base
    float stickDeadZone = 0.1f;  // of the base's radius
    Ref<UiRect> lookArea;        // a finger that lands on it looks around
    float lookSensitivity = 1;

    Ref<SceneObject> fireButton, zoomButton, reloadButton, crouchButton, jumpButton, switchWeaponButton;
    // The keys (or virtual buttons) the buttons hold: the rig's input state binds its actions to
    // these names. "Mouse0" cannot be held: it is the pointer itself, and holding it would
    // press the user interface wherever the pointer last was.
    std::string fireKey = "Left Ctrl";
    std::string zoomKey = "Mouse1";
    std::string reloadKey = "R";
    std::string crouchKey = "C";
    std::string jumpKey = "Space";
    std::string switchWeaponKey;
    EventList onSwitchWeapon;  // runs when a finger lands on the weapon-switch button

    // With no finger down, the mouse's left button acts as one (desktop testing).
    bool usePointer = true;

    // This frame's output.
    Vec2 move() const { return move_; }
    Vec2 look() const { return look_; }  // in axis units, as fed to "Mouse X" and "Mouse Y"
    bool held(TouchAction a) const { return held_[index(a)]; }
    bool pressed(TouchAction a) const { return pressed_[index(a)]; }  // a finger landed this frame
    // Active, enabled and in a group that is visible and takes input.
    bool shown() const;

    // -- the input layer's hook -------------------------------------------------------------
    void step(Input& input);

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    enum class Role { None, Stick, Look, Button };
    struct Finger {
        int id = 0;
        Role role = Role::None;
        std::size_t button = 0;
        Vec2 position{0, 0};
    };
    struct Contact {
        int id;
        bool began, ended;
        Vec2 position, delta;
    };
    static std::size_t index(TouchAction a) { return static_cast<std::size_t>(a); }
    std::vector<Contact> contacts(const Input& input) const;
    Finger hit(const Contact& c) const;
    SceneObject* buttonObject(std::size_t i) const;
    const std::string& keyOf(std::size_t i) const;
    void feedKey(Input& input, std::size_t i, bool down, bool up);
    void letGo(Input& input);
    void placeKnob() const;
    void holdMove(Input& input, bool on);
    void holdLook(Input& input, bool on);

    std::vector<Finger> fingers_;
    Vec2 move_{0, 0};
    Vec2 look_{0, 0};
    std::array<bool, kTouchActionCount> held_{};
    std::array<bool, kTouchActionCount> pressed_{};
    std::array<bool, kTouchActionCount> keyHeld_{};  // what this layer holds in the input service
    bool holdingMove_ = false;  // "Horizontal" / "Vertical" are held and need releasing
    bool holdingLook_ = false;  // "Mouse X" / "Mouse Y" likewise
};

}  // namespace longshot
