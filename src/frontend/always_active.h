#pragma once
// The persistent holder: one scene object that survives every scene load and carries two flags
// from the level scenes back to the menu. The menu and the level scenes both hold a copy so that
// either can be started first; the first one created wins and the later copies remove themselves.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class AlwaysActive : public Behaviour {
public:
    // The recorded holder; when none is recorded, the first one in the loaded scenes, recorded
    // and marked to survive scene loads. Null when no scene holds one.
    static AlwaysActive* Instance();

    // Set at menu creation: the menu opens on the list of the stored mode.
    bool ComingFromGamePlay = false;
    // Set at menu creation: the menu takes the story shortcut and clears the flag.
    bool Fix = false;

protected:
    void awake() override;

private:
    inline static Ref<AlwaysActive> recorded_;
};

}  // namespace longshot
