#pragma once
// The ads service that ships: it behaves like a real network without one. Loads complete after a
// latency and may come back unfilled; events are raised at the service's step of the frame, never
// inside the call that caused them; banners, the interstitial and the rewarded video's countdown
// are drawn as rectangles on a canvas of its own among the persistent objects ("/AdsOverlay").
//
// Like a network it may decline to fill: an interstitial reads as not loaded while the frequency
// cap holds (at most one per interval, none in the session's first seconds), so a caller that
// checks is-loaded before showing simply shows nothing.
//
// Every request and event goes to a journal, one line each, that tests and scenarios count:
//   initialise app=ID
//   banner.create unit=ID size=standard|mediumRectangle pos=top|bottomLeft|bottomRight
//   banner.request|loaded|unfilled|show|hide|destroy|leavingApplication size=… pos=…
//   banner.ignored destroyed CALL size=… pos=…     (a call on a destroyed view)
//   interstitial.create unit=ID, interstitial.request, .loaded, .unfilled, .show, .closed,
//   interstitial.leavingApplication, interstitial.declined cap|notLoaded|busy
//   rewarded.create unit=ID, rewarded.request, .loaded, .failedToLoad MSG, .show, .opening,
//   rewarded.failedToShow MSG, rewarded.reward, rewarded.closed watched|early
// A load is journalled as "request", so that no call's line is the start of an event's line.
//
// Time: real seconds in a window, whole frames of the fixed clock in headless runs, so a headless
// run repeats exactly. Headless runs also close a full-screen ad by themselves (a rewarded video
// only after its countdown), since nobody is there to click.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ads_client.h"
#include "platform/ads/ads_settings.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class LocalBanner;
class LocalInterstitial;
class LocalRewarded;

class LocalAdsService : public EngineService, public AdsClient {
public:
    // The engine's service, added on first use with AdsSettings::of(engine).service.
    static LocalAdsService& of(Engine& engine);
    LocalAdsService(Engine& engine, LocalAdsSettings settings);
    ~LocalAdsService() override;

    void initialise(const std::string& appId) override;
    std::shared_ptr<BannerView> createBanner(const std::string& unitId, BannerSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::shared_ptr<RewardedAd> createRewarded(const std::string& unitId) override;

    bool initialised() const { return initialised_; }
    // Changes apply to requests made afterwards.
    LocalAdsSettings& settings() { return settings_; }

    // ---- the journal ---------------------------------------------------------------------------
    const std::vector<std::string>& journal() const { return journal_; }
    // Lines containing `text`.
    int journalCount(std::string_view text) const;
    void clearJournal() { journal_.clear(); }

    // ---- what the player sees ------------------------------------------------------------------
    // The overlay canvas ("/AdsOverlay"); null until something was drawn.
    SceneObject* overlay() const { return overlay_.get(); }
    bool interstitialShowing() const;
    bool rewardedShowing() const;
    // Banner views currently shown with their content, as "size pos".
    std::vector<std::string> visibleBanners() const;

    void afterUpdate(Engine& engine) override;

private:
    friend class LocalBanner;
    friend class LocalInterstitial;
    friend class LocalRewarded;
    friend struct LocalFullScreenAd;

    // Service time: frames when headless, real seconds otherwise.
    double now() const;
    double ticksFor(double seconds) const;
    bool fills();  // one draw against the fill-failure rate
    bool capAllowsInterstitial() const;
    bool fullScreenBusy() const;
    void record(std::string line);
    // Raised at the next delivery, if the ad still exists then.
    template <class Ad, class F>
    void post(const std::shared_ptr<Ad>& ad, F raise);

    SceneObject& overlayRoot();
    SceneObject& panel(const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size, Color color);
    SceneObject& label(SceneObject& parent, const std::string& name, const std::string& text, int fontSize);
    SceneObject& button(SceneObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size,
                        Color color, std::function<void()> onClick);

    void updateBanner(LocalBanner& b);
    void updateInterstitial(LocalInterstitial& ad);
    void updateRewarded(LocalRewarded& ad);
    void showInterstitial(LocalInterstitial& ad);
    void closeInterstitial(LocalInterstitial& ad, bool leftApplication);
    void showRewarded(LocalRewarded& ad);
    void closeRewarded(LocalRewarded& ad);

    Engine& engine_;
    LocalAdsSettings settings_;
    bool initialised_ = false;
    double sessionStart_ = 0;
    double lastInterstitialShow_ = -1;  // < 0: none yet
    std::vector<std::string> journal_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::weak_ptr<LocalBanner>> banners_;
    std::vector<std::weak_ptr<LocalInterstitial>> interstitials_;
    std::vector<std::weak_ptr<LocalRewarded>> rewarded_;
    Ref<SceneObject> overlay_;
};

}  // namespace longshot
