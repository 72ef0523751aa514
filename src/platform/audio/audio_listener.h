#pragma once
// Where spatial sound is heard from: distance attenuation and left/right pan are taken from this
// object's position and orientation.
#include "platform/runtime/component.h"

namespace longshot {

class AudioListener : public Behaviour {
protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace longshot
