#pragma once
// One ammo counter on screen: the magazine and the reserve as text.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class UiText;

class AmmoDisplay : public Behaviour {
public:
    Ref<UiText> text;             // this object's text when not set
    bool magazineDisplay = true;  // "magazine / reserve"; off: the magazine count alone
    int bulletsLeft = 0;          // (state)
    int ammo = 0;                 // (state)

    void setCounts(int magazine, int reserve);
    void setTextShown(bool shown);
    void refresh();

protected:
    void awake() override;
};

}  // namespace longshot
