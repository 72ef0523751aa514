/*
 * Builds the ads settings from built-in defaults, the shipped JSON file and an optional player
 * file, in that order, each overwriting only the members it holds. A bad member is logged with its
 * position and leaves the earlier value standing, so loading always ends with a complete set. The
 * result is cached per content directory for the process, and an engine can be given its own
 * settings, which then take precedence over the cache.
 */
#include "platform/ads/ads_settings.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/runtime/engine.h"
#include "platform/runtime/json.h"
#include "platform/runtime/log.h"
#include "platform/runtime/paths.h"

namespace longshot {

namespace fs = std::filesystem;

namespace {

// Gives the file:line:column form, for example ads.json:4:12, so a warning leads straight to the
// spot.
std::string at(const fs::path& file, json::Pos p) {
    return file.string() + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
}

// On a wrong type the target is not written, so it keeps the default or the value from the file
// read before. The other readers work the same way.
void readString(const fs::path& file, const json::Value::Member& m, std::string& out) {
    if (m.value.isString()) out = m.value.asString();
    else log::warn("ads: {}: \"{}\" must be a string, not {}; ignored", at(file, m.value.pos()), m.key, json::describeFound(m.value));
}

void readBool(const fs::path& file, const json::Value::Member& m, bool& out) {
    if (m.value.isBool()) out = m.value.asBool();
    else log::warn("ads: {}: \"{}\" must be true or false, not {}; ignored", at(file, m.value.pos()), m.key, json::describeFound(m.value));
}

// A number out of range is refused, not clamped: a fillFailureRate of 1.5 leaves the former rate
// in place instead of becoming 1. Both limits are themselves allowed.
void readNumber(const fs::path& file, const json::Value::Member& m, double& out, double min, double max) {
    if (m.value.isNumber() && m.value.asNumber() >= min && m.value.asNumber() <= max) out = m.value.asNumber();
    else log::warn("ads: {}: \"{}\" must be a number from {} to {}, not {}; ignored", at(file, m.value.pos()), m.key, min, max,
                   json::describeFound(m.value));
}

void unknown(const fs::path& file, const json::Value::Member& m) {
    log::warn("ads: {}: unknown setting \"{}\"", at(file, m.keyPos), m.key);
}

// Only the members present are written, so a player file can replace one test identifier and keep
// the other two.
void readTestIds(const fs::path& file, const json::Value& v, AdsIdentifiers& ids) {
    if (!v.isObject()) {
        log::warn("ads: {}: \"testIds\" must be an object, not {}; ignored", at(file, v.pos()), json::describeFound(v));
        return;
    }
    for (const auto& m : v.members()) {
        if (m.key == "banner") readString(file, m, ids.testBannerId);
        else if (m.key == "interstitial") readString(file, m, ids.testInterstitialId);
        else if (m.key == "rewarded") readString(file, m, ids.testRewardedId);
        else unknown(file, m);
    }
}

void readService(const fs::path& file, const json::Value& v, LocalAdsSettings& s) {
    if (!v.isObject()) {
        log::warn("ads: {}: \"localService\" must be an object, not {}; ignored", at(file, v.pos()), json::describeFound(v));
        return;
    }
    // The seconds in a day, the upper limit for each duration below.
    constexpr double kDay = 86400;
    for (const auto& m : v.members()) {
        if (m.key == "latencySeconds") readNumber(file, m, s.latencySeconds, 0, kDay);
        else if (m.key == "fillFailureRate") readNumber(file, m, s.fillFailureRate, 0, 1);
        else if (m.key == "interstitialMinIntervalSeconds") readNumber(file, m, s.interstitialMinIntervalSeconds, 0, kDay);
        else if (m.key == "interstitialSessionGraceSeconds") readNumber(file, m, s.interstitialSessionGraceSeconds, 0, kDay);
        else if (m.key == "rewardedSeconds") readNumber(file, m, s.rewardedSeconds, 0, kDay);
        else if (m.key == "headlessCloseSeconds") readNumber(file, m, s.headlessCloseSeconds, 0, kDay);
        else if (m.key == "bannerRetrySeconds") readNumber(file, m, s.bannerRetrySeconds, 0, kDay);
        else unknown(file, m);
    }
}

// Applies the members present in `file`; a missing file is no problem (overrides are optional).
void apply(const fs::path& file, AdsSettings& s) {
    // A file that cannot be opened is passed over without a message here; load() itself warns
    // about a missing shipped file.
    std::ifstream in{file};
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    json::ParseResult r = json::parse(ss.str());
    // A syntax error costs the whole file, while a wrong member further down costs only that
    // member.
    if (!r) {
        log::warn("ads: {}: {}; the file is ignored", at(file, r.error->pos), r.error->message);
        return;
    }
    if (!r.value->isObject()) {
        log::warn("ads: {} must hold a settings object, not {}; the file is ignored", file.string(), json::describeFound(*r.value));
        return;
    }
    for (const auto& m : r.value->members()) {
        if (m.key == "appId") readString(file, m, s.ids.appId);
        else if (m.key == "bannerId") readString(file, m, s.ids.bannerId);
        else if (m.key == "interstitialId") readString(file, m, s.ids.interstitialId);
        else if (m.key == "rewardedId") readString(file, m, s.ids.rewardedId);
        else if (m.key == "testIds") readTestIds(file, m.value, s.ids);
        else if (m.key == "enableTestMode") readBool(file, m, s.ids.enableTestMode);
        else if (m.key == "localService") readService(file, m.value, s.service);
        else unknown(file, m);
    }
}

// Owns the settings given to one engine, so references handed out by of() point into this object.
struct AdsSettingsHolder : EngineService {
    explicit AdsSettingsHolder(AdsSettings s) : settings(std::move(s)) {}
    AdsSettings settings;
};

}  // namespace

AdsSettings AdsSettings::load(const fs::path& contentDir, const fs::path& configDir) {
    AdsSettings s;
    const fs::path shipped = contentDir / "settings" / "ads.json";
    // This test only produces the warning; apply() would skip the missing file in silence and
    // leave the defaults.
    if (!fs::exists(shipped)) log::warn("ads: {} is missing; the ads service gets empty identifiers", shipped.string());
    apply(shipped, s);
    // Writes into the same struct after the shipped file, which is what lets the player's values
    // win.
    if (!configDir.empty()) apply(configDir / "ads.json", s);
    // Checked after both files, so an identifier given only by the player is enough.
    if (s.ids.appId.empty()) log::warn("ads: no application identifier (appId in {})", shipped.string());
    return s;
}

const AdsSettings& AdsSettings::shipped(const fs::path& contentDir) {
    static std::mutex mutex;
    static std::map<fs::path, AdsSettings> cache;  // nodes never move: references stay valid
    // Held during the load too, so a second thread asking for the same directory waits for the
    // finished entry instead of reading the files again. Later edits to the files are not seen by
    // this process.
    std::lock_guard lock(mutex);
    auto it = cache.find(contentDir);
    if (it == cache.end()) it = cache.emplace(contentDir, load(contentDir, resolveDataPaths(std::nullopt).configDir)).first;
    return it->second;
}

const AdsSettings& AdsSettings::of(Engine& engine) {
    if (auto* h = engine.service<AdsSettingsHolder>()) return h->settings;
    return shipped(engine.contentDir());
}

void AdsSettings::use(Engine& engine, AdsSettings settings) {
    // Assigns in place, so a reference obtained earlier from of() stays valid but now shows the
    // new values.
    if (auto* h = engine.service<AdsSettingsHolder>()) h->settings = std::move(settings);
    else engine.addService(std::make_unique<AdsSettingsHolder>(std::move(settings)));
}

}  // namespace longshot
