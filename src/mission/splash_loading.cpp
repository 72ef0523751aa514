#include "mission/splash_loading.h"

#include "shared/scene_table.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "services/ads_manager.h"

namespace longshot {

void splashLoading::start() {
    // A paused level may have left the time scale at 0; the boot waits in scaled time.
    engine().clock().timeScale = 1;
    menuLoad_ = engine().loadSceneAsync(scenes::Menu, true);
    invoke(&splashLoading::loadAd, 0.3f);
    invoke(&splashLoading::loadScene, 4.0f);
}

void splashLoading::loadAd() {
    need(need(ads, "ads").getComponent<Ads_Manager>(), "Ads_Manager").setEnabled(true);
}

void splashLoading::loadScene() {
    if (menuLoad_) menuLoad_->release();
}

LONGSHOT_REGISTER(splashLoading) {
    registerComponent<splashLoading, Behaviour>("splashLoading")
        .field("ads", &splashLoading::ads)
        .op("loadAd", &splashLoading::loadAd)
        .op("loadScene", &splashLoading::loadScene);
}

}  // namespace longshot
