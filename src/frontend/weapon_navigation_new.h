#pragma once
// The weapon shop's browser and till: one 3D weapon shown at a time with its stat
// bars, buying a locked weapon with coins, and choosing the weapon for the next level.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class PrefsStore;
class UiImage;
class UiText;

struct Spec {
    std::string Name;  // a label for designers
    float Fill = 0;    // 0..1, the power bar
    float Power = 0, Range = 0, Magazine = 0, Reload = 0;  // shown as percentages
};

class WeaponNavigationNew : public QX_Behaviour {
public:
    static WeaponNavigationNew* Instance();
    inline static Ref<WeaponNavigationNew> GlobalRefrence;

    Ref<SceneObject> WeaponParent;
    std::vector<std::int32_t> Prices;
    std::vector<Ref<SceneObject>> WeaponArray;
    Ref<SceneObject> SelectButton, BuyButton, BuyNotAvailableYet;
    Ref<UiText> GunPrice, GunPrice2;
    Ref<UiText> BuyPopUpPriceText;
    Ref<SceneObject> NotEnough;
    Ref<SceneObject> PopUp;
    std::int32_t CurrentIndex = 0;
    std::vector<Ref<UiText>> Coin_Texts;
    std::vector<Spec> Specs;
    Ref<UiImage> Power;
    Ref<UiText> _Power, _Range, _Magazine, _Reload;
    // Optional extra bars beside the labels (filled images, value ÷ 100).
    Ref<UiImage> RangeBar, MagazineBar, ReloadBar;
    // Optional: the name of the shown weapon (its Spec's Name).
    Ref<UiText> GunName;

    void Next();
    void Previous();
    void CustomGunSelect(int value);
    void UpdateStatus();
    void SaveGun();
    void UpdateCoins();
    void DisplayGunPrice();
    void BuyPopUp();
    void BuyGun();
    bool CheckBuyAvailability(int Price);
    void CheckBuyAvailbility();
    // Closes the purchase question without buying.
    void ClosePopUp();

protected:
    void awake() override;

private:
    PrefsStore& prefs() const;
    bool owned(int n) const;
};

// General float notation followed by "%": 75 shows as "75%", 12.5 as "12.5%".
std::string percentText(float v);

}  // namespace longshot
