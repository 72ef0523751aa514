#pragma once
// The behaviour base of the game's managers and scripted components. Its three fields hold the
// scene editor's presentation state: stored with the scene, hidden from designers, never read
// by the game.
#include <cstdint>

#include "platform/runtime/component.h"

namespace longshot {

class QX_Behaviour : public Behaviour {
public:
    bool openCloseEvents = false;
    bool openCloseWindow = false;
    std::int32_t selectedToolbar = 0;
};

// Carries a header note for designers; no fields, no behaviour.
class QX_Comment : public QX_Behaviour {};

}  // namespace longshot
