#pragma once
// A scene control that loads a build index at once.
#include "platform/runtime/component.h"

namespace longshot {

class LoadLevel : public Behaviour {
public:
    void LoadLevelByIndex(int index);
};

}  // namespace longshot
