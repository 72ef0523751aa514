/*
 * Treats each child object as a weapon slot and keeps track of which one is in use. Player input
 * goes through update, which checks slots with selectable and then calls selectWeapon; start calls
 * selectWeapon directly with the starting slot. selectWeapon does the actual change, and its order
 * matters: cancel the old weapon, swap the active child, then initialise the new weapon. Two
 * static hooks, shared by all holders, let the game choose the starting slot and restrict what the
 * player may pick.
 */
#include "platform/shooter/weapon_holder.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/rig_weapon.h"

namespace longshot {

// RigWeapon is not derived from Component, so the cast has to go across the object's real type at
// run time. A null weapon gives null.
Component* weaponComponent(RigWeapon* weapon) { return dynamic_cast<Component*>(weapon); }

// The static inside the function is built on first use, so the hook can be installed at any time,
// even before other globals are ready. The caller assigns through the returned reference.
std::function<int(const WeaponHolder&)>& WeaponHolder::startSlotHook() {
    static std::function<int(const WeaponHolder&)> hook;
    return hook;
}

std::function<bool(const WeaponHolder&, int)>& WeaponHolder::selectableHook() {
    static std::function<bool(const WeaponHolder&, int)> hook;
    return hook;
}

// An empty or out-of-range slot is refused before the hook is asked, so the hook sees just slots
// that hold a weapon.
bool WeaponHolder::selectable(int index) const {
    if (!slot(index) || !weaponIn(index)) return false;
    auto& hook = selectableHook();
    return !hook || hook(*this, index);
}

// Tries the other slots in order and wraps round, leaving out the current one. With no slots or a
// single one the loop does not run, so there is no division by zero.
int WeaponHolder::cycleTarget(int step) const {
    const int n = slotCount();
    for (int k = 1; k < n; ++k) {
        // The remainder of a negative number is negative in C++, so n is added and the remainder
        // taken again: with 4 slots, slot 0 and step -1, -1 becomes 3.
        const int i = ((currentWeaponIndex + step * k) % n + n) % n;
        if (selectable(i)) return i;
    }
    return -1;
}

// Every child counts, with or without a weapon, so the order of the children fixes the slot
// numbers.
int WeaponHolder::slotCount() const { return static_cast<int>(object().children().size()); }

SceneObject* WeaponHolder::slot(int index) const {
    return index >= 0 && index < slotCount() ? object().child(static_cast<std::size_t>(index)) : nullptr;
}

// Unselected slots are inactive, so the search has to include inactive objects. A weapon whose
// component is already destroyed counts as none.
RigWeapon* WeaponHolder::weaponIn(int index) const {
    SceneObject* s = slot(index);
    if (!s) return nullptr;
    RigWeapon* w = s->getComponentInChildren<RigWeapon>(true);
    Component* c = weaponComponent(w);
    return c && !c->destroyed() ? w : nullptr;
}

// Gives null when the slot is inactive, even if it holds a weapon.
RigWeapon* WeaponHolder::currentWeapon() const {
    SceneObject* s = slot(currentWeaponIndex);
    return s && s->activeInHierarchy() ? weaponIn(currentWeaponIndex) : nullptr;
}

void WeaponHolder::cancelWeaponPull() {
    if (RigWeapon* w = currentWeapon()) guarded([&] { w->CancelWeaponPull(false); }, "CancelWeaponPull");
}

// Does not ask selectable, so code can select a slot that the player may not pick. Choosing the
// current slot again still cancels its pull and initialises its weapon once more.
void WeaponHolder::selectWeapon(int index) {
    if (slotCount() == 0) return;
    if (!slot(index)) {
        log::warn("{}: no weapon slot {} (of {}); selecting slot 0", describe(), index, slotCount());
        index = 0;
    }
    // Must come before currentWeaponIndex changes and the old slot is switched off, because it
    // finds the weapon through both.
    cancelWeaponPull();
    switching = true;
    // At time 10 with switchTime 0.5, switching lasts until 10.5; update clears it.
    switchEnd_ = engine().clock().time() + switchTime;
    currentWeaponIndex = index;
    for (int i = 0; i < slotCount(); ++i)
        if (i != index) slot(i)->setActive(false);
    slot(index)->setActive(true);
    // Activation has run the weapon's creation and enabling; now it may raise itself.
    if (RigWeapon* w = weaponIn(index)) guarded([&] { w->InitializeWeapon(); }, "InitializeWeapon");
}

void WeaponHolder::start() {
    if (!selectOnStart) return;
    auto& hook = startSlotHook();
    // The hook's answer is used as it comes; a slot that does not exist ends up as slot 0 in
    // selectWeapon.
    selectWeapon(hook ? hook(*this) : startSlot);
}

void WeaponHolder::update() {
    // Comes before the early return, so a switch also ends while playerSwitching is off.
    if (switching && engine().clock().time() >= switchEnd_) switching = false;
    // Weapon keys pressed during a switch or a pause are dropped, not saved for later.
    if (!playerSwitching || switching || engine().clock().timeScale <= 0) return;
    FpsPlayer* player = object().getComponentInParent<FpsPlayer>();
    InputState* in = player ? player->input.get() : nullptr;
    if (!in) return;
    int wanted = -1;
    // A usable slot key wins over next and previous. A key for the current slot or one that is not
    // selectable falls through to them.
    if (in->slotPress >= 0 && in->slotPress != currentWeaponIndex && selectable(in->slotPress)) wanted = in->slotPress;
    else if (in->nextWeaponPress) wanted = cycleTarget(1);
    else if (in->previousWeaponPress) wanted = cycleTarget(-1);
    if (wanted >= 0 && wanted != currentWeaponIndex) selectWeapon(wanted);
}

LONGSHOT_REGISTER(WeaponHolder) {
    registerComponent<WeaponHolder, Behaviour>("WeaponHolder")
        .field("currentWeaponIndex", &WeaponHolder::currentWeaponIndex).hidden()
        .field("switching", &WeaponHolder::switching).hidden()
        .field("switchTime", &WeaponHolder::switchTime)
        .field("sprintSwitchTime", &WeaponHolder::sprintSwitchTime).hidden()
        .field("grenadeWeapon", &WeaponHolder::grenadeWeapon)
        .field("pullGrenade", &WeaponHolder::pullGrenade).hidden()
        .field("offhandThrowActive", &WeaponHolder::offhandThrowActive).hidden()
        .field("grenadeThrown", &WeaponHolder::grenadeThrown).hidden()
        .field("showGrenade", &WeaponHolder::showGrenade).hidden()
        .field("selectOnStart", &WeaponHolder::selectOnStart)
        .field("startSlot", &WeaponHolder::startSlot)
        .field("playerSwitching", &WeaponHolder::playerSwitching)
        .field("sunLightObj", &WeaponHolder::sunLightObj)
        .field("shadeColor", &WeaponHolder::shadeColor)
        .field("underwaterColor", &WeaponHolder::underwaterColor)
        .op("SelectWeapon", &WeaponHolder::selectWeapon)
        .op("CancelWeaponPull", &WeaponHolder::cancelWeaponPull);
}

}  // namespace longshot
