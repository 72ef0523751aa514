#pragma once
// A coin counter that looks at the stored balance every 3 s while its scene lives and scrambles
// into it when it changed, so a balance changed anywhere (a purchase, a rewarded video) shows
// without being told.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class UiText;

class CashScrub : public Behaviour {
public:
    Ref<UiText> Target;  // taken from its own object at creation

    void Actual();

protected:
    void awake() override;
};

}  // namespace longshot
