/*
 * Loads ads ahead of time and shows them on request through the client of the current engine. The
 * constructor copies identifiers, awake claims the survivor, and start settles the final
 * identifiers before it lets InitializeAds request the ads. The request methods create an ad
 * object, subscribe to its events and then load it; the handlers report back by setting a loaded
 * flag or by requesting a replacement. Show calls pass through readyToShow, which may start a late
 * initialisation instead of showing anything.
 */
#include "services/ads_manager.h"

#include "platform/ads/ads_settings.h"
#include "platform/device/device.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "shared/single_instance.h"

namespace longshot {

// With no current engine the identifiers stay empty and test mode stays off until something else
// sets them.
Ads_Manager::Ads_Manager() {
    // Scene files may set other values afterwards. shipped() because a background scene load
    // constructs components on its worker thread.
    if (Engine* e = Engine::current()) {
        const AdsIdentifiers& ids = AdsSettings::shipped(e->contentDir()).ids;
        appID = ids.appId;
        bannerID = ids.bannerId;
        interstitialID = ids.interstitialId;
        rewardedInterstitialID = ids.rewardedId;
        enableTestMode = ids.enableTestMode;
    }
}

AdsClient& Ads_Manager::client() { return AdsClient::of(engine()); }

// The survivor is claimed here because start compares Instance with this object to decide whether
// to go on. The screen setting is applied by each copy that wakes, survivor or not.
void Ads_Manager::awake() {
    Device::of(engine()).setScreenSleep(false);
    claimSurvivor(Instance, *this);
}

void Ads_Manager::start() {
    // A copy from a reloaded splash scene is on its way out; only the survivor talks to the service.
    if (Instance.get() != this) return;
    // The swap waits until start so that it sees the final enableTestMode and overrides unit
    // identifiers from a scene. It has to precede InitializeAds, since the requests read these
    // strings when they create the ads. appID is the same in both modes.
    if (enableTestMode) {
        const AdsIdentifiers& ids = AdsSettings::of(engine()).ids;
        bannerID = ids.testBannerId;
        interstitialID = ids.testInterstitialId;
        rewardedInterstitialID = ids.testRewardedId;
    }
    // The flags are registered fields, so a scene may carry old values; clearing them keeps a
    // banner from counting as loaded before its view reports it. Clearing after InitializeAds
    // could wipe out a load that had just been reported.
    SmallBannerOnceLoadedBR = false;
    SmallBannerOnceLoadedTop = false;
    LargeBannerOnceLoadedBR = false;
    LargeBannerOnceLoadedBL = false;
    // Starting offline requests nothing. A later show call that finds the network up initialises
    // through CheckInitialization.
    if (IsInternetConnection()) InitializeAds();
    else isAdInitialized = false;
}

// Calling this again keeps the existing banners, because requestBanner skips a filled view, but
// replaces the interstitial and the rewarded ad with new ones.
void Ads_Manager::InitializeAds() {
    isAdInitialized = true;
    client().initialise(appID);
    // The flag travels as a member pointer, so one routine serves all four banners and its handler
    // can set the right flag later. All four use the same bannerID and differ in size and
    // position.
    requestBanner(smallbannerViewBR, &Ads_Manager::SmallBannerOnceLoadedBR, BannerSize::Standard, bannerSmallPositionBR);
    requestBanner(smallBannerViewTop, &Ads_Manager::SmallBannerOnceLoadedTop, BannerSize::Standard, bannerSmallPositionTop);
    requestBanner(largebannerViewBR, &Ads_Manager::LargeBannerOnceLoadedBR, BannerSize::MediumRectangle, bannerLargePositionBR);
    requestBanner(largebannerViewBL, &Ads_Manager::LargeBannerOnceLoadedBL, BannerSize::MediumRectangle, bannerLargePositionBL);
    requestInterstitial();
    // Raised first because requestRewardedVideo returns at once while this flag is false.
    reqRewardedAdVideo = true;
    requestRewardedVideo();
}

bool Ads_Manager::IsInternetConnection() {
    isInternet = Device::of(engine()).isNetworkReachable();
    return isInternet;
}

// Returns false on the very call that starts initialisation, since the ads have only just been
// requested. After an offline start, the first show call with a network therefore shows nothing,
// and a later one can succeed.
bool Ads_Manager::CheckInitialization() {
    if (isAdInitialized) return true;
    InitializeAds();
    return false;
}

// The network test comes first so that a show call made offline does not start initialisation.
bool Ads_Manager::readyToShow() {
    if (!IsInternetConnection()) return false;
    return CheckInitialization();
}

// ---- requests -----------------------------------------------------------------------------------

void Ads_Manager::requestBanner(std::shared_ptr<BannerView>& view, bool Ads_Manager::*loadedOnce, BannerSize size,
                                AdPosition position) {
    if (view) return;
    view = client().createBanner(bannerID, size, position);
    // Handlers stored in the view capture a plain pointer; a shared_ptr to the view would make it
    // own itself and never be freed.
    BannerView* v = view.get();
    // Handlers hold the manager weakly: the service may outlive it at shutdown.
    Ref<Ads_Manager> self(this);
    // Shared storage lets the second handler know its own id, which exists only once subscribe has
    // returned. A copy of the pair would still hold the value from before that.
    auto ids = std::make_shared<std::pair<SubscriptionId, SubscriptionId>>();
    ids->first = v->loaded.subscribe([self, loadedOnce] {
        if (Ads_Manager* m = self.get()) m->*loadedOnce = true;
    });
    // The view raises this event itself, so it is alive while the handler runs.
    ids->second = v->leavingApplication.subscribe([v, ids] {
        v->loaded.unsubscribe(ids->first);
        v->leavingApplication.unsubscribe(ids->second);
    });
    // Load comes after the subscriptions so that its event cannot be missed, and hide follows so
    // that the banner stays off screen until showBanner asks for it.
    v->load(AdRequest{});
    v->hide();
}

// Holds one interstitial at a time: closing it runs this method again, which puts a new ad in its
// place.
void Ads_Manager::requestInterstitial() {
    interstitial = client().createInterstitial(interstitialID);
    InterstitialAd* ad = interstitial.get();
    Ref<Ads_Manager> self(this);
    struct Ids {
        SubscriptionId loaded = 0, closed = 0, leaving = 0;
    };
    auto ids = std::make_shared<Ids>();
    ids->loaded = ad->loaded.subscribe([] {});
    ids->closed = ad->closed.subscribe([self] {
        if (Ads_Manager* m = self.get()) m->requestInterstitial();
    });
    ids->leaving = ad->leavingApplication.subscribe([ad, ids] {
        ad->loaded.unsubscribe(ids->loaded);
        ad->closed.unsubscribe(ids->closed);
        ad->leavingApplication.unsubscribe(ids->leaving);
    });
    ad->load(AdRequest{});
}

// reqRewardedAdVideo means a new request is wanted. It is cleared once the load has been issued,
// so further calls return early until a handler or InitializeAds raises it again.
void Ads_Manager::requestRewardedVideo() {
    if (!reqRewardedAdVideo) return;
    rewardedAd = client().createRewarded(rewardedInterstitialID);
    RewardedAd* ad = rewardedAd.get();
    Ref<Ads_Manager> self(this);
    ad->loaded.subscribe([] { log::info("HandleRewardedAdLoaded event received"); });
    ad->failedToLoad.subscribe(
        [](const std::string& message) { log::info("HandleRewardedAdFailedToLoad event received with message: {}", message); });
    ad->opening.subscribe([] { log::info("HandleRewardedAdOpening event received"); });
    ad->failedToShow.subscribe([self](const std::string& message) {
        if (Ads_Manager* m = self.get()) m->reqRewardedAdVideo = true;
        log::info("HandleRewardedAdFailedToShow event received with message: {}", message);
    });
    // The hook is looked up when the reward arrives, not when the ad is requested, so one
    // installed in between is used. If the manager is gone by then, nothing is paid.
    ad->userEarnedReward.subscribe([self] {
        Ads_Manager* m = self.get();
        if (!m || !rewardEarned) return;
        m->guarded([] { rewardEarned(); }, "rewardEarned");
    });
    ad->closed.subscribe([self] {
        log::info("HandleRewardedAdClosed event received");
        if (Ads_Manager* m = self.get()) {
            // The flag has to be raised before the call, or the guard in requestRewardedVideo
            // would drop the request for the next video.
            m->reqRewardedAdVideo = true;
            m->requestRewardedVideo();
        }
    });
    ad->load(AdRequest{});
    reqRewardedAdVideo = false;
}

// ---- show and hide ------------------------------------------------------------------------------

void Ads_Manager::showBanner(const std::shared_ptr<BannerView>& view, bool loadedOnce) {
    // Tested before loadedOnce, so even a call for a banner that has not loaded can trigger
    // initialisation.
    if (!readyToShow()) return;
    if (loadedOnce && view) view->show();
}

// A banner that has not loaded yet needs no hiding, as requestBanner already hid it; returning
// first also keeps such a call from initialising the service. The network is not tested here.
void Ads_Manager::hideBanner(const std::shared_ptr<BannerView>& view, bool loadedOnce) {
    if (!loadedOnce) return;
    if (!CheckInitialization()) return;
    if (view) view->hide();
}

// The view stays recorded, so the banner is never requested again; the service ignores later
// show and hide calls on a destroyed view.
void Ads_Manager::destroyBanner(const std::shared_ptr<BannerView>& view) {
    // The view is null until InitializeAds has run, and the call then does nothing.
    if (view) view->destroy();
}

// Each wrapper must pair a view with its own flag; a mixed pair would show or hide one banner on
// the strength of another's load.
void Ads_Manager::ShowSmallBannerBR() { showBanner(smallbannerViewBR, SmallBannerOnceLoadedBR); }
void Ads_Manager::ShowSmallBannerTop() { showBanner(smallBannerViewTop, SmallBannerOnceLoadedTop); }
void Ads_Manager::ShowLargeBannerBR() { showBanner(largebannerViewBR, LargeBannerOnceLoadedBR); }
void Ads_Manager::ShowLargeBannerBL() { showBanner(largebannerViewBL, LargeBannerOnceLoadedBL); }
void Ads_Manager::HideSmallBannerBR() { hideBanner(smallbannerViewBR, SmallBannerOnceLoadedBR); }
void Ads_Manager::HideSmallBannerTop() { hideBanner(smallBannerViewTop, SmallBannerOnceLoadedTop); }
void Ads_Manager::HideLargeBannerBR() { hideBanner(largebannerViewBR, LargeBannerOnceLoadedBR); }
void Ads_Manager::HideLargeBannerBL() { hideBanner(largebannerViewBL, LargeBannerOnceLoadedBL); }
void Ads_Manager::DestroySmallBannerBR() { destroyBanner(smallbannerViewBR); }
void Ads_Manager::DestroySmallBannerTop() { destroyBanner(smallBannerViewTop); }
void Ads_Manager::DestroyLargeBannerBR() { destroyBanner(largebannerViewBR); }
void Ads_Manager::DestroyLargeBannerBL() { destroyBanner(largebannerViewBL); }

// A call that comes before the ad has loaded is dropped, not queued, so the caller has to ask
// again.
void Ads_Manager::ShowInterstitial() {
    if (!readyToShow()) return;
    if (interstitial && interstitial->isLoaded()) interstitial->show();
}

// Only starts the video; the reward is paid from the userEarnedReward handler.
void Ads_Manager::showRewardedVideo() {
    if (!readyToShow()) return;
    if (rewardedAd && rewardedAd->isLoaded()) rewardedAd->show();
}

// The strings are the names under which scene data and callers by name reach these members, so
// renaming one breaks existing references. The ad objects themselves are not registered.
LONGSHOT_REGISTER(Ads_Manager) {
    registerComponent<Ads_Manager, Behaviour>("Ads_Manager")
        .field("appID", &Ads_Manager::appID)
        .field("bannerID", &Ads_Manager::bannerID)
        .field("bannerSmallPositionBR", &Ads_Manager::bannerSmallPositionBR)
        .field("bannerSmallPositionTop", &Ads_Manager::bannerSmallPositionTop)
        .field("bannerLargePositionBR", &Ads_Manager::bannerLargePositionBR)
        .field("bannerLargePositionBL", &Ads_Manager::bannerLargePositionBL)
        .field("interstitialID", &Ads_Manager::interstitialID)
        .field("rewardedInterstitialID", &Ads_Manager::rewardedInterstitialID)
        .field("enableTestMode", &Ads_Manager::enableTestMode)
        .field("SmallBannerOnceLoadedBR", &Ads_Manager::SmallBannerOnceLoadedBR)
        .field("SmallBannerOnceLoadedTop", &Ads_Manager::SmallBannerOnceLoadedTop)
        .field("LargeBannerOnceLoadedBR", &Ads_Manager::LargeBannerOnceLoadedBR)
        .field("LargeBannerOnceLoadedBL", &Ads_Manager::LargeBannerOnceLoadedBL)
        .field("isInternet", &Ads_Manager::isInternet)
        .field("isAdInitialized", &Ads_Manager::isAdInitialized)
        .field("reqRewardedAdVideo", &Ads_Manager::reqRewardedAdVideo)
        .op("InitializeAds", &Ads_Manager::InitializeAds)
        .op("IsInternetConnection", &Ads_Manager::IsInternetConnection)
        .op("CheckInitialization", &Ads_Manager::CheckInitialization)
        .op("ShowSmallBannerBR", &Ads_Manager::ShowSmallBannerBR)
        .op("ShowSmallBannerTop", &Ads_Manager::ShowSmallBannerTop)
        .op("ShowLargeBannerBR", &Ads_Manager::ShowLargeBannerBR)
        .op("ShowLargeBannerBL", &Ads_Manager::ShowLargeBannerBL)
        .op("HideSmallBannerBR", &Ads_Manager::HideSmallBannerBR)
        .op("HideSmallBannerTop", &Ads_Manager::HideSmallBannerTop)
        .op("HideLargeBannerBR", &Ads_Manager::HideLargeBannerBR)
        .op("HideLargeBannerBL", &Ads_Manager::HideLargeBannerBL)
        .op("DestroySmallBannerBR", &Ads_Manager::DestroySmallBannerBR)
        .op("DestroySmallBannerTop", &Ads_Manager::DestroySmallBannerTop)
        .op("DestroyLargeBannerBR", &Ads_Manager::DestroyLargeBannerBR)
        .op("DestroyLargeBannerBL", &Ads_Manager::DestroyLargeBannerBL)
        .op("ShowInterstitial", &Ads_Manager::ShowInterstitial)
        .op("showRewardedVideo", &Ads_Manager::showRewardedVideo);
}

}  // namespace longshot
