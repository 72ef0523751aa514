#pragma once
// The splash scene's boot: loads the menu in the background, switches the ads manager on and
// lets the menu replace the splash.
#include <memory>

#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"

namespace longshot {

class splashLoading : public Behaviour {
public:
    Ref<SceneObject> ads;  // the object of the ads manager, whose component starts switched off

    void loadAd();
    void loadScene();

protected:
    void start() override;

private:
    std::shared_ptr<SceneLoad> menuLoad_;
};

}  // namespace longshot
