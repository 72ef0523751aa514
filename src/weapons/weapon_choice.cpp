/*
 * Answers the weapon holder's two questions, which slot to start with and which slots may be
 * picked, from the stored preferences at the time of each call.
 */
#include "weapons/weapon_choice.h"

#include "platform/runtime/component.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/weapon_holder.h"
#include "shared/progress_keys.h"

namespace longshot {

int weaponChoiceStartSlot(const PrefsStore& prefs) { return prefs.getInt(keys::CurrentSelectedGun, 0) + 1; }

bool weaponChoiceSelectable(const PrefsStore& prefs, int slot) {
    if (slot == 0) return true;
    // Slot 0 has returned already, so this index starts at 0. The free weapon 6 is slot 7 and
    // needs no stored key.
    const int shopWeapon = slot - 1;
    // The key's presence is what counts; its value is not read.
    return shopWeapon == kFreeShopWeapon || prefs.hasKey(keys::weaponIsUnlock(shopWeapon));
}

void installWeaponChoice() {
    WeaponHolder::startSlotHook() = [](const WeaponHolder& holder) {
        return weaponChoiceStartSlot(holder.engine().prefs());
    };
    WeaponHolder::selectableHook() = [](const WeaponHolder& holder, int slot) {
        return weaponChoiceSelectable(holder.engine().prefs(), slot);
    };
}

LONGSHOT_REGISTER(WeaponChoice) { installWeaponChoice(); }

}  // namespace longshot
