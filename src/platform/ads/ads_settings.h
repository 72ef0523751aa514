#pragma once
// Ads settings: the identifiers the game passes to the ads service and how the local service
// behaves. Read from content/settings/ads.json, then from <config dir>/ads.json, whose members
// replace the shipped ones one by one (docs/ads-analytics.md lists them).
#include <filesystem>
#include <optional>
#include <string>

namespace longshot {

class Engine;

struct AdsIdentifiers {
    std::string appId;
    std::string bannerId;
    std::string interstitialId;
    std::string rewardedId;
    // The service's published test units, used instead of the three above in test mode.
    std::string testBannerId;
    std::string testInterstitialId;
    std::string testRewardedId;
    bool enableTestMode = false;
};

struct LocalAdsSettings {
    double latencySeconds = 0.5;      // from a load request to its result (headless: whole frames)
    double fillFailureRate = 0.0;     // 0..1, the share of load requests that come back unfilled
    // The interstitial frequency cap: at most one shown per interval, none early in a session.
    double interstitialMinIntervalSeconds = 60;
    double interstitialSessionGraceSeconds = 60;
    double rewardedSeconds = 5;       // length of a rewarded video's countdown
    double headlessCloseSeconds = 2;  // headless runs close a full-screen ad by themselves after this
    double bannerRetrySeconds = 30;   // a banner whose load came back unfilled tries again after this
};

struct AdsSettings {
    AdsIdentifiers ids;
    LocalAdsSettings service;

    // Shipped settings, then the player's overrides (configDir empty: none). Problems are logged
    // with file and position, and the value before them is kept.
    static AdsSettings load(const std::filesystem::path& contentDir, const std::filesystem::path& configDir);

    // The settings of a content directory with the desktop player's config directory, read once
    // per process. Safe on any thread: components are constructed while a scene parses on a
    // worker thread.
    static const AdsSettings& shipped(const std::filesystem::path& contentDir);

    // The engine's settings (main thread): those given with use(), else shipped(contentDir).
    static const AdsSettings& of(Engine& engine);
    static void use(Engine& engine, AdsSettings settings);
};

}  // namespace longshot
