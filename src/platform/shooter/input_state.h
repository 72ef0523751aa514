#pragma once
// This frame's presses and holds for the rig and its weapon. A frame-start hook fills every
// enabled input state from the input service before any behaviour runs, so all readers of a
// frame agree. With `readDevice` off the fields are left to whoever sets them (the touch
// controls, tests).
#include <string>

#include "platform/runtime/component.h"

namespace longshot {

class Input;

class InputState : public Behaviour {
public:
    bool readDevice = true;

    // Bindings: key or button names as the input service spells them; empty is unbound.
    std::string fireKey = "Fire1";  // the left button, Left Ctrl or the touch fire button
    std::string zoomKey = "Mouse1";
    std::string reloadKey = "R";
    std::string meleeKey = "F";
    std::string fireModeKey = "B";
    std::string padUpKey;
    std::string flashlightKey = "L";
    std::string grenadeKey = "G";
    std::string sprintKey = "Left Shift";
    std::string crouchKey = "C";
    std::string proneKey = "Z";
    std::string jumpKey = "Space";
    // Steadies a scope while aiming (shares the sprint key: aiming holds sprint back).
    std::string holdBreathKey = "Left Shift";
    // Weapon choice: the next and previous slot (a controller's d-pad right and left are the
    // second bindings); the digit keys 1..9 and 0 pick slots 1..10.
    std::string nextWeaponKey = "E", nextWeaponPadKey = "Right";
    std::string previousWeaponKey = "Q", previousWeaponPadKey = "Left";
    bool slotKeys = true;
    std::string moveXAxis = "Horizontal";
    std::string moveYAxis = "Vertical";
    std::string lookXAxis = "Mouse X";
    std::string lookYAxis = "Mouse Y";

    // Held now / went down this frame.
    bool fireHold = false, firePress = false;
    bool zoomHold = false, zoomPress = false;
    bool reloadPress = false;
    bool meleePress = false;
    bool fireModePress = false;
    bool padUpPress = false;
    bool flashlightPress = false;
    bool grenadeHold = false, grenadePress = false;
    bool sprintHold = false, sprintPress = false;
    bool crouchHold = false, crouchPress = false;
    bool proneHold = false, pronePress = false;
    bool jumpHold = false, jumpPress = false;
    bool holdBreathHold = false;
    bool nextWeaponPress = false, previousWeaponPress = false;
    int slotPress = -1;  // the slot a digit key asked for this frame; -1 none
    float moveX = 0, moveY = 0;  // stick or keys, -1..1
    float lookX = 0, lookY = 0;  // pointer motion this frame

    // Reads every binding from the input service.
    void sample(const Input& input);
    // Every press and hold released, the sticks centred (the rig's actions were cancelled).
    void clear();
    // While locked every read gives nothing held (the view has been taken from the player).
    void setLocked(bool locked);
    bool locked() const { return locked_; }

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    bool locked_ = false;
};

}  // namespace longshot
