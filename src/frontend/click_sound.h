#pragma once
// Gives its own button the menu's click: on each press the menu manager's click source plays
// the click once over whatever it is playing. Without a menu manager the press is silent.
#include "platform/runtime/component.h"

namespace longshot {

class ClickSound : public Behaviour {
protected:
    void awake() override;
};

}  // namespace longshot
