/*
 * Browses the shop's weapons and sells them for coins. CurrentIndex is the shared state: Next,
 * Previous and CustomGunSelect change it, then UpdateStatus redraws the model, the stats and the
 * buttons from it. WeaponArray, Specs and Prices are therefore parallel lists. A purchase runs
 * from BuyPopUp, which asks, to BuyGun, which pays through CheckBuyAvailability and records
 * ownership as a stored key.
 */
#include "frontend/weapon_navigation_new.h"

#include <cstdio>

#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"

namespace longshot {

namespace {
// Weapon 6 is the free one: owned from the first visit to the shop.
constexpr int kFreeWeapon = 6;

void scrambleTo(Engine& e, UiText& label, const std::string& text, float seconds) {
    Tweens::of(e).textTo(label, text, seconds, true, ScrambleMode::All);
}
}  // namespace

std::string percentText(float v) {
    char buf[32];
    // Seven significant digits hide float noise: 0.1f widened to double is about 0.1000000015 but
    // prints as "0.1%". Very large values turn to exponent form, and even those fit easily in 32
    // characters.
    std::snprintf(buf, sizeof buf, "%.7g%%", static_cast<double>(v));
    return buf;
}

WeaponNavigationNew* WeaponNavigationNew::Instance() { return findInstance(GlobalRefrence); }

PrefsStore& WeaponNavigationNew::prefs() const { return engine().prefs(); }

// The key's presence alone means owned; its value is not read, so writing any string there would
// unlock the weapon.
bool WeaponNavigationNew::owned(int n) const { return prefs().hasKey(keys::weaponIsUnlock(n)); }

void WeaponNavigationNew::awake() {
    guarded([&] {
        // With no saved choice the shop opens on the free weapon.
        CurrentIndex = prefs().getInt(keys::CurrentSelectedGun, kFreeWeapon);
        // Written before UpdateStatus, which asks owned(): on a first visit weapon 6 must already
        // count as owned to get the Select button instead of Buy. Later visits write the same
        // value again.
        prefs().setString(keys::weaponIsUnlock(kFreeWeapon), keys::UnLocked);
        UpdateStatus();
    }, "creation");
}

void WeaponNavigationNew::Next() {
    guarded([&] {
        const int last = static_cast<int>(WeaponArray.size()) - 1;
        // With seven models last is 6, so 5 goes to 6 and 6 goes to 0. The >= also brings an index
        // beyond the end back to 0.
        CurrentIndex = CurrentIndex >= last ? 0 : CurrentIndex + 1;
        UpdateStatus();
    }, "Next");
}

void WeaponNavigationNew::Previous() {
    guarded([&] {
        // From 0 this lands on the fixed index 6, so it mirrors Next when WeaponArray has seven
        // entries: 1, 0, 6, 5. A change in the number of weapons has to be carried into this line.
        CurrentIndex = CurrentIndex <= 0 ? kFreeWeapon : CurrentIndex - 1;
        UpdateStatus();
    }, "Previous");
}

void WeaponNavigationNew::CustomGunSelect(int value) {
    guarded([&] {
        // Expects an index valid for WeaponArray and Specs, and for Prices when the weapon is not
        // owned.
        CurrentIndex = value;
        UpdateStatus();
    }, "CustomGunSelect");
}

void WeaponNavigationNew::UpdateStatus() {
    guarded([&] {
        // Every model is hidden first, so the previously shown index need not be remembered and
        // CurrentIndex may jump freely.
        for (Ref<SceneObject>& w : WeaponArray) need(w, "weapon model").setActive(false);
        at(WeaponArray, CurrentIndex).setActive(true);

        const Spec& s = at(Specs, CurrentIndex);
        // The power bar uses Fill while its label uses Power, two separate numbers: for a label of
        // 75% to match its bar, Fill has to be entered as 0.75. The other three bars are worked
        // out from their label values.
        need(Power, "Power").fillAmount = s.Fill;
        need(_Power, "_Power").text = percentText(s.Power);
        need(_Range, "_Range").text = percentText(s.Range);
        need(_Magazine, "_Magazine").text = percentText(s.Magazine);
        need(_Reload, "_Reload").text = percentText(s.Reload);
        if (RangeBar) RangeBar->fillAmount = s.Range / 100.0f;
        if (MagazineBar) MagazineBar->fillAmount = s.Magazine / 100.0f;
        if (ReloadBar) ReloadBar->fillAmount = s.Reload / 100.0f;
        if (GunName) GunName->text = s.Name;

        if (owned(CurrentIndex)) {
            need(SelectButton, "SelectButton").setActive(true);
            need(BuyButton, "BuyButton").setActive(false);
            need(BuyNotAvailableYet, "BuyNotAvailableYet").setActive(false);
        } else {
            // Unlike the owned branch, this one leaves BuyNotAvailableYet as it was;
            // CheckBuyAvailbility is the method that turns it on.
            need(SelectButton, "SelectButton").setActive(false);
            need(BuyButton, "BuyButton").setActive(true);
            const std::string price = std::to_string(at(Prices, CurrentIndex));
            scrambleTo(engine(), need(GunPrice, "GunPrice"), price, 1.0f);
            scrambleTo(engine(), need(GunPrice2, "GunPrice2"), price, 1.0f);
        }
    }, "UpdateStatus");
}

void WeaponNavigationNew::SaveGun() {
    // awake reads this value back, so the saved weapon is the one shown when the shop is next
    // created.
    guarded([&] { prefs().setInt(keys::CurrentSelectedGun, CurrentIndex); }, "SaveGun");
}

void WeaponNavigationNew::UpdateCoins() {
    guarded([&] {
        const std::string coins = std::to_string(prefs().getInt(keys::Coins, 500));
        for (Ref<UiText>& t : Coin_Texts) need(t, "coin label").text = coins;
    }, "UpdateCoins");
}

void WeaponNavigationNew::DisplayGunPrice() {
    guarded([&] {
        need(BuyPopUpPriceText, "BuyPopUpPriceText").text =
            "Do You Want To Buy This Gun For " + std::to_string(at(Prices, CurrentIndex));
    }, "DisplayGunPrice");
}

void WeaponNavigationNew::BuyPopUp() {
    guarded([&] {
        // A first check that takes no coins. With 300 coins and a price of 500 the difference is
        // -200 and the notice shows; with exactly 500 it is 0 and the question opens.
        const int coins = prefs().getInt(keys::Coins, 0);
        if (coins - at(Prices, CurrentIndex) < 0) {
            // Off and on again, so that the notice's showing animation starts over.
            SceneObject& notice = need(NotEnough, "NotEnough");
            notice.setActive(false);
            notice.setActive(true);
            return;
        }
        DisplayGunPrice();
        need(PopUp, "PopUp").setActive(true);
        // The weapon display stays hidden while the question is open; a completed sale or
        // ClosePopUp brings it back.
        need(WeaponParent, "WeaponParent").setActive(false);
    }, "BuyPopUp");
}

// Takes the payment as well as testing it, so each successful call costs Price coins. With 800
// coins and a price of 500 it stores 300 and returns true; with 400 it stores nothing and returns
// false.
bool WeaponNavigationNew::CheckBuyAvailability(int Price) {
    bool paid = false;
    guarded([&] {
        UpdateCoins();
        const int coins = prefs().getInt(keys::Coins, 0);
        if (coins - Price < 0) return;
        prefs().setInt(keys::Coins, coins - Price);
        // Set after the new balance is stored, so true means that the coins have been taken.
        paid = true;
    }, "CheckBuyAvailability");
    return paid;
}

void WeaponNavigationNew::BuyGun() {
    guarded([&] {
        // Payment comes before the unlock. When it is refused, the question stays open and the
        // weapon display stays hidden, with the notice switched on.
        if (!CheckBuyAvailability(at(Prices, CurrentIndex))) {
            need(NotEnough, "NotEnough").setActive(true);
            return;
        }
        // Must precede UpdateStatus, which looks this key up through owned() to swap Buy for
        // Select.
        prefs().setString(keys::weaponIsUnlock(CurrentIndex), keys::UnLocked);
        UpdateStatus();
        need(WeaponParent, "WeaponParent").setActive(true);
        need(PopUp, "PopUp").setActive(false);
    }, "BuyGun");
}

void WeaponNavigationNew::ClosePopUp() {
    guarded([&] {
        need(PopUp, "PopUp").setActive(false);
        need(WeaponParent, "WeaponParent").setActive(true);
    }, "ClosePopUp");
}

// Sets buttons from stored progress and takes no coins, unlike CheckBuyAvailability, whose name
// differs by one letter. The tests run in order and a later one overrides an earlier one.
// Ownership is not consulted, so a call after UpdateStatus can replace its choice of buttons.
void WeaponNavigationNew::CheckBuyAvailbility() {
    guarded([&] {
        PrefsStore& p = prefs();
        if (p.hasKey(keys::CanBuyGuns)) {
            need(SelectButton, "SelectButton").setActive(false);
            need(BuyButton, "BuyButton").setActive(true);
        } else {
            need(BuyNotAvailableYet, "BuyNotAvailableYet").setActive(true);
        }
        auto offerBuy = [&] {
            need(BuyNotAvailableYet, "BuyNotAvailableYet").setActive(false);
            need(SelectButton, "SelectButton").setActive(false);
            need(BuyButton, "BuyButton").setActive(true);
        };
        // Either condition is enough to withdraw the notice set above. It stays up when CanBuyGuns
        // is missing, SecondTimeDone is present and BuySniper is missing.
        if (!p.hasKey(keys::SecondTimeDone)) offerBuy();
        if (p.hasKey(keys::BuySniper)) offerBuy();
    }, "CheckBuyAvailbility");
}

LONGSHOT_REGISTER(WeaponNavigationNew) {
    registerRecord<Spec>("Spec")
        .field("Name", &Spec::Name)
        .field("Fill", &Spec::Fill)
        .field("Power", &Spec::Power)
        .field("Range", &Spec::Range)
        .field("Magazine", &Spec::Magazine)
        .field("Reload", &Spec::Reload);
    // The names are plain strings, so renaming a member does not change them. Two operations
    // differ by a single letter, CheckBuyAvailability and CheckBuyAvailbility, and one takes
    // payment, so a binding must spell its name exactly.
    registerComponent<WeaponNavigationNew, QX_Behaviour>("WeaponNavigationNew")
        .annotate(qxClassHeader("Weapon Navigation"))
        .field("WeaponParent", &WeaponNavigationNew::WeaponParent)
        .field("Prices", &WeaponNavigationNew::Prices)
        .field("WeaponArray", &WeaponNavigationNew::WeaponArray)
        .field("SelectButton", &WeaponNavigationNew::SelectButton)
        .field("BuyButton", &WeaponNavigationNew::BuyButton)
        .field("BuyNotAvailableYet", &WeaponNavigationNew::BuyNotAvailableYet)
        .field("GunPrice", &WeaponNavigationNew::GunPrice)
        .field("GunPrice2", &WeaponNavigationNew::GunPrice2)
        .field("BuyPopUpPriceText", &WeaponNavigationNew::BuyPopUpPriceText)
        .field("NotEnough", &WeaponNavigationNew::NotEnough)
        .field("PopUp", &WeaponNavigationNew::PopUp)
        .field("CurrentIndex", &WeaponNavigationNew::CurrentIndex)
        .field("Coin_Texts", &WeaponNavigationNew::Coin_Texts)
        .field("Specs", &WeaponNavigationNew::Specs)
        .field("Power", &WeaponNavigationNew::Power)
        .field("_Power", &WeaponNavigationNew::_Power)
        .field("_Range", &WeaponNavigationNew::_Range)
        .field("_Magazine", &WeaponNavigationNew::_Magazine)
        .field("_Reload", &WeaponNavigationNew::_Reload)
        .field("RangeBar", &WeaponNavigationNew::RangeBar)
        .field("MagazineBar", &WeaponNavigationNew::MagazineBar)
        .field("ReloadBar", &WeaponNavigationNew::ReloadBar)
        .field("GunName", &WeaponNavigationNew::GunName)
        .op("Next", &WeaponNavigationNew::Next)
        .op("Previous", &WeaponNavigationNew::Previous)
        .op("CustomGunSelect", &WeaponNavigationNew::CustomGunSelect)
        .op("UpdateStatus", &WeaponNavigationNew::UpdateStatus)
        .op("SaveGun", &WeaponNavigationNew::SaveGun)
        .op("UpdateCoins", &WeaponNavigationNew::UpdateCoins)
        .op("DisplayGunPrice", &WeaponNavigationNew::DisplayGunPrice)
        .op("BuyPopUp", &WeaponNavigationNew::BuyPopUp)
        .op("BuyGun", &WeaponNavigationNew::BuyGun)
        .op("CheckBuyAvailability", &WeaponNavigationNew::CheckBuyAvailability)
        .op("CheckBuyAvailbility", &WeaponNavigationNew::CheckBuyAvailbility)
        .op("ClosePopUp", &WeaponNavigationNew::ClosePopUp);
}

}  // namespace longshot
