#pragma once
// The ads service client: banner views, interstitials and rewarded videos. The game talks to this
// interface only; LocalAdsService is the implementation that ships, and tests or another back end
// can install their own with AdsClient::use.
//
// Events of every ad arrive on the main thread, at the service's step of the frame and never
// inside the call that caused them, as a network's callbacks do. An ad's events stop when the
// last shared_ptr to it goes.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ads/ad_event.h"

namespace longshot {

class Engine;

enum class BannerSize { Standard, MediumRectangle };
// The service's placement set.
enum class AdPosition { Top, BottomLeft, BottomRight };

std::string_view toString(BannerSize size);
std::string_view toString(AdPosition position);

// A request for one ad. Plain: the game asks for no targeting.
struct AdRequest {};

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Removes the view from the service; later calls on it are ignored.
    virtual void destroy() = 0;

    AdEvent<> loaded;
    AdEvent<> leavingApplication;  // the player tapped the banner and left the game
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void load(const AdRequest& request) = 0;
    // Whether it can be shown now. A request the service declined to fill reads as not loaded.
    virtual bool isLoaded() = 0;
    virtual void show() = 0;

    AdEvent<> loaded;
    AdEvent<> closed;
    AdEvent<> leavingApplication;
};

class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() = 0;
    virtual void show() = 0;

    AdEvent<> loaded;
    AdEvent<const std::string&> failedToLoad;
    AdEvent<> opening;
    AdEvent<const std::string&> failedToShow;
    AdEvent<> userEarnedReward;  // only when the video was watched to its end
    AdEvent<> closed;
};

class AdsClient {
public:
    virtual ~AdsClient() = default;

    virtual void initialise(const std::string& appId) = 0;
    virtual std::shared_ptr<BannerView> createBanner(const std::string& unitId, BannerSize size, AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<RewardedAd> createRewarded(const std::string& unitId) = 0;

    // The engine's client: the one installed with use(), else the local service (added on first use).
    static AdsClient& of(Engine& engine);
    // Installs a client for this engine (null: back to the local service). The caller keeps it
    // alive for as long as the engine may use it.
    static void use(Engine& engine, AdsClient* client);
};

}  // namespace longshot
