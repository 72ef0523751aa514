#pragma once
// The game's single front to the ads service: it lives from the splash scene until the game quits,
// initialises the service once the network is reachable, keeps four banners, an interstitial and a
// rewarded video loaded in the background and shows or hides them when the menu and the mission
// run manager ask. A banner is only ever shown after it has loaded once, and every show request
// tests the network first.
#include <functional>
#include <memory>
#include <string>

#include "platform/ads/ads_client.h"
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class Ads_Manager : public Behaviour {
public:
    // The surviving manager, recorded at its creation.
    inline static Ref<Ads_Manager> Instance;
    // What a rewarded video watched to its end pays. The menu installs it when it is created and
    // grants the free coins only while a menu is loaded; with no hook nothing is granted.
    inline static std::function<void()> rewardEarned;

    // Identifiers start from the ads settings (content/settings/ads.json, <config dir>/ads.json).
    std::string appID;
    std::string bannerID;
    AdPosition bannerSmallPositionBR = AdPosition::BottomRight;
    AdPosition bannerSmallPositionTop = AdPosition::Top;
    AdPosition bannerLargePositionBR = AdPosition::BottomRight;
    AdPosition bannerLargePositionBL = AdPosition::BottomLeft;
    std::string interstitialID;
    std::string rewardedInterstitialID;
    bool enableTestMode = false;
    std::shared_ptr<BannerView> smallbannerViewBR;
    std::shared_ptr<BannerView> smallBannerViewTop;
    std::shared_ptr<BannerView> largebannerViewBR;
    std::shared_ptr<BannerView> largebannerViewBL;
    std::shared_ptr<InterstitialAd> interstitial;
    std::shared_ptr<RewardedAd> rewardedAd;
    bool SmallBannerOnceLoadedBR = false;
    bool SmallBannerOnceLoadedTop = false;
    bool LargeBannerOnceLoadedBR = false;
    bool LargeBannerOnceLoadedBL = false;
    bool isInternet = false;
    bool isAdInitialized = false;
    bool reqRewardedAdVideo = true;

    Ads_Manager();

    void InitializeAds();
    bool IsInternetConnection();
    bool CheckInitialization();

    void ShowSmallBannerBR();
    void ShowSmallBannerTop();
    void ShowLargeBannerBR();
    void ShowLargeBannerBL();
    void HideSmallBannerBR();
    void HideSmallBannerTop();
    void HideLargeBannerBR();
    void HideLargeBannerBL();
    void DestroySmallBannerBR();
    void DestroySmallBannerTop();
    void DestroyLargeBannerBR();
    void DestroyLargeBannerBL();

    void ShowInterstitial();
    void showRewardedVideo();

protected:
    void awake() override;
    void start() override;

private:
    AdsClient& client();
    // The network is up and the service initialised; otherwise initialises when it can.
    bool readyToShow();
    void requestBanner(std::shared_ptr<BannerView>& view, bool Ads_Manager::*loadedOnce, BannerSize size, AdPosition position);
    void showBanner(const std::shared_ptr<BannerView>& view, bool loadedOnce);
    void hideBanner(const std::shared_ptr<BannerView>& view, bool loadedOnce);
    void destroyBanner(const std::shared_ptr<BannerView>& view);
    void requestInterstitial();
    void requestRewardedVideo();
};

}  // namespace longshot
