#pragma once
// The game's weapon choice on the rig's weapon holder: at level start the holder selects the
// stored choice "CurrentSelectedGun" + 1 (shop weapon n sits in holder slot n + 1, slot 0 being
// the empty hands), and the player may pick the empty hands, the free starter and the weapons
// the shop has unlocked. Installed on the holder's hooks when the weapons register.

namespace longshot {

class PrefsStore;

inline constexpr int kFreeShopWeapon = 6;

int weaponChoiceStartSlot(const PrefsStore& prefs);
bool weaponChoiceSelectable(const PrefsStore& prefs, int slot);

// Installs both rules on the holder's hooks (again, after a test has cleared them).
void installWeaponChoice();

}  // namespace longshot
