#pragma once
// Holds the player's weapons as child objects, one per slot. Selecting a slot activates that
// child alone and then initialises its weapon. The slot taken at level start comes from a hook
// that the game installs, so no store key is spelled here.
#include <functional>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class RigWeapon;

class WeaponHolder : public Behaviour {
public:
    int currentWeaponIndex = 0;  // (state)
    bool switching = false;      // a selection is raising its weapon (state)
    float switchTime = 0.5f;     // seconds a selection counts as switching
    float sprintSwitchTime = 0;  // when the weapon last entered or left its sprint pose (state)
    int grenadeWeapon = -1;      // slot of the grenade, -1 for none
    bool pullGrenade = false;
    bool offhandThrowActive = false;
    bool grenadeThrown = false;
    bool showGrenade = false;
    bool selectOnStart = true;
    int startSlot = 0;           // selected at start when the game installs no start-slot hook
    // The player picks weapons with the input state's weapon keys.
    bool playerSwitching = true;
    Ref<SceneObject> sunLightObj;
    Color shadeColor{0, 0, 0, 0};
    Color underwaterColor{0.4f, 0.6f, 0.8f, 1};

    // Gives the slot to select at level start; unset means `startSlot`.
    static std::function<int(const WeaponHolder&)>& startSlotHook();
    // Whether the player may pick a slot (the game's ownership rule); unset: every slot with a
    // weapon.
    static std::function<bool(const WeaponHolder&, int slot)>& selectableHook();
    bool selectable(int index) const;
    // The next (+1) or previous (-1) selectable slot after the current one; -1 when none.
    int cycleTarget(int step) const;

    int slotCount() const;
    SceneObject* slot(int index) const;
    RigWeapon* weaponIn(int index) const;
    RigWeapon* currentWeapon() const;
    void selectWeapon(int index);
    // Abandons whatever the current weapon is pulling.
    void cancelWeaponPull();

protected:
    void start() override;
    void update() override;

private:
    double switchEnd_ = 0;
};

}  // namespace longshot
