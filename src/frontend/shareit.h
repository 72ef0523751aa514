#pragma once
// The share button: opens a link with the game's referral tag appended, when a network is there.
#include <string>

#include "platform/runtime/component.h"

namespace longshot {

class Shareit : public Behaviour {
public:
    void Share(std::string link);
    // Shares the link of the menu's settings (content/settings/links.json, "share").
    void ShareGame();
};

}  // namespace longshot
